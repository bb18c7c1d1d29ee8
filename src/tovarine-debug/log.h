// The library's one way to log and to report a failure.
//
//   TOVARINE_ENTER();            first statement of every public function
//   TOVARINE_RETURN(value);      every return path (TOVARINE_RETURN() for void)
//   TOVARINE_LOG(level, fmt...)  an informative message
//   TOVARINE_FAIL(fmt...)        write the last error, log "Error reported: %s"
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
