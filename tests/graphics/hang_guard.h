// Ends the test program when a drawing call does not return in time.  Calls
// whose walks follow the coordinates instead of the bitmap take seconds to
// forever; the bound here is a thousand times what a walk clipped to the
// bitmap needs, and only a guard: the speed itself is measured by the
// benchmarks in bench/graphics.
#ifndef TOVARINE_TESTS_GRAPHICS_HANG_GUARD_H
#define TOVARINE_TESTS_GRAPHICS_HANG_GUARD_H

#include <chrono>
#include <string>

#include "support/waiting.h"

// Runs call() under a watchdog named `what`.
template <typename F>
void guarded(const std::string& what, F&& call, std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    test_support::Watchdog guard(limit, what);
    call();
}

#endif
