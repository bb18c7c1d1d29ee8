// Host timestamps of input reports, as JavaScript sees them.
#pragma once

#include <nan.h>

#include <cstdint>

namespace tovarine_js {

// Fixes the offset between the reader's clock and performance.now(), once;
// JavaScript thread. Called when the first listener asks for host times.
void StartHostClock();

// The second argument of a listener added with { hostTime: true }:
// { hostTime } in milliseconds on the clock of performance.now(), for a
// report read at `readTime` (MonotonicNanoseconds()).
v8::Local<v8::Value> InputDetails(uint64_t readTime);

}  // namespace tovarine_js
