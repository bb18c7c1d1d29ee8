// The process-wide last-error buffer. Failures are reported from the
// JavaScript thread, the readers and the hotplug thread alike; the buffer's
// own lock keeps two concurrent reports from interleaving characters.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "tovarine/core.h"

namespace {
char error_buffer[TOVARINE_ERROR_BUFFER_SIZE];
std::mutex error_lock;
// One byte short of the buffer: at most 1022 characters plus the terminator.
constexpr size_t error_format_limit = TOVARINE_ERROR_BUFFER_SIZE - 1;
}  // namespace

extern "C" {

int tovarine_report_error_internal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::lock_guard<std::mutex> guard(error_lock);
    int result = vsnprintf(error_buffer, error_format_limit, format, args);
    va_end(args);
    return result;
}

char* tovarine_get_last_error_internal(void) { return error_buffer; }

const char* tovarine_get_last_error(void) { return error_buffer; }

}  // extern "C"
