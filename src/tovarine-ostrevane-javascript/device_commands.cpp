// Device: the command and firmware methods. A firmware update from
// JavaScript is setFirmwarePage for every page of the image in the image's
// order, then setFirmwareComplete(); nothing is kept between the calls.
#include <cstring>
#include <string>

#include "convert_parameters.h"
#include "device.h"
#include "device_methods.h"
#include "js_object.h"
#include "marshal.h"
#include "tovarine/commands.h"

namespace tovarine_js {

namespace {

// The names setRunMode accepts, with the value sent for each. Its error message spells the same
// nine names out by hand, so a new row needs the message changed too.
const NamedValue kRunModes[] = {
    {"COMMAND", TOVARINE_RUN_MODE_COMMAND},
    {"TOUCH", TOVARINE_RUN_MODE_TOUCH},
    {"PEN", TOVARINE_RUN_MODE_PEN},
    {"AUTOTOUCH", TOVARINE_RUN_MODE_AUTOTOUCH},
    {"TOUCHSINGLE", TOVARINE_RUN_MODE_TOUCHSINGLE},
    {"TOUCHSTREAM", TOVARINE_RUN_MODE_TOUCHSTREAM},
    {"PENSINGLE", TOVARINE_RUN_MODE_PENSINGLE},
    {"PENSTREAM", TOVARINE_RUN_MODE_PENSTREAM},
    {"PENCONTINUOUS", TOVARINE_RUN_MODE_PENCONTINUOUS},
};

// Startup modes have constants of their own, so a name shared with kRunModes, such as TOUCH, must
// be looked up in the table of the method that sends it.
const NamedValue kStartupModes[] = {
    {"TOUCH", TOVARINE_STARTUP_MODE_TOUCH},
    {"PEN", TOVARINE_STARTUP_MODE_PEN},
    {"AUTOTOUCH", TOVARINE_STARTUP_MODE_AUTOTOUCH},
    {"COMMAND", TOVARINE_STARTUP_MODE_COMMAND},
};

// The value argument 1 names, or the method's message thrown.
template <size_t N>
bool NamedArgument(const Arguments& info, const NamedValue (&table)[N], const char* message, int32_t* value) {
    if (info.Length() == 0 || !info[0]->IsString()) {
        Refuse(message);
        return false;
    }
    return ValueOfName(info[0], table, message, value);
}

// A call that sends one command record.
template <typename Record, int (*Send)(tovarine_device*, Record)>
PadCallPtr SendRecord(const Record& record) {
    // The record is captured by value because the call can run from a queue after the method has
    // returned and its local record is gone. Send is a template argument, so it need not be
    // captured.
    return MakeCall([record](tovarine_device* device) { return Succeeded(Send(device, record)); });
}

// A call that sends one mode.
PadCallPtr SendMode(int (*send)(tovarine_device*, uint32_t), int32_t mode) {
    return MakeCall(
        [send, mode](tovarine_device* device) { return Succeeded(send(device, static_cast<uint32_t>(mode))); });
}

}  // namespace

const PadMethod methods::calibrate{[](const Arguments&, Device*) {
    return MakeCall([](tovarine_device* device) { return Succeeded(tovarine_device_calibrate(device)); });
}};

// The return type is written out because one path returns nullptr and the other a PadCallPtr,
// which a lambda could not deduce as one type.
const PadMethod methods::setRunMode{[](const Arguments& info, Device*) -> PadCallPtr {
    int32_t mode = 0;
    if (!NamedArgument(info, kRunModes,
                       "Argument 1 must be a string: COMMAND, TOUCH, PEN, AUTOTOUCH, TOUCHSINGLE, TOUCHSTREAM, "
                       "PENSINGLE, PENSTREAM, PENCONTINUOUS",
                       &mode))
        return nullptr;
    return SendMode(tovarine_set_run_mode, mode);
}};

const PadMethod methods::setStartupMode{[](const Arguments& info, Device*) -> PadCallPtr {
    int32_t mode = 0;
    if (!NamedArgument(info, kStartupModes, "Argument 1 must be a string: TOUCH, PEN, AUTOTOUCH, COMMAND.", &mode))
        return nullptr;
    return SendMode(tovarine_set_startup_mode, mode);
}};

const PadMethod methods::setPowerState{[](const Arguments& info, Device*) -> PadCallPtr {
    tovarine_hid_feature_power_state state;
    // Whatever this method does not set reaches the library as zero rather than as leftover stack
    // contents.
    std::memset(&state, 0, sizeof state);
    // The value is written straight into the record. kPowerStates is also the table getPowerState
    // converts with, so a name returned there can be passed back here.
    if (!NamedArgument(info, kPowerStates, "Argument 1 must be a string: NORMAL, POWERDOWN, STANDBY.",
                       &state.power_state))
        return nullptr;
    return SendRecord<tovarine_hid_feature_power_state, tovarine_set_power_state>(state);
}};

const PadMethod methods::asicReset{[](const Arguments& info, Device*) -> PadCallPtr {
    if (info.Length() == 0 || !info[0]->IsBoolean()) {
        Refuse("Argument 1 must be a boolean.");
        return nullptr;
    }
    tovarine_hid_feature_asic_reset reset;
    std::memset(&reset, 0, sizeof reset);
    reset.reset = Nan::To<bool>(info[0]).FromJust() ? 1 : 0;
    return SendRecord<tovarine_hid_feature_asic_reset, tovarine_set_asic_reset>(reset);
}};

const PadMethod methods::setSerialNumber{[](const Arguments& info, Device*) -> PadCallPtr {
    const char* const message = "Argument 1 must be a string.";
    if (info.Length() == 0 || !info[0]->IsString()) {
        Refuse(message);
        return nullptr;
    }
    std::string serial(2047, '\0');
    size_t written = 0;
    if (!MarshalString(info[0], &serial[0], serial.size(), message, &written, "Argument 1")) return nullptr;
    serial.resize(written);
    return MakeCall([serial](tovarine_device* device) {
        return Succeeded(tovarine_set_serial_number(device, serial.c_str(), static_cast<uint32_t>(serial.size())));
    });
}};

// A page whose checksum does not match is never sent.
const PadMethod methods::setFirmwarePage{[](const Arguments& info, Device*) -> PadCallPtr {
    if (info.Length() == 0 || !info[0]->IsObject()) {
        Refuse("Argument 1 must be an object containing a firmware page.");
        return nullptr;
    }
    v8::Local<v8::Object> object = info[0].As<v8::Object>();
    tovarine_hid_feature_firmware_page page;
    std::memset(&page, 0, sizeof page);
    int32_t address = 0;
    int32_t checksum = 0;
    if (!MarshalInt(Nan::Get(object, Key("address")), "Index address must be set and numeric.", &address) ||
        !MarshalInt(Nan::Get(object, Key("checksum")), "Index checksum must be set and numeric.", &checksum) ||
        !MarshalUint8Array(Nan::Get(object, Key("data")), page.data, TOVARINE_FIRMWARE_PAGE_SIZE,
                           "Index data must be an array of 128 numeric elements."))
        return nullptr;
    page.address = static_cast<uint32_t>(address);
    page.checksum = static_cast<uint8_t>(checksum);
    if (page.checksum != tovarine_firmware_page_checksum(page.address, page.data)) {
        Refuse("Firmware checksum didn't match.");
        return nullptr;
    }
    return SendRecord<tovarine_hid_feature_firmware_page, tovarine_set_firmware>(page);
}};

// Takes no arguments and does not check that any page was sent; the order of the calls is the
// caller's to keep.
const PadMethod methods::setFirmwareComplete{[](const Arguments&, Device*) {
    tovarine_hid_feature_firmware_download_status status;
    std::memset(&status, 0, sizeof status);
    status.status = TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE;
    return SendRecord<tovarine_hid_feature_firmware_download_status, tovarine_set_firmware_download_status>(status);
}};

}  // namespace tovarine_js
