// The library's one way to log and to report a failure.
//
//   TOVARINE_ENTER();            first statement of every public function
//   TOVARINE_RETURN(value);      every return path (TOVARINE_RETURN() for void)
//   TOVARINE_LOG(level, fmt...)  an informative message
//   TOVARINE_FAIL(fmt...)        write the last error, log "Error reported: %s"
//   TOVARINE_FAIL_AS(code, fmt...)            the same with its code (tovarine_error_code)
//   TOVARINE_FAIL_SYSTEM(call, errno, fmt...) a failed system call: IO (UNPLUGGED
//                                             for ENODEV), its errno and name
//   TOVARINE_FAIL_AGAIN(fmt...)   a new text for the thread's last failure,
//                                 keeping its code, errno and system call
//
// TOVARINE_ENTER logs "==> Entering Function" and places a scope guard that
// logs "<== Leaving Function" when the function is left, with the line of the
// TOVARINE_RETURN that left it (or of the closing brace's scope, for a void
// function that falls off its end). Below the threshold each costs one
// comparison and no allocation.
#pragma once

#include <cstdint>

#include "tovarine/debug.h"

namespace tovarine {

// The threshold as the macros test it: teardown may lower or raise it on
// another thread at any time.
inline uint32_t log_threshold() { return __atomic_load_n(&tovarine_debug_threshold, __ATOMIC_RELAXED); }

class trace_scope {
public:
    trace_scope(const char* function, const char* file, uint32_t line, bool log_entry = true)
        : function_(function), file_(file), line_(line) {
        if (log_entry && TOVARINE_LEVEL_FINEST >= log_threshold())
            tovarine_debug_report_message(function_, file_, line_, TOVARINE_LEVEL_FINEST, "==> Entering Function");
    }
    ~trace_scope() {
        if (TOVARINE_LEVEL_FINEST >= log_threshold())
            tovarine_debug_report_message(function_, file_, line_, TOVARINE_LEVEL_FINEST, "<== Leaving Function");
    }
    trace_scope(const trace_scope&) = delete;
    trace_scope& operator=(const trace_scope&) = delete;

    void at(uint32_t line) { line_ = line; }
    const char* function() const { return function_; }

private:
    const char* function_;
    const char* file_;
    uint32_t line_;
};

}  // namespace tovarine

extern "C" {
// Writes the message into the last-error buffer, then logs "Error reported: %s"
// at WARNING with the buffer's text, under the caller's name, file and line.
__attribute__((visibility("hidden"), format(printf, 4, 5))) void tovarine_fail_at(const char* function,
                                                                                  const char* file, uint32_t line,
                                                                                  const char* format, ...);
}

// The code and system-call details of one failure.
struct tovarine_failure {
    tovarine_error_code code;
    int system_error;
    const char* system_call;
};

// A failed system call: TOVARINE_ERROR_IO, or UNPLUGGED when the device is gone (ENODEV).
__attribute__((visibility("hidden"))) tovarine_failure tovarine_system_failure(const char* call, int error);
// What the calling thread's last failure was, for a report that wraps it.
__attribute__((visibility("hidden"))) tovarine_failure tovarine_thread_failure();
// tovarine_fail_at with the failure's code.
__attribute__((visibility("hidden"), format(printf, 5, 6))) void tovarine_fail_as_at(tovarine_failure failure,
                                                                                     const char* function,
                                                                                     const char* file, uint32_t line,
                                                                                     const char* format, ...);
// Changes only the code of the calling thread's last failure (its text stays).
__attribute__((visibility("hidden"))) void tovarine_recode_last_error(tovarine_error_code code);

#define TOVARINE_ENTER() ::tovarine::trace_scope tovarine_scope_(__func__, __FILE__, __LINE__)
// For functions that log no entry line, only their exit.
#define TOVARINE_ENTER_QUIET() ::tovarine::trace_scope tovarine_scope_(__func__, __FILE__, __LINE__, false)
#define TOVARINE_RETURN(...)          \
    do {                              \
        tovarine_scope_.at(__LINE__); \
        return __VA_ARGS__;           \
    } while (0)

#define TOVARINE_LOG(level, ...)                                                               \
    do {                                                                                       \
        if ((uint32_t)(level) >= ::tovarine::log_threshold())                                  \
            tovarine_debug_report_message(__func__, __FILE__, __LINE__, (level), __VA_ARGS__); \
    } while (0)

#define TOVARINE_FAIL(...) tovarine_fail_at(__func__, __FILE__, __LINE__, __VA_ARGS__)
#define TOVARINE_FAIL_AS(code, ...) \
    tovarine_fail_as_at(tovarine_failure{(code), 0, nullptr}, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define TOVARINE_FAIL_SYSTEM(call, error, ...) \
    tovarine_fail_as_at(tovarine_system_failure((call), (error)), __func__, __FILE__, __LINE__, __VA_ARGS__)
#define TOVARINE_FAIL_AGAIN(...) \
    tovarine_fail_as_at(tovarine_thread_failure(), __func__, __FILE__, __LINE__, __VA_ARGS__)
