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
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tovarine/core.h"

namespace {
char error_buffer[TOVARINE_ERROR_BUFFER_SIZE];
std::mutex error_lock;
thread_local char thread_error_buffer[TOVARINE_ERROR_BUFFER_SIZE];
// One byte short of the buffer: at most 1022 characters plus the terminator.
constexpr size_t error_format_limit = TOVARINE_ERROR_BUFFER_SIZE - 1;
}  // namespace

extern "C" {

int tovarine_report_error_internal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vsnprintf(thread_error_buffer, error_format_limit, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(error_lock);
    std::memcpy(error_buffer, thread_error_buffer, sizeof error_buffer);
    return result;
}

char* tovarine_get_last_error_internal(void) { return error_buffer; }

const char* tovarine_get_last_error(void) { return error_buffer; }

const char* tovarine_get_thread_last_error(void) { return thread_error_buffer; }

}  // extern "C"
