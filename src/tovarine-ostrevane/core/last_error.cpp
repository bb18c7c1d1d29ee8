// The last-error text, kept twice.
//
// The process-wide buffer holds the most recent failure reported anywhere:
// failures are reported from the callers' threads, the readers and the
// hotplug thread alike, and its own lock keeps two concurrent reports from
// interleaving characters. Because any thread may overwrite it at any time,
// a caller that reads it after its own call failed may find another thread's
// text there (a reader's "Unknown input report in buffer." is the usual one).
// So every report is also kept in a buffer of the reporting thread's own,
// which only that thread writes: read right after a failed call on the same
// thread, it is always that call's reason.
//
// Beside each text goes its code (and, for a failed system call, its errno
// and the call's name), written with the text and kept the same two ways.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tovarine/core.h"

namespace {
char error_buffer[TOVARINE_ERROR_BUFFER_SIZE];
tovarine_error_code error_code = TOVARINE_ERROR_NONE;
std::mutex error_lock;
thread_local char thread_error_buffer[TOVARINE_ERROR_BUFFER_SIZE];
thread_local tovarine_error_code thread_error_code = TOVARINE_ERROR_NONE;
thread_local int thread_error_errno = 0;
thread_local const char* thread_error_syscall = "";
// One byte short of the buffer: at most 1022 characters plus the terminator.
constexpr size_t error_format_limit = TOVARINE_ERROR_BUFFER_SIZE - 1;

int report(tovarine_error_code code, int system_error, const char* system_call, const char* format, va_list args) {
    int result = vsnprintf(thread_error_buffer, error_format_limit, format, args);
    thread_error_code = code;
    thread_error_errno = system_error;
    // The names are string literals of the library: kept, not copied.
    thread_error_syscall = system_call ? system_call : "";
    std::lock_guard<std::mutex> guard(error_lock);
    std::memcpy(error_buffer, thread_error_buffer, sizeof error_buffer);
    error_code = code;
    return result;
}
}  // namespace

extern "C" {

int tovarine_report_error_internal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = report(TOVARINE_ERROR_FAILED, 0, nullptr, format, args);
    va_end(args);
    return result;
}

int tovarine_report_error_code_internal(tovarine_error_code code, int system_error, const char* system_call,
                                        const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = report(code, system_error, system_call, format, args);
    va_end(args);
    return result;
}

tovarine_error_code tovarine_get_last_error_code(void) {
    std::lock_guard<std::mutex> guard(error_lock);
    return error_code;
}

tovarine_error_code tovarine_get_thread_last_error_code(void) { return thread_error_code; }

int tovarine_get_thread_last_error_errno(void) { return thread_error_errno; }

const char* tovarine_get_thread_last_error_syscall(void) { return thread_error_syscall; }

char* tovarine_get_last_error_internal(void) { return error_buffer; }

const char* tovarine_get_last_error(void) { return error_buffer; }

const char* tovarine_get_thread_last_error(void) { return thread_error_buffer; }

}  // extern "C"
