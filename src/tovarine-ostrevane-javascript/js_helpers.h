// Small JavaScript functions the binding calls where JavaScript itself does
// a job faster than native code can through the V8 API: building objects
// of a fixed shape (an object literal makes the whole object, keys in
// order, in one step, with one hidden class for all of them) and reading
// the elements of an array. Compiled on first use, not at load.
#pragma once

#include <nan.h>

namespace tovarine_js {

enum class JsHelper {
    // (x, y, down, dataSource, reserved1, reserved2) -> Coordinate event
    kCoordinateEvent,
    // (x, y, region, down, dataSource, reserved1, reserved2) -> ExtendedCoordinate event
    kExtendedCoordinateEvent,
    // (hostTime) -> { hostTime }
    kInputDetails,
    // (array, count) -> Uint8Array of the elements' low 8 bits, or null at
    // the first element that is not a Number
    kNumbersToBytes,
    kCount
};

// Calls the helper; empty when it threw (the exception is caught) or when
// JavaScript can no longer run.
v8::MaybeLocal<v8::Value> CallJsHelper(JsHelper which, int argc, v8::Local<v8::Value>* argv);

}  // namespace tovarine_js
