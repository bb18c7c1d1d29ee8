// Settings records <-> JavaScript, driven by one table per record (rows as
// record_fields.h describes them).
#include "convert_parameters.h"

#include <cstring>
#include <string>

#include "js_object.h"
#include "marshal.h"

namespace tovarine_js {

namespace {

// Argument 1 as an object, or the setter's message thrown.
bool ObjectArgument(const Arguments& info, const char* message, v8::Local<v8::Object>* object) {
    // Arrays and functions count as objects too and pass this test; it is the later look at each
    // property that turns them down. Refuse throws the message and yields false, so a caller only
    // has to pass the false on.
    if (info.Length() == 0 || !info[0]->IsObject()) return Refuse(message);
    *object = info[0].As<v8::Object>();
    return true;
}

// The path of every setter whose record is described by a table: check the argument, clear the
// record, then let ReadFields fill it row by row. The record's contents count only when this
// returns true; after a false they may be cleared or partly filled.
template <typename Record>
bool FieldsFromArgument(const Arguments& info, const char* objectMessage, FieldTable fields, Record* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, objectMessage, &object)) return false;
    std::memset(record, 0, sizeof *record);
    return ReadFields(object, fields, record);
}

// The output and peripheral setters read every property before they check
// any, so a property whose read throws is reported first.
template <size_t N>
bool GetAll(v8::Local<v8::Object> object, const char* const (&names)[N], v8::Local<v8::Value> (&values)[N]) {
    // An absent property is no failure here: reading it gives undefined, which is stored like any
    // other value and left to the type check that follows. Only a read that yields no value at
    // all, such as a getter that throws, ends the loop.
    for (size_t i = 0; i < N; ++i) {
        if (!Nan::Get(object, Key(names[i])).ToLocal(&values[i]))
            return Refuse((std::string("Index ") + names[i] + " must be set.").c_str());
    }
    return true;
}

// The save and load requests: any number, true when non-zero (NaN is zero).
bool TakeRequest(v8::Local<v8::Value> value, const char* name, uint8_t* out) {
    // A request of 2 or 0.5 is stored as 1, while 0 and NaN are stored as 0, so the record holds
    // nothing but 0 or 1. The getters show these members as integers, and such a number is
    // accepted here again. Conversion to a boolean cannot fail, which is why its result is taken
    // without a check.
    if (!value->IsNumber()) return Refuse((std::string("Index ") + name + " must be a boolean.").c_str());
    *out = Nan::To<bool>(value).FromJust() ? 1 : 0;
    return true;
}

// ---- tables ---------------------------------------------------------------

using DisplaySettings = tovarine_hid_feature_display_settings;
using DeviceConfigure = tovarine_hid_feature_device_configure;
using FrequencyAmplitude = tovarine_hid_feature_frequency_amplitude;
using GeneralParameters = tovarine_hid_feature_general_parameters;
using RegisterSet = tovarine_hid_feature_register_set;
using PenParameters = tovarine_hid_feature_pen_parameters;
using TouchParameters = tovarine_hid_feature_touch_parameters;
using OutputParameters = tovarine_hid_feature_output_parameters;
using PeripheralConfiguration = tovarine_hid_feature_peripheral_configuration;
using CalibrationData = tovarine_hid_feature_calibration_data;

// Used in both directions: ToValue shows a record through these rows and FromArgument fills one
// from them. Adding or renaming a row therefore changes the object that callers receive as well as
// the one the setter reads.
const Field kDisplaySettings[] = {
    TOVARINE_JS_FIELD(DisplaySettings, "brightness", Integer, brightness),
    TOVARINE_JS_FIELD(DisplaySettings, "contrast", Integer, contrast),
    TOVARINE_JS_FIELD(DisplaySettings, "red", Integer, red),
    TOVARINE_JS_FIELD(DisplaySettings, "green", Integer, green),
    TOVARINE_JS_FIELD(DisplaySettings, "blue", Integer, blue),
    TOVARINE_JS_FIELD(DisplaySettings, "setCommand", Integer, set_command),
};

// The mode is shown as true or false but taken as a number, so the object from the getter and the
// one for the setter differ in the type of deviceMode.
const Field kDeviceConfigure[] = {
    TOVARINE_JS_FIELD(DeviceConfigure, "deviceMode", Boolean, device_mode).takes(Taken::Int),
    TOVARINE_JS_FIELD(DeviceConfigure, "deviceId", Integer, device_id),
};

// The touch amplitude has two property names: it is shown as touchAmplitude but the setter reads
// it from touchAmplitudeValue. An object from the getter needs its value copied to that second
// name before it goes back.
const Field kFrequencyAmplitude[] = {
    TOVARINE_JS_FIELD(FrequencyAmplitude, "frequency", Integer, frequency),
    TOVARINE_JS_FIELD(FrequencyAmplitude, "penAmplitude", Integer, pen_amplitude),
    TOVARINE_JS_FIELD(FrequencyAmplitude, "touchAmplitude", Integer, touch_amplitude).readFrom("touchAmplitudeValue"),
};

// The four enables are booleans both ways, yet keep the numeric message.
const Field kGeneralParameters[] = {
    TOVARINE_JS_FIELD(GeneralParameters, "xyOutputEnable", Boolean, xy_output_enable).says(kMustBeNumeric),
    TOVARINE_JS_FIELD(GeneralParameters, "adcOutputEnable", Boolean, adc_output_enable).says(kMustBeNumeric),
    TOVARINE_JS_FIELD(GeneralParameters, "mapCoordinates", Boolean, map_coordinates).says(kMustBeNumeric),
    TOVARINE_JS_FIELD(GeneralParameters, "channelLockEnable", Boolean, channel_lock_enable).says(kMustBeNumeric),
    TOVARINE_JS_FIELD(GeneralParameters, "channelLockNumber", Integer, channel_lock_number),
    TOVARINE_JS_FIELD(GeneralParameters, "reserved", Integer, reserved),
    TOVARINE_JS_FIELD(GeneralParameters, "cornerLowerLeft", Integer, corner_lower_left),
    TOVARINE_JS_FIELD(GeneralParameters, "cornerUpperLeft", Integer, corner_upper_left),
    TOVARINE_JS_FIELD(GeneralParameters, "cornerLowerRight", Integer, corner_lower_right),
    TOVARINE_JS_FIELD(GeneralParameters, "cornerUpperRight", Integer, corner_upper_right),
    TOVARINE_JS_FIELD(GeneralParameters, "samples", Integer, samples),
    TOVARINE_JS_FIELD(GeneralParameters, "filterFrequency", Integer, filter_fequency),
};

// Only a setter uses this table. What is read back from registers arrives in a different record,
// tovarine_hid_feature_register_get, which ToValue shows as bytes without any table.
const Field kRegisterSet[] = {
    TOVARINE_JS_FIELD(RegisterSet, "registerId", Integer, register_id),
    TOVARINE_JS_FIELD(RegisterSet, "registerValue", Integer, register_value),
};

// Shown as booleans, the pen's flags other than the offset correction are
// taken as numbers.
const Field kPenParameters[] = {
    TOVARINE_JS_FIELD(PenParameters, "proximity", Integer, proximity),
    TOVARINE_JS_FIELD(PenParameters, "autoPenThreshold", Integer, auto_pen_threshold),
    TOVARINE_JS_FIELD(PenParameters, "autoTouchThreshold", Integer, auto_touch_threshold),
    TOVARINE_JS_FIELD(PenParameters, "adcAverage", Integer, adc_average),
    TOVARINE_JS_FIELD(PenParameters, "coordinateAverage", Integer, coordinate_average),
    TOVARINE_JS_FIELD(PenParameters, "offsetInterval", Integer, offset_interval),
    TOVARINE_JS_FIELD(PenParameters, "debouncePreDown", Integer, debounce_pre_down),
    TOVARINE_JS_FIELD(PenParameters, "debouncePostDown", Integer, debounce_post_down),
    TOVARINE_JS_FIELD(PenParameters, "debouncePreUp", Integer, debounce_pre_up),
    TOVARINE_JS_FIELD(PenParameters, "debouncePostUp", Integer, debounce_post_up),
    TOVARINE_JS_FIELD(PenParameters, "errorCorrectionEnable", Boolean, error_correction_enable).takes(Taken::Int),
    TOVARINE_JS_FIELD(PenParameters, "reserved1", Integer, reserved_1),
    TOVARINE_JS_FIELD(PenParameters, "offsetCorrectionEnable", Boolean, offset_correction_enable)
        .says(" must be set and be a boolean."),
    TOVARINE_JS_FIELD(PenParameters, "reserved2", Integer, reserved_2),
    TOVARINE_JS_FIELD(PenParameters, "tipInverted", Boolean, tip_inverted).takes(Taken::Int),
    TOVARINE_JS_FIELD(PenParameters, "reserved3", Boolean, reserved_3).takes(Taken::Int),
    TOVARINE_JS_FIELD(PenParameters, "interruptRate", Integer, interrupt_rate),
};

// Unlike its namesake in the pen table, errorCorrectionEnable has no takes() here, so it is not
// switched to a number on the way in. Rows with equal property names in the two tables are
// independent of each other.
const Field kTouchParameters[] = {
    TOVARINE_JS_FIELD(TouchParameters, "adcAverage", Integer, adc_average),
    TOVARINE_JS_FIELD(TouchParameters, "coordinateAverage", Integer, coordinate_average),
    TOVARINE_JS_FIELD(TouchParameters, "slopeDown", Integer, slope_down),
    TOVARINE_JS_FIELD(TouchParameters, "slopeLiftoff", Integer, slope_liftoff),
    TOVARINE_JS_FIELD(TouchParameters, "slopeMinimum", Integer, slope_minimum),
    TOVARINE_JS_FIELD(TouchParameters, "pressureSingle", Integer, pressure_single),
    TOVARINE_JS_FIELD(TouchParameters, "pressureMultiple", Integer, pressure_multiple),
    TOVARINE_JS_FIELD(TouchParameters, "gain", Integer, gain),
    TOVARINE_JS_FIELD(TouchParameters, "errorCorrectionEnable", Boolean, error_correction_enable),
    TOVARINE_JS_FIELD(TouchParameters, "reserved", Integer, reserved),
    TOVARINE_JS_FIELD(TouchParameters, "scaleX", Integer, scale_x),
    TOVARINE_JS_FIELD(TouchParameters, "offsetX", Integer, offset_x),
    TOVARINE_JS_FIELD(TouchParameters, "scaleY", Integer, scale_y),
    TOVARINE_JS_FIELD(TouchParameters, "offsetY", Integer, offset_y),
};

// The property strings are what JavaScript sees, and the last argument is the record's own member.
// Here they differ in case, as in rotationSinScaled and RotationSINScaled, so neither can be
// derived from the other. The multipliers and offsets are Long rows, while the scales and the
// rotation values are Integer rows.
const Field kCalibrationData[] = {
    TOVARINE_JS_FIELD(CalibrationData, "calibrationType", Integer, CalibrationType),
    TOVARINE_JS_FIELD(CalibrationData, "isCalibrated", Boolean, isCalibrated),
    TOVARINE_JS_FIELD(CalibrationData, "rotationScale", Integer, RotationScale),
    TOVARINE_JS_FIELD(CalibrationData, "localMultiplierScale", Integer, LocalMultiplierScale),
    TOVARINE_JS_FIELD(CalibrationData, "hostMultiplierScale", Integer, HostMultiplierScale),
    TOVARINE_JS_FIELD(CalibrationData, "rotationSinScaled", Integer, RotationSINScaled),
    TOVARINE_JS_FIELD(CalibrationData, "rotationCosScaled", Integer, RotationCOSScaled),
    TOVARINE_JS_FIELD(CalibrationData, "localWidthCalibrated", Integer, LocalWidthCalibrated),
    TOVARINE_JS_FIELD(CalibrationData, "localHeightCalibrated", Integer, LocalHeightCalibrated),
    TOVARINE_JS_FIELD(CalibrationData, "localXMultiplierScaled", Long, LocalXMultiplierScaled),
    TOVARINE_JS_FIELD(CalibrationData, "localXOffset", Long, LocalXOffset),
    TOVARINE_JS_FIELD(CalibrationData, "localYMultiplierScaled", Long, LocalYMultiplierScaled),
    TOVARINE_JS_FIELD(CalibrationData, "localYOffset", Long, LocalYOffset),
    TOVARINE_JS_FIELD(CalibrationData, "hostXMultiplierScaled", Long, HostXMultiplierScaled),
    TOVARINE_JS_FIELD(CalibrationData, "hostXOffset", Long, HostXOffset),
    TOVARINE_JS_FIELD(CalibrationData, "hostYMultiplierScaled", Long, HostYMultiplierScaled),
    TOVARINE_JS_FIELD(CalibrationData, "hostYOffset", Long, HostYOffset),
};

// The getter turns the stored value into a name through this list and the setter turns the name
// back, so a mode shown by one is accepted by the other. The setter's error message spells the
// names out by hand and has to be extended together with the list.
const NamedValue kOutputModes[] = {
    {"REAL_TIME", TOVARINE_OUTPUT_MODE_REAL_TIME},
    {"TRANSMIT_ON_CONFIRM", TOVARINE_OUTPUT_MODE_TRANSMIT_ON_CONFIRM},
    {"TRANSMIT_ON_HOST_COMMAND", TOVARINE_OUTPUT_MODE_TRANSMIT_ON_HOST_COMMAND},
};

// Shared by getter and setter in the same way as the modes, and also repeated by hand in the
// setter's message.
const NamedValue kCompressions[] = {
    {"UNCOMPRESSED_LORES", TOVARINE_OUTPUT_UNCOMPRESSED_LORES},
    {"COMPRESSED_LORES", TOVARINE_OUTPUT_COMPRESSED_LORES},
    {"UNCOMPRESSED_HIRES", TOVARINE_OUTPUT_UNCOMPRESSED_HIRES},
    {"COMPRESSED_HIRES", TOVARINE_OUTPUT_COMPRESSED_HIRES},
};

// Getter rows only: the output and peripheral setters have rules of their own.
// The mode and the compression show by name.
const Field kOutputParameters[] = {
    TOVARINE_JS_FIELD(OutputParameters, "outputReport", Integer, output_report),
    TOVARINE_JS_FIELD(OutputParameters, "outputMode", Name, real_time).named(kOutputModes),
    TOVARINE_JS_FIELD(OutputParameters, "compression", Name, compression).named(kCompressions),
    TOVARINE_JS_FIELD(OutputParameters, "packetsPerSecond", Integer, packets_per_second),
    TOVARINE_JS_FIELD(OutputParameters, "saveAsDefault", Integer, save_as_default),
    TOVARINE_JS_FIELD(OutputParameters, "loadFactorySettings", Integer, load_factory_settings),
};

// Only ToValue reads these rows. The setter keeps its own array of property names, so a new
// property has to be added in both places.
const Field kPeripheralConfiguration[] = {
    TOVARINE_JS_FIELD(PeripheralConfiguration, "magCardOutput", Integer, mag_card_output),
    TOVARINE_JS_FIELD(PeripheralConfiguration, "saveAsDefault", Integer, save_as_default),
    TOVARINE_JS_FIELD(PeripheralConfiguration, "loadFactorySettings", Integer, load_factory_settings),
};

}  // namespace

// A value that could not be read and one that matches no name end in the same message. The ||
// reaches Refuse only after a failure, and since Refuse yields false the whole expression is false
// once the message is thrown. For "REAL_TIME" with the output modes, `out` receives
// TOVARINE_OUTPUT_MODE_REAL_TIME and nothing is thrown.
bool ValueOfName(Nan::MaybeLocal<v8::Value> value, NamedValues names, const char* message, int32_t* out) {
    v8::Local<v8::Value> local;
    return (value.ToLocal(&local) && ValueOfString(local, names, out)) || Refuse(message);
}

// ---- getters --------------------------------------------------------------

v8::Local<v8::Value> ToValue(const DisplaySettings& record) { return ConvertRecord(&record, kDisplaySettings); }
// The record's type selects the overload and with it the table, so a new record type needs its own
// ToValue next to its table.
v8::Local<v8::Value> ToValue(const DeviceConfigure& record) { return ConvertRecord(&record, kDeviceConfigure); }
v8::Local<v8::Value> ToValue(const FrequencyAmplitude& record) { return ConvertRecord(&record, kFrequencyAmplitude); }
v8::Local<v8::Value> ToValue(const GeneralParameters& record) { return ConvertRecord(&record, kGeneralParameters); }
// The register data has no named members to list, so it is shown as an array of its full fixed
// size, whatever the bytes hold.
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_register_get& record) {
    return ByteArray(record.register_info, TOVARINE_REGISTER_INFO_SIZE);
}
v8::Local<v8::Value> ToValue(const PenParameters& record) { return ConvertRecord(&record, kPenParameters); }
v8::Local<v8::Value> ToValue(const TouchParameters& record) { return ConvertRecord(&record, kTouchParameters); }
// Shown as an array of the same size that the matching setter passes to MarshalUint8Array, so the
// two directions use one shape.
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_error_correction_table& record) {
    return ByteArray(record.data, TOVARINE_ERROR_CORRECTION_DATA_SIZE);
}
// The mode and compression come out as the strings the setter expects, not as their numbers.
v8::Local<v8::Value> ToValue(const OutputParameters& record) { return ConvertRecord(&record, kOutputParameters); }
v8::Local<v8::Value> ToValue(const PeripheralConfiguration& record) {
    return ConvertRecord(&record, kPeripheralConfiguration);
}
// Both directions share this table, so the calibration object has the same property names when
// read and when set.
v8::Local<v8::Value> ToValue(const CalibrationData& record) { return ConvertRecord(&record, kCalibrationData); }

// ---- setters --------------------------------------------------------------

bool FromArgument(const Arguments& info, DisplaySettings* record) {
    // On false the message has already been thrown, so the caller must return to JavaScript
    // without using the record.
    return FieldsFromArgument(info, "Argument 1 must be an object containing display settings.", kDisplaySettings,
                              record);
}

bool FromArgument(const Arguments& info, DeviceConfigure* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing device configuration settings.",
                              kDeviceConfigure, record);
}

bool FromArgument(const Arguments& info, FrequencyAmplitude* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing frequency amplitude settings.",
                              kFrequencyAmplitude, record);
}

// The message is the one the general-parameter setter has always thrown.
bool FromArgument(const Arguments& info, GeneralParameters* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing a firmware page.", kGeneralParameters,
                              record);
}

// Both rows are plain integers, so the register's id and its value are read under the same rules.
bool FromArgument(const Arguments& info, RegisterSet* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing asic register properties.", kRegisterSet,
                              record);
}

// Within this one object the flags differ: offsetCorrectionEnable has to be a boolean, while
// errorCorrectionEnable, tipInverted and reserved3 are taken as numbers.
bool FromArgument(const Arguments& info, PenParameters* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing pen parameters.", kPenParameters, record);
}

bool FromArgument(const Arguments& info, TouchParameters* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing touch parameters.", kTouchParameters,
                              record);
}

bool FromArgument(const Arguments& info, CalibrationData* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing calibration data.", kCalibrationData,
                              record);
}

bool FromArgument(const Arguments& info, tovarine_hid_feature_error_correction_table* record) {
    // This accepts true JavaScript arrays only: a Uint8Array or a Buffer is an object but not an
    // array, and is refused here. The two messages differ slightly, which tells a wrong argument
    // type from a failure while the elements are converted.
    if (info.Length() == 0 || !info[0]->IsArray())
        return Refuse("Argument 1 must be an array containing 2048 numeric elements.");
    std::memset(record, 0, sizeof *record);
    // The size comes from the constant but both messages state 2048 as text, so they do not follow
    // if the constant changes.
    return MarshalUint8Array(info[0], record->data, TOVARINE_ERROR_CORRECTION_DATA_SIZE,
                             "Argument 1 must be an array of 2048 numeric elements.");
}

// Works in two passes: all six properties are read first, then checked in the order of the names.
// With a bad outputMode and a packetsPerSecond getter that throws, the caller hears about
// packetsPerSecond, because the checks have not begun.
bool FromArgument(const Arguments& info, OutputParameters* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, "Argument 1 must be an object containing output configuration parameters.", &object))
        return false;
    // The positions tie the name, the value and the record's member together: values[3] below is
    // packetsPerSecond because its name stands fourth. Reordering this list means changing the
    // indexes as well.
    const char* const names[] = {"outputReport",     "outputMode",    "compression",
                                 "packetsPerSecond", "saveAsDefault", "loadFactorySettings"};
    // GetAll deduces one size from both arrays, so a name added without a matching slot here does
    // not compile.
    v8::Local<v8::Value> values[6];
    if (!GetAll(object, names, values)) return false;
    // Cleared only after the reads succeeded, so a property that cannot be read leaves the
    // caller's record untouched. From here on, a failed check can leave it partly filled.
    std::memset(record, 0, sizeof *record);
    if (!MarshalLong(values[0], "Index outputReport must be a number.", &record->output_report)) return false;
    // ValueOfName writes through an int32_t pointer straight into the member, so real_time and
    // compression have to stay of that type.
    if (!ValueOfName(values[1], kOutputModes,
                     "Index outputMode must be a string: REAL_TIME, TRANSMIT_ON_CONFIRM, TRANSMIT_ON_HOST_COMMAND.",
                     &record->real_time))
        return false;
    if (!ValueOfName(values[2], kCompressions,
                     "Index compression must be a string: UNCOMPRESSED_LORES, COMPRESSED_LORES, UNCOMPRESSED_HIRES, "
                     "COMPRESSED_HIRES.",
                     &record->compression))
        return false;
    // The member has 16 bits and MarshalInt fills 32, hence the detour through a local. The cast
    // keeps the low 16 bits: 200 is stored as 200, while 70000 would be stored as 70000 - 65536 =
    // 4464.
    int32_t packets = 0;
    if (!MarshalInt(values[3], "Index packetsPerSecond must be a number.", &packets)) return false;
    record->packets_per_second = static_cast<uint16_t>(packets);
    // The && stops at the first request that is refused, so a second message is never thrown on
    // top of the first.
    return TakeRequest(values[4], names[4], &record->save_as_default) &&
           TakeRequest(values[5], names[5], &record->load_factory_settings);
}

// Follows the same two passes as the output parameters: read all three properties, then check them
// in order.
bool FromArgument(const Arguments& info, PeripheralConfiguration* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, "Argument 1 must be an object containing peripheral configuration parameters.", &object))
        return false;
    const char* const names[] = {"magCardOutput", "saveAsDefault", "loadFactorySettings"};
    v8::Local<v8::Value> values[3];
    // Nothing is written to the record before this has succeeded, and a missing property passes as
    // undefined until its own check below.
    if (!GetAll(object, names, values)) return false;
    std::memset(record, 0, sizeof *record);
    // The member is unsigned while MarshalInt delivers a signed number, so it is converted
    // afterwards. Values from 0 up are unchanged, and a negative one wraps, -1 becoming
    // 4294967295.
    int32_t output = 0;
    if (!MarshalInt(values[0], "Index magCardOutput must be a number.", &output)) return false;
    record->mag_card_output = static_cast<uint32_t>(output);
    // The names are passed along only for the message, so each index has to match that of its
    // value.
    return TakeRequest(values[1], names[1], &record->save_as_default) &&
           TakeRequest(values[2], names[2], &record->load_factory_settings);
}

}  // namespace tovarine_js
