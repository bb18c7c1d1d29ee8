// Settings records <-> JavaScript, driven by one table per record.
//
// A row names the property, where its member lives and how wide it is (taken
// from the member's own type, so a row cannot disagree with the header), how
// the getter shows it and how the setter takes it. Setters cut numbers to the
// member's width without range checks: the pad's values are its own.
#include "convert_parameters.h"

#include <cstring>
#include <string>

#include "js_object.h"
#include "marshal.h"

namespace tovarine_js {

namespace {

struct Field {
    const char* name;
    Member member;
    Shown shown = Shown::Integer;
    Taken taken = Taken::Int;
    const char* message = nullptr;  // the setter's; null: "Index <name> must be set and numeric."
    const char* setName = nullptr;  // the setter's property when it is not `name`
    NamedValues names = {nullptr, 0};  // when set, the getter shows the value's name instead
};

template <size_t N>
v8::Local<v8::Value> FieldsToObject(const void* record, const Field (&fields)[N]) {
    v8::Local<v8::Object> object = Nan::New<v8::Object>();
    for (const Field& field : fields) {
        const int64_t value = LoadMember(record, field.member);
        if (field.names.table != nullptr)
            SetText(object, field.name, NameOf(field.names, static_cast<int32_t>(value)));
        else
            SetProperty(object, field.name, ShowNumber(value, field.shown));
    }
    return object;
}

// Argument 1 as an object, or the setter's message thrown.
bool ObjectArgument(const Arguments& info, const char* message, v8::Local<v8::Object>* object) {
    if (info.Length() == 0 || !info[0]->IsObject()) return Refuse(message);
    *object = info[0].As<v8::Object>();
    return true;
}

bool TakeField(v8::Local<v8::Object> object, void* record, const Field& field) {
    const char* property = field.setName != nullptr ? field.setName : field.name;
    const std::string numeric = std::string("Index ") + property + " must be set and numeric.";
    const char* message = field.message != nullptr ? field.message : numeric.c_str();
    return TakeMember(Nan::Get(object, Key(property)), field.taken, message, record, field.member);
}

template <typename Record, size_t N>
bool FieldsFromArgument(const Arguments& info, const char* objectMessage, const Field (&fields)[N], Record* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, objectMessage, &object)) return false;
    std::memset(record, 0, sizeof *record);
    for (const Field& field : fields)
        if (!TakeField(object, record, field)) return false;
    return true;
}

// The output and peripheral setters read every property before they check
// any, so a property whose read throws is reported first.
template <size_t N>
bool GetAll(v8::Local<v8::Object> object, const char* const (&names)[N], v8::Local<v8::Value> (&values)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (!Nan::Get(object, Key(names[i])).ToLocal(&values[i]))
            return Refuse((std::string("Index ") + names[i] + " must be set.").c_str());
    }
    return true;
}

// The save and load requests: any number, true when non-zero (NaN is zero).
bool TakeRequest(v8::Local<v8::Value> value, const char* name, uint8_t* out) {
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

const Field kDisplaySettings[] = {
    {"brightness", TOVARINE_MEMBER(DisplaySettings, brightness)},
    {"contrast", TOVARINE_MEMBER(DisplaySettings, contrast)},
    {"red", TOVARINE_MEMBER(DisplaySettings, red)},
    {"green", TOVARINE_MEMBER(DisplaySettings, green)},
    {"blue", TOVARINE_MEMBER(DisplaySettings, blue)},
    {"setCommand", TOVARINE_MEMBER(DisplaySettings, set_command)},
};

const Field kDeviceConfigure[] = {
    {"deviceMode", TOVARINE_MEMBER(DeviceConfigure, device_mode), Shown::Boolean},
    {"deviceId", TOVARINE_MEMBER(DeviceConfigure, device_id)},
};

const Field kFrequencyAmplitude[] = {
    {"frequency", TOVARINE_MEMBER(FrequencyAmplitude, frequency)},
    {"penAmplitude", TOVARINE_MEMBER(FrequencyAmplitude, pen_amplitude)},
    {"touchAmplitude", TOVARINE_MEMBER(FrequencyAmplitude, touch_amplitude), Shown::Integer, Taken::Int, nullptr,
     "touchAmplitudeValue"},
};

// The four enables are booleans both ways, yet keep the numeric message.
const Field kGeneralParameters[] = {
    {"xyOutputEnable", TOVARINE_MEMBER(GeneralParameters, xy_output_enable), Shown::Boolean, Taken::Boolean},
    {"adcOutputEnable", TOVARINE_MEMBER(GeneralParameters, adc_output_enable), Shown::Boolean, Taken::Boolean},
    {"mapCoordinates", TOVARINE_MEMBER(GeneralParameters, map_coordinates), Shown::Boolean, Taken::Boolean},
    {"channelLockEnable", TOVARINE_MEMBER(GeneralParameters, channel_lock_enable), Shown::Boolean, Taken::Boolean},
    {"channelLockNumber", TOVARINE_MEMBER(GeneralParameters, channel_lock_number)},
    {"reserved", TOVARINE_MEMBER(GeneralParameters, reserved)},
    {"cornerLowerLeft", TOVARINE_MEMBER(GeneralParameters, corner_lower_left)},
    {"cornerUpperLeft", TOVARINE_MEMBER(GeneralParameters, corner_upper_left)},
    {"cornerLowerRight", TOVARINE_MEMBER(GeneralParameters, corner_lower_right)},
    {"cornerUpperRight", TOVARINE_MEMBER(GeneralParameters, corner_upper_right)},
    {"samples", TOVARINE_MEMBER(GeneralParameters, samples)},
    {"filterFrequency", TOVARINE_MEMBER(GeneralParameters, filter_fequency)},
};

const Field kRegisterSet[] = {
    {"registerId", TOVARINE_MEMBER(RegisterSet, register_id)},
    {"registerValue", TOVARINE_MEMBER(RegisterSet, register_value)},
};

// Shown as booleans, the pen's flags other than the offset correction are
// taken as numbers.
const Field kPenParameters[] = {
    {"proximity", TOVARINE_MEMBER(PenParameters, proximity)},
    {"autoPenThreshold", TOVARINE_MEMBER(PenParameters, auto_pen_threshold)},
    {"autoTouchThreshold", TOVARINE_MEMBER(PenParameters, auto_touch_threshold)},
    {"adcAverage", TOVARINE_MEMBER(PenParameters, adc_average)},
    {"coordinateAverage", TOVARINE_MEMBER(PenParameters, coordinate_average)},
    {"offsetInterval", TOVARINE_MEMBER(PenParameters, offset_interval)},
    {"debouncePreDown", TOVARINE_MEMBER(PenParameters, debounce_pre_down)},
    {"debouncePostDown", TOVARINE_MEMBER(PenParameters, debounce_post_down)},
    {"debouncePreUp", TOVARINE_MEMBER(PenParameters, debounce_pre_up)},
    {"debouncePostUp", TOVARINE_MEMBER(PenParameters, debounce_post_up)},
    {"errorCorrectionEnable", TOVARINE_MEMBER(PenParameters, error_correction_enable), Shown::Boolean},
    {"reserved1", TOVARINE_MEMBER(PenParameters, reserved_1)},
    {"offsetCorrectionEnable", TOVARINE_MEMBER(PenParameters, offset_correction_enable), Shown::Boolean,
     Taken::Boolean, "Index offsetCorrectionEnable must be set and be a boolean."},
    {"reserved2", TOVARINE_MEMBER(PenParameters, reserved_2)},
    {"tipInverted", TOVARINE_MEMBER(PenParameters, tip_inverted), Shown::Boolean},
    {"reserved3", TOVARINE_MEMBER(PenParameters, reserved_3), Shown::Boolean},
    {"interruptRate", TOVARINE_MEMBER(PenParameters, interrupt_rate)},
};

const Field kTouchParameters[] = {
    {"adcAverage", TOVARINE_MEMBER(TouchParameters, adc_average)},
    {"coordinateAverage", TOVARINE_MEMBER(TouchParameters, coordinate_average)},
    {"slopeDown", TOVARINE_MEMBER(TouchParameters, slope_down)},
    {"slopeLiftoff", TOVARINE_MEMBER(TouchParameters, slope_liftoff)},
    {"slopeMinimum", TOVARINE_MEMBER(TouchParameters, slope_minimum)},
    {"pressureSingle", TOVARINE_MEMBER(TouchParameters, pressure_single)},
    {"pressureMultiple", TOVARINE_MEMBER(TouchParameters, pressure_multiple)},
    {"gain", TOVARINE_MEMBER(TouchParameters, gain)},
    {"errorCorrectionEnable", TOVARINE_MEMBER(TouchParameters, error_correction_enable), Shown::Boolean,
     Taken::Boolean, "Index errorCorrectionEnable must be set and a boolean."},
    {"reserved", TOVARINE_MEMBER(TouchParameters, reserved)},
    {"scaleX", TOVARINE_MEMBER(TouchParameters, scale_x)},
    {"offsetX", TOVARINE_MEMBER(TouchParameters, offset_x)},
    {"scaleY", TOVARINE_MEMBER(TouchParameters, scale_y)},
    {"offsetY", TOVARINE_MEMBER(TouchParameters, offset_y)},
};

const Field kCalibrationData[] = {
    {"calibrationType", TOVARINE_MEMBER(CalibrationData, CalibrationType)},
    {"isCalibrated", TOVARINE_MEMBER(CalibrationData, isCalibrated), Shown::Boolean, Taken::Boolean,
     "Index isCalibrated must be set and a boolean."},
    {"rotationScale", TOVARINE_MEMBER(CalibrationData, RotationScale)},
    {"localMultiplierScale", TOVARINE_MEMBER(CalibrationData, LocalMultiplierScale)},
    {"hostMultiplierScale", TOVARINE_MEMBER(CalibrationData, HostMultiplierScale)},
    {"rotationSinScaled", TOVARINE_MEMBER(CalibrationData, RotationSINScaled)},
    {"rotationCosScaled", TOVARINE_MEMBER(CalibrationData, RotationCOSScaled)},
    {"localWidthCalibrated", TOVARINE_MEMBER(CalibrationData, LocalWidthCalibrated)},
    {"localHeightCalibrated", TOVARINE_MEMBER(CalibrationData, LocalHeightCalibrated)},
    {"localXMultiplierScaled", TOVARINE_MEMBER(CalibrationData, LocalXMultiplierScaled), Shown::Integer, Taken::Long},
    {"localXOffset", TOVARINE_MEMBER(CalibrationData, LocalXOffset), Shown::Integer, Taken::Long},
    {"localYMultiplierScaled", TOVARINE_MEMBER(CalibrationData, LocalYMultiplierScaled), Shown::Integer, Taken::Long},
    {"localYOffset", TOVARINE_MEMBER(CalibrationData, LocalYOffset), Shown::Integer, Taken::Long},
    {"hostXMultiplierScaled", TOVARINE_MEMBER(CalibrationData, HostXMultiplierScaled), Shown::Integer, Taken::Long},
    {"hostXOffset", TOVARINE_MEMBER(CalibrationData, HostXOffset), Shown::Integer, Taken::Long},
    {"hostYMultiplierScaled", TOVARINE_MEMBER(CalibrationData, HostYMultiplierScaled), Shown::Integer, Taken::Long},
    {"hostYOffset", TOVARINE_MEMBER(CalibrationData, HostYOffset), Shown::Integer, Taken::Long},
};

const NamedValue kOutputModes[] = {
    {"REAL_TIME", TOVARINE_OUTPUT_MODE_REAL_TIME},
    {"TRANSMIT_ON_CONFIRM", TOVARINE_OUTPUT_MODE_TRANSMIT_ON_CONFIRM},
    {"TRANSMIT_ON_HOST_COMMAND", TOVARINE_OUTPUT_MODE_TRANSMIT_ON_HOST_COMMAND},
};

const NamedValue kCompressions[] = {
    {"UNCOMPRESSED_LORES", TOVARINE_OUTPUT_UNCOMPRESSED_LORES},
    {"COMPRESSED_LORES", TOVARINE_OUTPUT_COMPRESSED_LORES},
    {"UNCOMPRESSED_HIRES", TOVARINE_OUTPUT_UNCOMPRESSED_HIRES},
    {"COMPRESSED_HIRES", TOVARINE_OUTPUT_COMPRESSED_HIRES},
};

// Getter rows only: the output and peripheral setters have rules of their own.
// The mode and the compression show by name.
const Field kOutputParameters[] = {
    {"outputReport", TOVARINE_MEMBER(OutputParameters, output_report)},
    {"outputMode", TOVARINE_MEMBER(OutputParameters, real_time), Shown::Integer, Taken::Int, nullptr, nullptr,
     kOutputModes},
    {"compression", TOVARINE_MEMBER(OutputParameters, compression), Shown::Integer, Taken::Int, nullptr, nullptr,
     kCompressions},
    {"packetsPerSecond", TOVARINE_MEMBER(OutputParameters, packets_per_second)},
    {"saveAsDefault", TOVARINE_MEMBER(OutputParameters, save_as_default)},
    {"loadFactorySettings", TOVARINE_MEMBER(OutputParameters, load_factory_settings)},
};

const Field kPeripheralConfiguration[] = {
    {"magCardOutput", TOVARINE_MEMBER(PeripheralConfiguration, mag_card_output)},
    {"saveAsDefault", TOVARINE_MEMBER(PeripheralConfiguration, save_as_default)},
    {"loadFactorySettings", TOVARINE_MEMBER(PeripheralConfiguration, load_factory_settings)},
};


}  // namespace

bool ValueOfName(Nan::MaybeLocal<v8::Value> value, NamedValues names, const char* message, int32_t* out) {
    v8::Local<v8::Value> local;
    return (value.ToLocal(&local) && ValueOfString(local, names, out)) || Refuse(message);
}

// ---- getters --------------------------------------------------------------

v8::Local<v8::Value> ToValue(const DisplaySettings& record) { return FieldsToObject(&record, kDisplaySettings); }
v8::Local<v8::Value> ToValue(const DeviceConfigure& record) { return FieldsToObject(&record, kDeviceConfigure); }
v8::Local<v8::Value> ToValue(const FrequencyAmplitude& record) {
    return FieldsToObject(&record, kFrequencyAmplitude);
}
v8::Local<v8::Value> ToValue(const GeneralParameters& record) {
    return FieldsToObject(&record, kGeneralParameters);
}
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_register_get& record) {
    return ByteArray(record.register_info, TOVARINE_REGISTER_INFO_SIZE);
}
v8::Local<v8::Value> ToValue(const PenParameters& record) { return FieldsToObject(&record, kPenParameters); }
v8::Local<v8::Value> ToValue(const TouchParameters& record) { return FieldsToObject(&record, kTouchParameters); }
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_error_correction_table& record) {
    return ByteArray(record.data, TOVARINE_ERROR_CORRECTION_DATA_SIZE);
}
v8::Local<v8::Value> ToValue(const OutputParameters& record) { return FieldsToObject(&record, kOutputParameters); }
v8::Local<v8::Value> ToValue(const PeripheralConfiguration& record) {
    return FieldsToObject(&record, kPeripheralConfiguration);
}
v8::Local<v8::Value> ToValue(const CalibrationData& record) { return FieldsToObject(&record, kCalibrationData); }

// ---- setters --------------------------------------------------------------

bool FromArgument(const Arguments& info, DisplaySettings* record) {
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

bool FromArgument(const Arguments& info, RegisterSet* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing asic register properties.",
                              kRegisterSet, record);
}

bool FromArgument(const Arguments& info, PenParameters* record) {
    return FieldsFromArgument(info, "Argument 1 must be an object containing pen parameters.", kPenParameters,
                              record);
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
    if (info.Length() == 0 || !info[0]->IsArray())
        return Refuse("Argument 1 must be an array containing 2048 numeric elements.");
    std::memset(record, 0, sizeof *record);
    return MarshalUint8Array(info[0], record->data, TOVARINE_ERROR_CORRECTION_DATA_SIZE,
                             "Argument 1 must be an array of 2048 numeric elements.");
}

bool FromArgument(const Arguments& info, OutputParameters* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, "Argument 1 must be an object containing output configuration parameters.", &object))
        return false;
    const char* const names[] = {"outputReport",     "outputMode",    "compression",
                                 "packetsPerSecond", "saveAsDefault", "loadFactorySettings"};
    v8::Local<v8::Value> values[6];
    if (!GetAll(object, names, values)) return false;
    std::memset(record, 0, sizeof *record);
    if (!MarshalLong(values[0], "Index outputReport must be a number.", &record->output_report)) return false;
    if (!ValueOfName(values[1], kOutputModes,
                     "Index outputMode must be a string: REAL_TIME, TRANSMIT_ON_CONFIRM, TRANSMIT_ON_HOST_COMMAND.",
                     &record->real_time))
        return false;
    if (!ValueOfName(values[2], kCompressions,
                     "Index compression must be a string: UNCOMPRESSED_LORES, COMPRESSED_LORES, UNCOMPRESSED_HIRES, "
                     "COMPRESSED_HIRES.",
                     &record->compression))
        return false;
    int32_t packets = 0;
    if (!MarshalInt(values[3], "Index packetsPerSecond must be a number.", &packets)) return false;
    record->packets_per_second = static_cast<uint16_t>(packets);
    return TakeRequest(values[4], names[4], &record->save_as_default) &&
           TakeRequest(values[5], names[5], &record->load_factory_settings);
}

bool FromArgument(const Arguments& info, PeripheralConfiguration* record) {
    v8::Local<v8::Object> object;
    if (!ObjectArgument(info, "Argument 1 must be an object containing peripheral configuration parameters.",
                        &object))
        return false;
    const char* const names[] = {"magCardOutput", "saveAsDefault", "loadFactorySettings"};
    v8::Local<v8::Value> values[3];
    if (!GetAll(object, names, values)) return false;
    std::memset(record, 0, sizeof *record);
    int32_t output = 0;
    if (!MarshalInt(values[0], "Index magCardOutput must be a number.", &output)) return false;
    record->mag_card_output = static_cast<uint32_t>(output);
    return TakeRequest(values[1], names[1], &record->save_as_default) &&
           TakeRequest(values[2], names[2], &record->load_factory_settings);
}

}  // namespace tovarine_js
