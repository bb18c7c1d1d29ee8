// Device: the identity and status methods. Each reads one report afresh,
// fails with the library's text when the read failed (a record whose
// report_id is 0) and otherwise converts the record by its table below.
#include <array>
#include <cstdio>
#include <cstring>

#include "convert_identity.h"
#include "device.h"
#include "device_methods.h"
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

template <typename Record, Record (*Read)(tovarine_device*), const auto& Table>
PadCallPtr GetObject(const Arguments&, Device*) {
    return ReadRecord<Record, Read>([](const Record& record) { return ConvertRecord(&record, Table); });
}

template <typename Record, Record (*Read)(tovarine_device*), const FieldSpec& Field>
PadCallPtr GetValue(const Arguments&, Device*) {
    return ReadRecord<Record, Read>([](const Record& record) { return ConvertField(&record, Field); });
}

using UuidBytes = std::array<uint8_t, TOVARINE_DEVICE_UUID_SIZE>;

// The UUID read afresh from the pad (not the copy taken at open), shown by `show`.
PadCallPtr ReadUuid(v8::Local<v8::Value> (*show)(const UuidBytes&)) {
    return MakeCall<UuidBytes>(
        [](tovarine_device* device, UuidBytes& bytes) {
            uint8_t* uuid = tovarine_get_device_uuid(device);
            if (uuid == nullptr) return false;
            std::memcpy(bytes.data(), uuid, bytes.size());
            tovarine_free_device_uuid(uuid);
            return true;
        },
        show);
}

v8::Local<v8::Value> UuidArray(const UuidBytes& u) { return ByteArray(u.data(), TOVARINE_DEVICE_UUID_SIZE); }

v8::Local<v8::Value> UuidText(const UuidBytes& u) {
    char text[37];
    snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
             u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return Nan::New(text).ToLocalChecked();
}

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

}  // namespace

const PadMethod methods::getUuid{[](const Arguments&, Device*) { return ReadUuid(UuidArray); }};
const PadMethod methods::getUuidString{[](const Arguments&, Device*) { return ReadUuid(UuidText); }};
const PadMethod methods::getCapabilities{GetObject<Caps, tovarine_get_capabilities, kCapabilities>};
const PadMethod methods::getDisplayInfo{GetObject<Info, tovarine_get_display_info, kDisplayInfo>};
const PadMethod methods::getCoordinateRange{GetObject<Range, tovarine_get_coordinate_range, kCoordinateRange>};
const PadMethod methods::getVersionInfo{GetObject<Version, tovarine_get_version, kVersion>};
const PadMethod methods::getSerialNumber{GetValue<Serial, tovarine_get_serial_number, kSerialNumber>};
const PadMethod methods::getPowerState{GetValue<Power, tovarine_get_power_state, kPowerState>};
const PadMethod methods::getOperatingModes{GetObject<Modes, tovarine_get_operating_modes, kOperatingModes>};
const PadMethod methods::getDeviceStatus{GetObject<Status, tovarine_get_device_status, kDeviceStatus>};
const PadMethod methods::getCalibrationState{
    GetObject<Calibrate, tovarine_get_calibrate_state, kCalibrationState>};
const PadMethod methods::getContactCountMaximum{
    GetValue<Contacts, tovarine_get_contact_count_maximum, kContactCountMaximum>};

}  // namespace tovarine_js
