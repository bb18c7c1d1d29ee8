// Device: the identity and status methods. Each reads one report afresh,
// fails with the library's text when the read failed (a record whose
// report_id is 0) and otherwise converts the record by its table below.
#include <array>
#include <cstdio>
#include <cstring>

#include "convert_parameters.h"
#include "device.h"
#include "device_methods.h"
#include "tovarine/reports.h"

namespace tovarine_js {

namespace {

// This table and those below turn a value from the pad into its name, the reverse of the way the
// command methods use theirs. The strings are what JavaScript receives, so renaming one changes
// the interface.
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
    {"HID", TOVARINE_SUPPORTED_REPORT_HID},           {"MOUSE", TOVARINE_SUPPORTED_REPORT_MOUSE},
    {"PEN", TOVARINE_SUPPORTED_REPORT_PEN},           {"TOUCH", TOVARINE_SUPPORTED_REPORT_TOUCH},
    {"KEYBOARD", TOVARINE_SUPPORTED_REPORT_KEYBOARD},
};
// A bit set like kReports, not a list of alternatives: kCapabilities reads it as BitNames, so
// several names can hold at once.
const NamedValue kCoordinateModes[] = {
    {"STREAMING", TOVARINE_COORDINATE_MODE_STREAMING},
    {"BUFFERING", TOVARINE_COORDINATE_MODE_BUFFERING},
    {"COMPRESSION", TOVARINE_COORDINATE_MODE_COMPRESSION},
    {"THROTTLING", TOVARINE_COORDINATE_MODE_THROTTLING},
};
// Which supported_modes bits mean which mode is not settled; only these two
// are named, and only the lowest set one is reported.
const NamedValue kSupportedModes[] = {{"PEN", 0x01}, {"AUTOTOUCH", 0x02}};
// The acquisition mode is one value out of these, read with the Name kind, unlike the supported
// modes above, whose bits can be combined.
const NamedValue kAcquisitionModes[] = {
    {"TOUCH", TOVARINE_ACQUISITION_TOUCH},
    {"PEN", TOVARINE_ACQUISITION_PEN},
    {"AUTOTOUCH", TOVARINE_ACQUISITION_AUTOTOUCH},
    {"COMMAND", TOVARINE_ACQUISITION_COMMAND},
};
// Shared by penMode and touchMode, so a row added or renamed here changes both.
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

// Fixes the record type, so that a row states just the property, the kind of conversion and the
// member.
#define CAPS(property, kind, member) TOVARINE_JS_FIELD(tovarine_hid_capabilities, property, kind, member)
// Each row ties one JavaScript property to one member, and the kind decides how it is shown: Name
// looks for a single value in the attached table, BitNames for each bit. With STREAMING and
// THROTTLING both set in coordinate_modes, both names are reported. Reserved members are passed on
// as plain numbers.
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

// The kind is Bcd for each row: in binary-coded decimal the byte 0x12 reads as 12, where a plain
// integer would show 18. The member may carry an index, which lets the three elements of one
// version array become three properties.
#define VERSION(property, member) TOVARINE_JS_FIELD(tovarine_hid_feature_version, property, Bcd, member)
const Field kVersion[] = {
    VERSION("firmwareMajor", firmware_version[0]),   VERSION("firmwareMinor", firmware_version[1]),
    VERSION("firmwareRelease", firmware_version[2]), VERSION("kernelMajor", kernel_version[0]),
    VERSION("kernelMinor", kernel_version[1]),       VERSION("kernelRelease", kernel_version[2]),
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
// FirstBit gives one name even when several bits are set: with supported_modes at 0x03, PEN is
// reported because 0x01 is the lower bit.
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
// A single Field and not an array, because GetValue hands one row to ConvertField and returns the
// bare result.
const Field kContactCountMaximum =
    TOVARINE_JS_FIELD(tovarine_hid_feature_contact_count_maximum, "contactCountMax", Integer, contact_count_max);
const Field kPowerState =
    TOVARINE_JS_FIELD(tovarine_hid_feature_power_state, "powerState", Name, power_state).named(kPowerStates);

// Turns a reader and a table into a function of the signature PadMethod takes, so the getters
// below need no body of their own. Table is a reference to the array itself, not a pointer, so its
// length is still known where ConvertRecord is called.
template <typename Record, Record (*Read)(tovarine_device*), const auto& Table>
PadCallPtr GetObject(const Arguments&, Device*) {
    // The lambda is handed a record that was read successfully; a failed read ends in ReadRecord.
    // Nothing has to be captured, because the table is a template argument.
    return ReadRecord<Record, Read>([](const Record& record) { return ConvertRecord(&record, Table); });
}

template <typename Record, Record (*Read)(tovarine_device*), const Field& Row>
PadCallPtr GetValue(const Arguments&, Device*) {
    return ReadRecord<Record, Read>([](const Record& record) { return ConvertField(&record, Row); });
}

using UuidBytes = std::array<uint8_t, TOVARINE_DEVICE_UUID_SIZE>;

// The UUID read afresh from the pad (not the copy taken at open), shown by `show`.
PadCallPtr ReadUuid(v8::Local<v8::Value> (*show)(const UuidBytes&)) {
    // The work is in two steps: the first function talks to the pad and touches no JavaScript
    // value, then `show` builds the result from the bytes kept in the call. Only the first may run
    // off the JavaScript thread.
    return MakeCall<UuidBytes>(
        [](tovarine_device* device, UuidBytes& bytes) {
            uint8_t* uuid = tovarine_get_device_uuid(device);
            // Null means that the read failed: there is nothing to free, and false makes the call
            // fail.
            if (uuid == nullptr) return false;
            // Copied before the library's buffer is given back, because `show` needs the bytes
            // after this function has returned.
            std::memcpy(bytes.data(), uuid, bytes.size());
            tovarine_free_device_uuid(uuid);
            return true;
        },
        show);
}

v8::Local<v8::Value> UuidArray(const UuidBytes& u) { return ByteArray(u.data(), TOVARINE_DEVICE_UUID_SIZE); }

v8::Local<v8::Value> UuidText(const UuidBytes& u) {
    // 32 hex digits, 4 hyphens and the closing zero byte make 37.
    char text[37];
    // The bytes are printed in the order they are stored, in groups of 4, 2, 2, 2 and 6. The
    // two-digit width keeps leading zeros, so 0x0a becomes 0a and the text has 36 characters for
    // any UUID. The array must hold at least 16 bytes.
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
// The three arguments must belong together: the compiler checks that the reader returns the record
// named first, and the table's rows must be taken from that same record.
const PadMethod methods::getCapabilities{GetObject<Caps, tovarine_get_capabilities, kCapabilities>};
const PadMethod methods::getDisplayInfo{GetObject<Info, tovarine_get_display_info, kDisplayInfo>};
const PadMethod methods::getCoordinateRange{GetObject<Range, tovarine_get_coordinate_range, kCoordinateRange>};
const PadMethod methods::getVersionInfo{GetObject<Version, tovarine_get_version, kVersion>};
// Goes through GetValue, so the caller gets the text itself, the form setSerialNumber takes.
const PadMethod methods::getSerialNumber{GetValue<Serial, tovarine_get_serial_number, kSerialNumber>};
const PadMethod methods::getPowerState{GetValue<Power, tovarine_get_power_state, kPowerState>};
const PadMethod methods::getOperatingModes{GetObject<Modes, tovarine_get_operating_modes, kOperatingModes>};
const PadMethod methods::getDeviceStatus{GetObject<Status, tovarine_get_device_status, kDeviceStatus>};
const PadMethod methods::getCalibrationState{GetObject<Calibrate, tovarine_get_calibrate_state, kCalibrationState>};
const PadMethod methods::getContactCountMaximum{
    GetValue<Contacts, tovarine_get_contact_count_maximum, kContactCountMaximum>};

}  // namespace tovarine_js
