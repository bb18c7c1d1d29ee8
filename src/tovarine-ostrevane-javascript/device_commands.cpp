// Device: the command and firmware methods. A firmware update from
// JavaScript is setFirmwarePage for every page of the image in the image's
// order, then setFirmwareComplete(); nothing is kept between the calls.
#include <cstring>

#include "convert_parameters.h"
#include "device.h"
#include "js_object.h"
#include "marshal.h"
#include "tovarine/commands.h"

namespace tovarine_js {

namespace {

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
        Nan::ThrowError(message);
        return false;
    }
    return ValueOfName(info[0], table, message, value);
}

void Finish(int result) {
    if (result != 1) ThrowLastError();
}

NAN_METHOD(Calibrate) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    Finish(tovarine_device_calibrate(self->record()));
}

NAN_METHOD(SetRunMode) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    int32_t mode = 0;
    if (!NamedArgument(info, kRunModes,
                       "Argument 1 must be a string: COMMAND, TOUCH, PEN, AUTOTOUCH, TOUCHSINGLE, TOUCHSTREAM, "
                       "PENSINGLE, PENSTREAM, PENCONTINUOUS",
                       &mode))
        return;
    Finish(tovarine_set_run_mode(self->record(), static_cast<uint32_t>(mode)));
}

NAN_METHOD(SetStartupMode) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    int32_t mode = 0;
    if (!NamedArgument(info, kStartupModes, "Argument 1 must be a string: TOUCH, PEN, AUTOTOUCH, COMMAND.", &mode))
        return;
    Finish(tovarine_set_startup_mode(self->record(), static_cast<uint32_t>(mode)));
}

NAN_METHOD(SetPowerState) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    tovarine_hid_feature_power_state state;
    std::memset(&state, 0, sizeof state);
    if (!NamedArgument(info, kPowerStates, "Argument 1 must be a string: NORMAL, POWERDOWN, STANDBY.",
                       &state.power_state))
        return;
    Finish(tovarine_set_power_state(self->record(), state));
}

NAN_METHOD(AsicReset) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    if (info.Length() == 0 || !info[0]->IsBoolean()) {
        Nan::ThrowError("Argument 1 must be a boolean.");
        return;
    }
    tovarine_hid_feature_asic_reset reset;
    std::memset(&reset, 0, sizeof reset);
    reset.reset = Nan::To<bool>(info[0]).FromJust() ? 1 : 0;
    Finish(tovarine_set_asic_reset(self->record(), reset));
}

NAN_METHOD(SetSerialNumber) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    const char* const message = "Argument 1 must be a string.";
    if (info.Length() == 0 || !info[0]->IsString()) {
        Nan::ThrowError(message);
        return;
    }
    char buffer[2048] = {};
    size_t written = 0;
    if (!MarshalString(info[0], buffer, sizeof buffer - 1, message, &written, "Argument 1")) return;
    Finish(tovarine_set_serial_number(self->record(), buffer, static_cast<uint32_t>(written)));
}

// A page whose checksum does not match is never sent.
NAN_METHOD(SetFirmwarePage) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    if (info.Length() == 0 || !info[0]->IsObject()) {
        Nan::ThrowError("Argument 1 must be an object containing a firmware page.");
        return;
    }
    v8::Local<v8::Object> object = info[0].As<v8::Object>();
    tovarine_hid_feature_firmware_page page;
    std::memset(&page, 0, sizeof page);
    int32_t address = 0;
    int32_t checksum = 0;
    if (!MarshalInt(Nan::Get(object, Key("address")), "Index address must be set and numeric.",
                    &address) ||
        !MarshalInt(Nan::Get(object, Key("checksum")),
                    "Index checksum must be set and numeric.", &checksum) ||
        !MarshalUint8Array(Nan::Get(object, Key("data")), page.data,
                           TOVARINE_FIRMWARE_PAGE_SIZE, "Index data must be an array of 128 numeric elements."))
        return;
    page.address = static_cast<uint32_t>(address);
    page.checksum = static_cast<uint8_t>(checksum);
    if (page.checksum != tovarine_firmware_page_checksum(page.address, page.data)) {
        Nan::ThrowError("Firmware checksum didn't match.");
        return;
    }
    Finish(tovarine_set_firmware(self->record(), page));
}

NAN_METHOD(SetFirmwareComplete) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    tovarine_hid_feature_firmware_download_status status;
    std::memset(&status, 0, sizeof status);
    status.status = TOVARINE_FIRMWARE_DOWNLOAD_COMPLETE;
    Finish(tovarine_set_firmware_download_status(self->record(), status));
}

}  // namespace

void Device::RegisterCommandMethods(MethodTable& methods) {
    AddMethod(methods, "setRunMode", SetRunMode);
    AddMethod(methods, "setSerialNumber", SetSerialNumber);
    AddMethod(methods, "setPowerState", SetPowerState);
    AddMethod(methods, "setFirmwarePage", SetFirmwarePage);
    AddMethod(methods, "setFirmwareComplete", SetFirmwareComplete);
    AddMethod(methods, "setStartupMode", SetStartupMode);
    AddMethod(methods, "asicReset", AsicReset);
    AddMethod(methods, "calibrate", Calibrate);
}

}  // namespace tovarine_js
