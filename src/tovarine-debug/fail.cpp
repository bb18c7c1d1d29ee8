// The library's one failure reporter: the reason goes to the last-error
// buffer first, so the log line shows exactly the text a caller will read.
#include <cstdarg>
#include <cstdio>

#include "tovarine-debug/log.h"

void tovarine_fail_at(const char* function, const char* file, uint32_t line, const char* format, ...) {
    char text[TOVARINE_ERROR_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    tovarine_report_error_internal("%s", text);
    tovarine_debug_report_message(function, file, line, TOVARINE_LEVEL_WARNING, "Error reported: %s",
                                  tovarine_get_thread_last_error());
}
