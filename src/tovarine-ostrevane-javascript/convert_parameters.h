// The settings records as JavaScript values and back.
//
// ToValue turns a record the library read into the object (or array) a
// getter returns. FromArgument checks a setter's argument 1 and builds the
// zeroed record from it; on a bad argument it throws the setter's message
// and returns false, and the caller sends nothing.
#pragma once

#include <nan.h>

#include <cstddef>
#include <cstdint>

#include "record_fields.h"
#include "tovarine/parameters.h"
#include "tovarine/reports.h"

namespace tovarine_js {

using Arguments = Nan::FunctionCallbackInfo<v8::Value>;

// The value a name argument names, the whole string compared (ValueOfString).
// Throws Error(message) when the value is missing, not a string or names nothing.
bool ValueOfName(Nan::MaybeLocal<v8::Value> value, NamedValues names, const char* message, int32_t* out);

// The power states by name, as getPowerState shows them and setPowerState takes them.
inline constexpr NamedValue kPowerStates[] = {
    {"NORMAL", TOVARINE_POWER_NORMAL},
    {"POWERDOWN", TOVARINE_POWER_POWERDOWN},
    {"STANDBY", TOVARINE_POWER_STANDBY},
};

v8::Local<v8::Value> ToValue(const tovarine_hid_feature_display_settings& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_device_configure& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_frequency_amplitude& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_general_parameters& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_register_get& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_pen_parameters& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_touch_parameters& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_error_correction_table& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_output_parameters& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_peripheral_configuration& record);
v8::Local<v8::Value> ToValue(const tovarine_hid_feature_calibration_data& record);

bool FromArgument(const Arguments& info, tovarine_hid_feature_display_settings* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_device_configure* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_frequency_amplitude* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_general_parameters* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_register_set* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_pen_parameters* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_touch_parameters* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_error_correction_table* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_output_parameters* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_peripheral_configuration* record);
bool FromArgument(const Arguments& info, tovarine_hid_feature_calibration_data* record);

}  // namespace tovarine_js
