// Device: the identity and status methods. Each reads one report afresh,
// throws the library's last-error text when the read failed (a record whose
// report_id is 0) and otherwise converts the record by its table below.
#include <cstdio>
#include <memory>

#include "convert_parameters.h"
#include "device.h"
#include "marshal.h"
#include "tovarine/reports.h"

namespace tovarine_js {

namespace {

const NamedValue kDisplayIds[] = {
    {"NONE", TOVARINE_DISPLAY_NONE},
    {"240X64_1X5_BLACKWHITE", TOVARINE_DISPLAY_240X64_1X5_BLACKWHITE},
    {"240X64_1X5_GRAYSCALE", TOVARINE_DISPLAY_240X64_1X5_GRAYSCALE},
};
const NamedValue kMagReaders[] = {
    {"NONE", TOVARINE_MAG_READER_NONE},
    {"HID", TOVARINE_MAG_READER_HID},
    {"KEYBOARD_BASIC", TOVARINE_MAG_READER_KEYBOARD_BASIC},
    {"KEYBOARD_PREAMBLE", TOVARINE_MAG_READER_KEYBOARD_PREAMBLE},
};
// Bit sets: each name by its bit.
const NamedValue kReports[] = {
    {"HID", TOVARINE_SUPPORTED_REPORT_HID},     {"MOUSE", TOVARINE_SUPPORTED_REPORT_MOUSE},
    {"PEN", TOVARINE_SUPPORTED_REPORT_PEN},     {"TOUCH", TOVARINE_SUPPORTED_REPORT_TOUCH},
    {"KEYBOARD", TOVARINE_SUPPORTED_REPORT_KEYBOARD},
};
const NamedValue kCoordinateModes[] = {
    {"STREAMING", TOVARINE_COORDINATE_MODE_STREAMING},
    {"BUFFERING", TOVARINE_COORDINATE_MODE_BUFFERING},
    {"COMPRESSION", TOVARINE_COORDINATE_MODE_COMPRESSION},
    {"THROTTLING", TOVARINE_COORDINATE_MODE_THROTTLING},
};
// Which supported_modes bits mean which mode is not settled; only these two
// are named, and only the lowest set one is reported.
const NamedValue kSupportedModes[] = {{"PEN", 0x01}, {"AUTOTOUCH", 0x02}};
const NamedValue kAcquisitionModes[] = {
    {"TOUCH", TOVARINE_ACQUISITION_TOUCH},
    {"PEN", TOVARINE_ACQUISITION_PEN},
    {"AUTOTOUCH", TOVARINE_ACQUISITION_AUTOTOUCH},
    {"COMMAND", TOVARINE_ACQUISITION_COMMAND},
};
const NamedValue kContactModes[] = {
    {"SINGLE", TOVARINE_CONTACT_SINGLE},         {"SINGLELIFTOFF", TOVARINE_CONTACT_SINGLELIFTOFF},
    {"STREAM", TOVARINE_CONTACT_STREAM},         {"STREAMLIFTOFF", TOVARINE_CONTACT_STREAMLIFTOFF},
    {"CONTINUOUS", TOVARINE_CONTACT_CONTINUOUS},
};
// Only the even points exist.
const NamedValue kCalibrationPoints[] = {
    {"CENTER", TOVARINE_CALIBRATE_CENTER},         {"UPPERLEFT", TOVARINE_CALIBRATE_UPPERLEFT},
    {"LOWERLEFT", TOVARINE_CALIBRATE_LOWERLEFT},   {"LOWERRIGHT", TOVARINE_CALIBRATE_LOWERRIGHT},
    {"UPPERRIGHT", TOVARINE_CALIBRATE_UPPERRIGHT},
};

#define CAPS(property, kind, member) TOVARINE_JS_FIELD(tovarine_hid_capabilities, property, kind, member)
const Field kCapabilities[] = {
    CAPS("displayId", Name, display_id).named(kDisplayIds),
    CAPS("magReaderId", Name, mag_reader_id).named(kMagReaders),
    CAPS("supportedReports", BitNames, supported_reports).named(kReports),
    CAPS("coordinateModes", BitNames, coordinate_modes).named(kCoordinateModes),
    CAPS("brightnessLevels", Integer, brightness_levels),
    CAPS("contrastLevels", Integer, contrast_levels),
    CAPS("colorDepth", Integer, color_depth),
    CAPS("displayWidth", Integer, display_width),
    CAPS("displayHeight", Integer, display_height),
    CAPS("digitizerWidth", Integer, digitizer_width),
    CAPS("digitizerHeight", Integer, digitizer_height),
    CAPS("coordinateXMin", Integer, coordinate_xmin),
    CAPS("coordinateXMax", Integer, coordinate_xmax),
    CAPS("coordinateYMin", Integer, coordinate_ymin),
    CAPS("coordinateYMax", Integer, coordinate_ymax),
    CAPS("calibrationXMin", Integer, calibration_x_min),
    CAPS("calibrationXMax", Integer, calibration_x_max),
    CAPS("calibrationYMin", Integer, calibration_y_min),
    CAPS("calibrationYMax", Integer, calibration_y_max),
    CAPS("reserved4", Unsigned, reserved_4),
    CAPS("reserved5", Unsigned, reserved_5),
    CAPS("reserved6", Integer, reserved_6),
    CAPS("reserved7", Integer, reserved_7),
    CAPS("supportsScreensResources", Boolean, supports_screens_resources),
    CAPS("reserved9", Integer, reserved_9),
    CAPS("reserved10", Unsigned, reserved_10),
    CAPS("reserved11", Unsigned, reserved_11),
    CAPS("reserved12", Unsigned, reserved_12),
    CAPS("reserved13", Unsigned, reserved_13),
    CAPS("reserved14", Unsigned, reserved_14),
};
#undef CAPS

#define INFO(property, member) TOVARINE_JS_FIELD(tovarine_hid_feature_display_info, property, Integer, member)
const Field kDisplayInfo[] = {
    INFO("width", width),
    INFO("height", height),
    INFO("colorDepth", color_depth),
    INFO("textWidth", text_width),
    INFO("textHeight", text_height),
    INFO("regionCount", region_count),
    INFO("maxCaptionLength", max_caption_length),
};
#undef INFO

#define VERSION(property, member) TOVARINE_JS_FIELD(tovarine_hid_feature_version, property, Bcd, member)
const Field kVersion[] = {
    VERSION("firmwareMajor", firmware_version[0]),
    VERSION("firmwareMinor", firmware_version[1]),
    VERSION("firmwareRelease", firmware_version[2]),
    VERSION("kernelMajor", kernel_version[0]),
    VERSION("kernelMinor", kernel_version[1]),
    VERSION("kernelRelease", kernel_version[2]),
    VERSION("asicSignature", asic_signature),
};
#undef VERSION

#define RANGE(property, member) TOVARINE_JS_FIELD(tovarine_hid_feature_coordinate_range, property, Integer, member)
const Field kCoordinateRange[] = {
    RANGE("xMin", x_min),
    RANGE("xMax", x_max),
    RANGE("yMin", y_min),
    RANGE("yMax", y_max),
};
#undef RANGE

#define MODES(property, kind, member) TOVARINE_JS_FIELD(tovarine_hid_feature_operating_modes, property, kind, member)
const Field kOperatingModes[] = {
    MODES("supportedModes", FirstBit, supported_modes).named(kSupportedModes),
    MODES("reserved", Integer, reserved),
    MODES("acquisitionMode", Name, acquisition_mode).named(kAcquisitionModes),
    MODES("penMode", Name, pen_mode).named(kContactModes),
    MODES("touchMode", Name, touch_mode).named(kContactModes),
};
#undef MODES

#define STATUS(property, kind, member) TOVARINE_JS_FIELD(tovarine_hid_feature_device_status, property, kind, member)
// The interlock's busy flags are the library's business and stay out.
const Field kDeviceStatus[] = {
    STATUS("isInitializing", Boolean, is_initializing),
    STATUS("isIdle", Boolean, is_idle),
    STATUS("calibrationRequired", Boolean, calibration_required),
    STATUS("isCalibrating", Boolean, is_calibrating),
    STATUS("reserved1", Integer, reserved1),
    STATUS("reserved2", Integer, reserved2),
    STATUS("lastError", Integer, last_error),
    STATUS("errorInfo", Text, errorInfo),
};
#undef STATUS

const Field kCalibrationState[] = {
    TOVARINE_JS_FIELD(tovarine_hid_feature_calibrate, "calibrationMode", Boolean, calibration_mode),
    TOVARINE_JS_FIELD(tovarine_hid_feature_calibrate, "point", Name, point).named(kCalibrationPoints),
};

// The methods that return one value rather than an object.
const Field kSerialNumber = TOVARINE_JS_FIELD(tovarine_hid_feature_serial_number, "serialNumber", Text, serial_number);
const Field kContactCountMaximum =
    TOVARINE_JS_FIELD(tovarine_hid_feature_contact_count_maximum, "contactCountMax", Integer, contact_count_max);
const Field kPowerState =
    TOVARINE_JS_FIELD(tovarine_hid_feature_power_state, "powerState", Name, power_state).named(kPowerStates);

// Reads the record for the receiver's pad; false with an Error thrown when
// there is no pad or the read failed.
template <typename Record>
bool Fetch(const Nan::FunctionCallbackInfo<v8::Value>& info, Record (*read)(tovarine_device*), Record* out) {
    Device* self = Device::Receiver(info);
    if (self == nullptr) return false;
    *out = read(self->record());
    if (out->report_id == 0) {
        ThrowLastError();
        return false;
    }
    return true;
}

template <typename Record, Record (*Read)(tovarine_device*), const auto& Table>
void GetObject(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    Record record;
    if (Fetch(info, Read, &record)) info.GetReturnValue().Set(ConvertRecord(&record, Table));
}

template <typename Record, Record (*Read)(tovarine_device*), const Field& Row>
void GetValue(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    Record record;
    if (Fetch(info, Read, &record)) info.GetReturnValue().Set(ConvertField(&record, Row));
}

struct UuidDeleter {
    void operator()(uint8_t* uuid) const { tovarine_free_device_uuid(uuid); }
};
using UuidBytes = std::unique_ptr<uint8_t, UuidDeleter>;

// The UUID read afresh from the pad (not the copy taken at open), or null
// with an Error thrown.
UuidBytes FetchUuid(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    Device* self = Device::Receiver(info);
    if (self == nullptr) return nullptr;
    UuidBytes uuid(tovarine_get_device_uuid(self->record()));
    if (!uuid) ThrowLastError();
    return uuid;
}

NAN_METHOD(GetUuid) {
    UuidBytes uuid = FetchUuid(info);
    if (!uuid) return;
    info.GetReturnValue().Set(ByteArray(uuid.get(), TOVARINE_DEVICE_UUID_SIZE));
}

NAN_METHOD(GetUuidString) {
    UuidBytes uuid = FetchUuid(info);
    if (!uuid) return;
    const uint8_t* u = uuid.get();
    char text[37];
    snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
             u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    info.GetReturnValue().Set(Nan::New(text).ToLocalChecked());
}

}  // namespace

void Device::RegisterIdentityMethods(MethodTable& methods) {
    using Caps = tovarine_hid_capabilities;
    using Info = tovarine_hid_feature_display_info;
    using Version = tovarine_hid_feature_version;
    using Serial = tovarine_hid_feature_serial_number;
    using Range = tovarine_hid_feature_coordinate_range;
    using Contacts = tovarine_hid_feature_contact_count_maximum;
    using Modes = tovarine_hid_feature_operating_modes;
    using Status = tovarine_hid_feature_device_status;
    using Calibrate = tovarine_hid_feature_calibrate;
    using Power = tovarine_hid_feature_power_state;

    AddMethod(methods, "getUuid", GetUuid);
    AddMethod(methods, "getUuidString", GetUuidString);
    AddMethod(methods, "getCapabilities", GetObject<Caps, tovarine_get_capabilities, kCapabilities>);
    AddMethod(methods, "getDisplayInfo", GetObject<Info, tovarine_get_display_info, kDisplayInfo>);
    AddMethod(methods, "getCoordinateRange",
              GetObject<Range, tovarine_get_coordinate_range, kCoordinateRange>);
    AddMethod(methods, "getVersionInfo", GetObject<Version, tovarine_get_version, kVersion>);
    AddMethod(methods, "getSerialNumber", GetValue<Serial, tovarine_get_serial_number, kSerialNumber>);
    AddMethod(methods, "getPowerState", GetValue<Power, tovarine_get_power_state, kPowerState>);
    AddMethod(methods, "getOperatingModes",
              GetObject<Modes, tovarine_get_operating_modes, kOperatingModes>);
    AddMethod(methods, "getDeviceStatus", GetObject<Status, tovarine_get_device_status, kDeviceStatus>);
    AddMethod(methods, "getCalibrationState",
              GetObject<Calibrate, tovarine_get_calibrate_state, kCalibrationState>);
    AddMethod(methods, "getContactCountMaximum",
              GetValue<Contacts, tovarine_get_contact_count_maximum, kContactCountMaximum>);
}

}  // namespace tovarine_js
