// The library's one failure reporter: the reason goes to the last-error
// buffer first, so the log line shows exactly the text a caller will read.
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "tovarine-debug/log.h"

namespace {

void fail(tovarine_failure failure, const char* function, const char* file, uint32_t line, const char* format,
          va_list args) {
    char text[TOVARINE_ERROR_BUFFER_SIZE];
    vsnprintf(text, sizeof text, format, args);
    tovarine_report_error_code_internal(failure.code, failure.system_error, failure.system_call, "%s", text);
    tovarine_debug_report_message(function, file, line, TOVARINE_LEVEL_WARNING, "Error reported: %s",
                                  tovarine_get_thread_last_error());
}

}  // namespace

void tovarine_fail_at(const char* function, const char* file, uint32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fail(tovarine_failure{TOVARINE_ERROR_FAILED, 0, nullptr}, function, file, line, format, args);
    va_end(args);
}

void tovarine_fail_as_at(tovarine_failure failure, const char* function, const char* file, uint32_t line,
                         const char* format, ...) {
    va_list args;
    va_start(args, format);
    fail(failure, function, file, line, format, args);
    va_end(args);
}

tovarine_failure tovarine_system_failure(const char* call, int error) {
    // A hidraw node whose device was removed answers ENODEV.
    return tovarine_failure{error == ENODEV ? TOVARINE_ERROR_UNPLUGGED : TOVARINE_ERROR_IO, error, call};
}

tovarine_failure tovarine_thread_failure() {
    return tovarine_failure{tovarine_get_thread_last_error_code(), tovarine_get_thread_last_error_errno(),
                            tovarine_get_thread_last_error_syscall()};
}

void tovarine_recode_last_error(tovarine_error_code code) {
    // A copy: the text is written back into the buffer it is read from.
    char text[TOVARINE_ERROR_BUFFER_SIZE];
    snprintf(text, sizeof text, "%s", tovarine_get_thread_last_error());
    tovarine_report_error_code_internal(code, tovarine_get_thread_last_error_errno(),
                                        tovarine_get_thread_last_error_syscall(), "%s", text);
}
