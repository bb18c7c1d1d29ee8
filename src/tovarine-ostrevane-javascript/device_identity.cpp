// Device: the identity and status methods. Each reads one report afresh,
// throws the library's last-error text when the read failed (a record whose
// report_id is 0) and otherwise converts the record by its table below.
#include <cstdio>
#include <memory>

#include "convert_identity.h"
#include "device.h"
#include "marshal.h"
#include "tovarine/reports.h"

namespace tovarine_js {

namespace {

const char* const kDisplayIdNames[] = {"NONE", "240X64_1X5_BLACKWHITE", "240X64_1X5_GRAYSCALE"};
const char* const kMagReaderNames[] = {"NONE", "HID", "KEYBOARD_BASIC", "KEYBOARD_PREAMBLE"};
const char* const kReportNames[] = {"HID", "MOUSE", "PEN", "TOUCH", "KEYBOARD"};
const char* const kCoordinateModeNames[] = {"STREAMING", "BUFFERING", "COMPRESSION", "THROTTLING"};
// Which supported_modes bits mean which mode is not settled; only these two
// are named, and only the lowest set one is reported.
const char* const kSupportedModeNames[] = {"PEN", "AUTOTOUCH"};
const char* const kAcquisitionNames[] = {"TOUCH", "PEN", "AUTOTOUCH", "COMMAND"};
const char* const kContactModeNames[] = {"SINGLE", "SINGLELIFTOFF", "STREAM", "STREAMLIFTOFF", "CONTINUOUS"};
// Only the even points exist.
const char* const kCalibrationPointNames[] = {"CENTER",    nullptr, "UPPERLEFT",  nullptr,
                                              "LOWERLEFT", nullptr, "LOWERRIGHT", nullptr,
                                              "UPPERRIGHT"};
const char* const kPowerStateNames[] = {"NORMAL", "POWERDOWN", "STANDBY"};

const NameList kDisplayIds = MakeNames(kDisplayIdNames);
const NameList kMagReaders = MakeNames(kMagReaderNames);
const NameList kReports = MakeNames(kReportNames);
const NameList kCoordinateModes = MakeNames(kCoordinateModeNames);
const NameList kSupportedModes = MakeNames(kSupportedModeNames);
const NameList kAcquisitionModes = MakeNames(kAcquisitionNames);
const NameList kContactModes = MakeNames(kContactModeNames);
const NameList kCalibrationPoints = MakeNames(kCalibrationPointNames);
const NameList kPowerStates = MakeNames(kPowerStateNames);

#define CAPS(property, kind, member, names) TOVARINE_FIELD(property, kind, tovarine_hid_capabilities, member, names)
const FieldSpec kCapabilities[] = {
    CAPS("displayId", Name, display_id, &kDisplayIds),
    CAPS("magReaderId", Name, mag_reader_id, &kMagReaders),
    CAPS("supportedReports", BitNames, supported_reports, &kReports),
    CAPS("coordinateModes", BitNames, coordinate_modes, &kCoordinateModes),
    CAPS("brightnessLevels", Integer, brightness_levels, nullptr),
    CAPS("contrastLevels", Integer, contrast_levels, nullptr),
    CAPS("colorDepth", Integer, color_depth, nullptr),
    CAPS("displayWidth", Integer, display_width, nullptr),
    CAPS("displayHeight", Integer, display_height, nullptr),
    CAPS("digitizerWidth", Integer, digitizer_width, nullptr),
    CAPS("digitizerHeight", Integer, digitizer_height, nullptr),
    CAPS("coordinateXMin", Integer, coordinate_xmin, nullptr),
    CAPS("coordinateXMax", Integer, coordinate_xmax, nullptr),
    CAPS("coordinateYMin", Integer, coordinate_ymin, nullptr),
    CAPS("coordinateYMax", Integer, coordinate_ymax, nullptr),
    CAPS("calibrationXMin", Integer, calibration_x_min, nullptr),
    CAPS("calibrationXMax", Integer, calibration_x_max, nullptr),
    CAPS("calibrationYMin", Integer, calibration_y_min, nullptr),
    CAPS("calibrationYMax", Integer, calibration_y_max, nullptr),
    CAPS("reserved4", Unsigned, reserved_4, nullptr),
    CAPS("reserved5", Unsigned, reserved_5, nullptr),
    CAPS("reserved6", Integer, reserved_6, nullptr),
    CAPS("reserved7", Integer, reserved_7, nullptr),
    CAPS("supportsScreensResources", Boolean, supports_screens_resources, nullptr),
    CAPS("reserved9", Integer, reserved_9, nullptr),
    CAPS("reserved10", Unsigned, reserved_10, nullptr),
    CAPS("reserved11", Unsigned, reserved_11, nullptr),
    CAPS("reserved12", Unsigned, reserved_12, nullptr),
    CAPS("reserved13", Unsigned, reserved_13, nullptr),
    CAPS("reserved14", Unsigned, reserved_14, nullptr),
};
#undef CAPS

#define INFO(property, member) TOVARINE_FIELD(property, Integer, tovarine_hid_feature_display_info, member, nullptr)
const FieldSpec kDisplayInfo[] = {
    INFO("width", width),
    INFO("height", height),
    INFO("colorDepth", color_depth),
    INFO("textWidth", text_width),
    INFO("textHeight", text_height),
    INFO("regionCount", region_count),
    INFO("maxCaptionLength", max_caption_length),
};
#undef INFO

#define VERSION(property, member) TOVARINE_FIELD(property, Bcd, tovarine_hid_feature_version, member, nullptr)
const FieldSpec kVersion[] = {
    VERSION("firmwareMajor", firmware_version[0]),
    VERSION("firmwareMinor", firmware_version[1]),
    VERSION("firmwareRelease", firmware_version[2]),
    VERSION("kernelMajor", kernel_version[0]),
    VERSION("kernelMinor", kernel_version[1]),
    VERSION("kernelRelease", kernel_version[2]),
    VERSION("asicSignature", asic_signature),
};
#undef VERSION

#define RANGE(property, member) \
    TOVARINE_FIELD(property, Integer, tovarine_hid_feature_coordinate_range, member, nullptr)
const FieldSpec kCoordinateRange[] = {
    RANGE("xMin", x_min),
    RANGE("xMax", x_max),
    RANGE("yMin", y_min),
    RANGE("yMax", y_max),
};
#undef RANGE

#define MODES(property, kind, member, names) \
    TOVARINE_FIELD(property, kind, tovarine_hid_feature_operating_modes, member, names)
const FieldSpec kOperatingModes[] = {
    MODES("supportedModes", FirstBit, supported_modes, &kSupportedModes),
    MODES("reserved", Integer, reserved, nullptr),
    MODES("acquisitionMode", Name, acquisition_mode, &kAcquisitionModes),
    MODES("penMode", Name, pen_mode, &kContactModes),
    MODES("touchMode", Name, touch_mode, &kContactModes),
};
#undef MODES

#define STATUS(property, kind, member) \
    TOVARINE_FIELD(property, kind, tovarine_hid_feature_device_status, member, nullptr)
// The interlock's busy flags are the library's business and stay out.
const FieldSpec kDeviceStatus[] = {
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

const FieldSpec kCalibrationState[] = {
    TOVARINE_FIELD("calibrationMode", Boolean, tovarine_hid_feature_calibrate, calibration_mode, nullptr),
    TOVARINE_FIELD("point", Name, tovarine_hid_feature_calibrate, point, &kCalibrationPoints),
};

// The methods that return one value rather than an object.
const FieldSpec kSerialNumber =
    TOVARINE_FIELD("serialNumber", Text, tovarine_hid_feature_serial_number, serial_number, nullptr);
const FieldSpec kContactCountMaximum = TOVARINE_FIELD(
    "contactCountMax", Integer, tovarine_hid_feature_contact_count_maximum, contact_count_max, nullptr);
const FieldSpec kPowerState =
    TOVARINE_FIELD("powerState", Name, tovarine_hid_feature_power_state, power_state, &kPowerStates);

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

template <typename Record, Record (*Read)(tovarine_device*), const FieldSpec& Field>
void GetValue(const Nan::FunctionCallbackInfo<v8::Value>& info) {
    Record record;
    if (Fetch(info, Read, &record)) info.GetReturnValue().Set(ConvertField(&record, Field));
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
