// Commands that change what a pad is doing: run and startup modes, power
// state, ASIC reset, calibration and the serial-number write.
#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/commands_internal.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace tovarine::protocol {

int send_command(tovarine_device* device, const uint8_t* wire, size_t length, const char* function, const char* file,
                 uint32_t line) {
    if (tovarine_hid_set_feature_report(device, const_cast<uint8_t*>(wire), static_cast<uint32_t>(length)) == 1)
        return 1;
    if (TOVARINE_LEVEL_WARNING >= tovarine_debug_threshold)
        tovarine_debug_report_message(function, file, line, TOVARINE_LEVEL_WARNING, "Unable to set report: %s",
                                      tovarine_get_last_error());
    return 0;
}

int send_command_record(tovarine_device* device, const report_layout& layout, const void* record, const char* function,
                        const char* file, uint32_t line) {
    uint8_t wire[max_report_length];
    encode_report(layout, record, wire);
    return send_command(device, wire, layout.length, function, file, line);
}

void restore_run_mode(tovarine_device* device, uint32_t mode, bool write_failed) {
    const std::string reason = write_failed ? std::string(tovarine_get_thread_last_error()) : std::string();
    const tovarine_failure failure = tovarine_thread_failure();
    tovarine_set_run_mode(device, mode);
    if (write_failed)
        tovarine_report_error_code_internal(failure.code, failure.system_error, failure.system_call, "%s",
                                            reason.c_str());
}

int discard_pending_changes(tovarine_device* device) {
    if (tovarine_set_screen_region_commit(device, TOVARINE_COMMIT_DISCARD) == 1) return 1;
    return tovarine_set_region_commit(device, TOVARINE_COMMIT_DISCARD) == 1 ? 1 : 0;
}

int read_answer(tovarine_device* device, uint8_t* wire, size_t length, const char* function, const char* file,
                uint32_t line) {
    const uint8_t id = wire[0];
    std::memset(wire, 0, length);
    wire[0] = id;
    if (tovarine_hid_get_feature_report(device, wire, static_cast<uint32_t>(length)) == 1) return 1;
    std::memset(wire, 0, length);
    if (TOVARINE_LEVEL_WARNING >= tovarine_debug_threshold)
        tovarine_debug_report_message(function, file, line, TOVARINE_LEVEL_WARNING, "Unable to get report: %s",
                                      tovarine_get_last_error());
    return 0;
}

}  // namespace tovarine::protocol

namespace {

using namespace tovarine::protocol;

// The run mode shares the error-correction busy flag: the pad rebuilds its
// coordinate pipeline on a mode change.
constexpr uint32_t run_mode_mask = 0x01;

namespace power_state {
using record = tovarine_hid_feature_power_state;
constexpr report_field fields[] = {
    TOVARINE_FIELD(power_state, 1, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_SET_POWER_STATE_LENGTH);
constexpr report_layout layout = TOVARINE_LAYOUT(TOVARINE_REPORT_SET_POWER_STATE, TOVARINE_SET_POWER_STATE_LENGTH,
                                                 "tovarine_hid_feature_power_state structure:", 18, fields);
}  // namespace power_state
TOVARINE_CATALOG(power_state::layout, "set_power_state", set);

namespace asic_reset {
using record = tovarine_hid_feature_asic_reset;
constexpr report_field fields[] = {
    TOVARINE_FIELD(reset, 1, 1, "%hhu").packed(0, 1).flag(),
    TOVARINE_FIELD(second_flag, 1, 1, "%hhu").packed(1, 1).flag(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_ASIC_RESET_LENGTH);
constexpr report_layout layout = TOVARINE_LAYOUT(TOVARINE_REPORT_ASIC_RESET, TOVARINE_ASIC_RESET_LENGTH,
                                                 "tovarine_hid_feature_asic_reset structure:", 14, fields);
}  // namespace asic_reset
TOVARINE_CATALOG(asic_reset::layout, "asic_reset", set);

// A one-byte command: the ID and byte 1, nothing else.
int send_byte(tovarine_device* device, uint8_t id, uint32_t value, const char* function, const char* file,
              uint32_t line) {
    const uint8_t wire[2] = {id, static_cast<uint8_t>(value)};
    return send_command(device, wire, sizeof wire, function, file, line);
}

// Start or cancel: waits for the calibration flag, sends, and after a failed
// send waits once more so that the next caller finds the pad settled.
int calibration_command(tovarine_device* device, uint8_t action, const char* function, const char* file,
                        uint32_t line) {
    if (!wait_for_interlock(device, command_polls, TOVARINE_INTERLOCK_CALIBRATION)) return 0;
    if (send_byte(device, TOVARINE_REPORT_CALIBRATE, action, function, file, line)) return 1;
    wait_for_interlock(device, command_polls, TOVARINE_INTERLOCK_CALIBRATION);
    return 0;
}

}  // namespace

extern "C" {

int tovarine_set_run_mode(tovarine_device* device, uint32_t mode) {
    TOVARINE_ENTER();
    if (!wait_for_interlock(device, run_mode_polls, run_mode_mask)) TOVARINE_RETURN(0);
    const int sent = send_byte(device, TOVARINE_REPORT_RUN_MODE, mode, __func__, __FILE__, __LINE__);
    // A pad still switching after the send fails the call, even though the
    // mode may already have changed.
    if (!wait_for_interlock(device, run_mode_polls, run_mode_mask)) TOVARINE_RETURN(0);
    TOVARINE_RETURN(sent);
}

int tovarine_set_startup_mode(tovarine_device* device, uint32_t mode) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte(device, TOVARINE_REPORT_STARTUP_MODE, mode, __func__, __FILE__, __LINE__));
}

int tovarine_set_power_state(tovarine_device* device, tovarine_hid_feature_power_state state) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(TOVARINE_SEND_RECORD(device, power_state::layout, state));
}

int tovarine_set_asic_reset(tovarine_device* device, tovarine_hid_feature_asic_reset reset) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(TOVARINE_SEND_RECORD(device, asic_reset::layout, reset));
}

int tovarine_device_calibrate(tovarine_device* device) {
    TOVARINE_ENTER();
    // Unsaved edits are lost even when the calibration then fails.
    discard_pending_changes(device);
    TOVARINE_RETURN(calibration_command(device, TOVARINE_CALIBRATE_START, __func__, __FILE__, __LINE__));
}

int tovarine_device_cancel_calibrate(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(calibration_command(device, TOVARINE_CALIBRATE_CANCEL, __func__, __FILE__, __LINE__));
}

int tovarine_set_serial_number(tovarine_device* device, const char* serial_number, uint32_t length) {
    TOVARINE_ENTER();
    if (!serial_number && length) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Serial number is missing.");
        TOVARINE_RETURN(0);
    }
    uint8_t wire[TOVARINE_SERIAL_NUMBER_WRITE_LENGTH] = {TOVARINE_REPORT_SERIAL_NUMBER};
    const uint32_t kept = std::min(length, TOVARINE_SERIAL_NUMBER_MAX);
    if (kept) std::memcpy(wire + 1, serial_number, kept);
    wire[33] = TOVARINE_SERIAL_NUMBER_GUARD_0;
    wire[34] = TOVARINE_SERIAL_NUMBER_GUARD_1;

    if (!wait_for_interlock(device, command_polls, TOVARINE_INTERLOCK_REGIONS)) TOVARINE_RETURN(0);
    if (!discard_pending_changes(device)) TOVARINE_RETURN(0);

    // An idle pad goes back to COMMAND afterwards, a working one to PEN.
    tovarine_hid_feature_device_status status;
    tovarine_get_device_status_ref(device, &status);
    const uint32_t mode_after =
        status.report_id != 0 && status.is_idle ? TOVARINE_RUN_MODE_COMMAND : TOVARINE_RUN_MODE_PEN;
    if (!tovarine_set_run_mode(device, TOVARINE_RUN_MODE_COMMAND)) TOVARINE_RETURN(0);

    const int written = TOVARINE_SEND_COMMAND(device, wire, sizeof wire);
    // The mode is restored whatever the write did.
    restore_run_mode(device, mode_after, !written);
    TOVARINE_RETURN(written);
}

}  // extern "C"
