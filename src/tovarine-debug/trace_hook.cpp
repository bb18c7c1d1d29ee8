// The records of one transfer between the core and a driver, while the
// trace is recording (see trace_hook.h for what each transfer leaves).
#include "tovarine-debug/trace_hook.h"

#include "tovarine/trace.h"

namespace tovarine::debug {

namespace {

// Marks the transfer just recorded as failed.
void record_failure() { tovarine_debug_write_trace(nullptr, 0, TOVARINE_TRACE_READ); }

}  // namespace

int record_get(report_transfer get, tovarine_device* device, uint8_t* buffer, uint32_t length) {
    tovarine_debug_write_trace(buffer, length, TOVARINE_TRACE_WRITE);
    const int result = get(device, buffer, length);
    if (result == 1)
        tovarine_debug_write_trace(buffer, length, TOVARINE_TRACE_READ);
    else
        record_failure();
    return result;
}

int record_set(report_transfer send, tovarine_device* device, uint8_t* buffer, uint32_t length) {
    // Recorded before it is sent, so a send that hangs is on record too.
    tovarine_debug_write_trace(buffer, length, TOVARINE_TRACE_WRITE);
    const int result = send(device, buffer, length);
    if (result != 1) record_failure();
    return result;
}

void record_input(const uint8_t* buffer, uint32_t length) {
    tovarine_debug_write_trace(buffer, length, TOVARINE_TRACE_READ);
}

}  // namespace tovarine::debug
