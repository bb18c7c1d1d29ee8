// The device-status report and the firmware interlock that polls it.
#include <atomic>

#include "core/device_internal.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"

namespace {

using record = tovarine_hid_feature_device_status;

// report_id is not on the wire here: a successful read sets it to 0x0D.
constexpr tovarine::protocol::report_field device_status_fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu").print_only(),
    TOVARINE_FIELD(is_initializing, 1, 1, "%d").packed(0, 1),
    TOVARINE_FIELD(is_idle, 1, 1, "%d").packed(4, 1),
    TOVARINE_FIELD(calibration_required, 2, 1, "%d").packed(0, 1),
    TOVARINE_FIELD(is_calibrating, 2, 1, "%d").packed(1, 1),
    TOVARINE_FIELD(interlock_0, 3, 1, nullptr).packed(0, 1),
    TOVARINE_FIELD(interlock_1, 3, 1, nullptr).packed(1, 1),
    TOVARINE_FIELD(interlock_2, 3, 1, nullptr).packed(2, 1),
    TOVARINE_FIELD(interlock_3, 3, 1, nullptr).packed(3, 1),
    TOVARINE_FIELD(interlock_4, 3, 1, nullptr).packed(4, 1),
    TOVARINE_FIELD(interlock_5, 3, 1, nullptr).packed(5, 1),
    TOVARINE_FIELD(reserved1, 4, 1, "0x%02x"),
    TOVARINE_FIELD(reserved2, 5, 2, "0x%02x"),
    TOVARINE_FIELD(last_error, 7, 2, nullptr),
    TOVARINE_FIELD(errorInfo, 9, 64, "\"%s\"").text(),
};
TOVARINE_CHECK_LAYOUT(device_status_fields, TOVARINE_DEVICE_STATUS_LENGTH);

constexpr tovarine::protocol::report_layout device_status_layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_DEVICE_STATUS, TOVARINE_DEVICE_STATUS_LENGTH,
                    "tovarine_hid_feature_device_status:", 24, device_status_fields);
TOVARINE_CATALOG(device_status_layout, "device_status", get);

// Process-wide and never reset by the library; atomic so that a setter on
// another thread is seen without a lock.
std::atomic<bool> legacy_firmware{false};

uint32_t interlock_status(const tovarine_hid_feature_device_status& status) {
    return (status.interlock_0 & 1u) | (status.interlock_1 & 1u) << 1 | (status.interlock_2 & 1u) << 2 |
           (status.interlock_3 & 1u) << 3 | (status.interlock_4 & 1u) << 4 | (status.interlock_5 & 1u) << 5;
}

}  // namespace

extern "C" {

TOVARINE_DEFINE_NEWER_REPORT(device_status, tovarine_hid_feature_device_status, device_status_layout)

int wait_for_interlock(tovarine_device* device, uint32_t polls, uint32_t mask) {
    // Checked before the scope guard: on legacy firmware the call is silent,
    // not even its exit is logged.
    if (legacy_firmware.load(std::memory_order_relaxed)) return 1;
    TOVARINE_ENTER_QUIET();

    // A count of 2^31 or more is negative here, so it fails without a poll
    // instead of blocking for weeks.
    int32_t remaining = static_cast<int32_t>(polls);
    uint32_t status = 0;
    while (remaining > 0) {
        // An interrupted wait fails before its next poll; the caller then
        // skips its exchange as after a time-out.
        if (tovarine_device_interrupted(device)) {
            TOVARINE_FAIL_AS(TOVARINE_ERROR_ABORTED,
                             "Problem waiting for firmware interlock: the wait was interrupted, sleep: %u, requested "
                             "interlock: %u, Returned status: %u",
                             polls, mask, status);
            TOVARINE_RETURN(0);
        }
        // A failed read leaves the record zero, so an unanswered status
        // report lets the caller through; its own exchange then decides.
        tovarine_hid_feature_device_status record;
        tovarine_get_device_status_ref(device, &record);
        status = interlock_status(record);
        if ((mask & status) == 0) {
            TOVARINE_LOG(TOVARINE_LEVEL_INFO,
                         "Firmware interlock successfully waited for, sleep: %u, requested interlock: %u, "
                         "returned status: %u, took: %u",
                         polls, mask, status, polls - static_cast<uint32_t>(remaining));
            TOVARINE_RETURN(1);
        }
        if (!tovarine_interruptible_sleep(device, 1)) continue;  // fails at the top
        --remaining;
    }
    TOVARINE_FAIL_AS(
        TOVARINE_ERROR_BUSY,
        "Problem waiting for firmware interlock: device didn't respond in time, sleep: %u, requested interlock: %u, "
        "Returned status: %u",
        polls, mask, status);
    TOVARINE_RETURN(0);
}

void tovarine_set_legacy_firmware(int32_t unused, bool legacy) {
    TOVARINE_ENTER();
    (void)unused;
    legacy_firmware.store(legacy, std::memory_order_relaxed);
    TOVARINE_RETURN();
}

}  // extern "C"
