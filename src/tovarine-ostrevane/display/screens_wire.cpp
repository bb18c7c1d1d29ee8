/*
 * Exchanges single byte values with the device as two-byte feature reports, ID first and value
 * second, after an optional interlock wait whose failure ends the call before any report moves.
 */
#include "display/screens_wire.h"

#include "tovarine/protocol.h"

namespace tovarine::screens {

int32_t read_byte_report(tovarine_device* device, uint8_t id, uint32_t mask) {
    if (mask != no_interlock && !wait_for_interlock(device, interlock_polls, mask)) return -1;
    uint8_t report[2] = {id, 0};
    if (tovarine_hid_get_feature_report(device, report, sizeof report) != 1) return -1;
    // A byte of 255 returns as 255, distinct from -1.
    return report[1];
}

int send_byte_report(tovarine_device* device, uint8_t id, uint8_t value, uint32_t mask) {
    if (mask != no_interlock && !wait_for_interlock(device, interlock_polls, mask)) return 0;
    uint8_t report[2] = {id, value};
    return tovarine_hid_set_feature_report(device, report, sizeof report) == 1 ? 1 : 0;
}

}  // namespace tovarine::screens
