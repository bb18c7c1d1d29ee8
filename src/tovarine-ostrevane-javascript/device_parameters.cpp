// Device: the parameter methods. Every getter is one read and every setter
// one write of a settings record; the records' shapes in JavaScript are in
// convert_parameters.cpp.
#include "convert_parameters.h"
#include "device.h"
#include "marshal.h"

namespace tovarine_js {

namespace {

// A read whose record comes back with report ID 0 failed; the library has
// left its reason in the last-error text.
template <typename Record, Record (*Read)(tovarine_device*)>
void Get(const Arguments& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    const Record record = Read(self->record());
    if (record.report_id == 0) {
        ThrowLastError();
        return;
    }
    info.GetReturnValue().Set(ToValue(record));
}

template <typename Record, int (*Write)(tovarine_device*, Record)>
void Set(const Arguments& info) {
    Device* self = Device::Receiver(info);
    if (!self) return;
    Record record;
    if (!FromArgument(info, &record)) return;
    if (Write(self->record(), record) != 1) ThrowLastError();
}

}  // namespace

void Device::RegisterParameterMethods(MethodTable& methods) {
    AddMethod(methods, "getDisplaySettings",
              Get<tovarine_hid_feature_display_settings, tovarine_get_display_settings>);
    AddMethod(methods, "getErrorCorrectionTable",
              Get<tovarine_hid_feature_error_correction_table, tovarine_get_error_correction_table>);
    AddMethod(methods, "getGeneralParameters",
              Get<tovarine_hid_feature_general_parameters, tovarine_get_general_parameters>);
    AddMethod(methods, "getFrequencyAmplitude",
              Get<tovarine_hid_feature_frequency_amplitude, tovarine_get_frequency_amplitude>);
    AddMethod(methods, "getAsicRegister", Get<tovarine_hid_feature_register_get, tovarine_get_asic_register>);
    AddMethod(methods, "getPenParameters",
              Get<tovarine_hid_feature_pen_parameters, tovarine_get_pen_parameters>);
    AddMethod(methods, "getOutputConfiguration",
              Get<tovarine_hid_feature_output_parameters, tovarine_get_output_configuration>);
    AddMethod(
        methods, "getPeripheralConfiguration",
        Get<tovarine_hid_feature_peripheral_configuration, tovarine_get_peripheral_configuration>);
    AddMethod(methods, "getCalibrationData",
              Get<tovarine_hid_feature_calibration_data, tovarine_get_calibration_data>);
    AddMethod(methods, "getTouchParameters",
              Get<tovarine_hid_feature_touch_parameters, tovarine_get_touch_parameters>);
    AddMethod(methods, "getConfiguration",
              Get<tovarine_hid_feature_device_configure, tovarine_get_device_configure>);

    AddMethod(methods, "setOutputConfiguration",
              Set<tovarine_hid_feature_output_parameters, tovarine_set_output_configuration>);
    AddMethod(
        methods, "setPeripheralConfiguration",
        Set<tovarine_hid_feature_peripheral_configuration, tovarine_set_peripheral_configuration>);
    AddMethod(methods, "setCalibrationData",
              Set<tovarine_hid_feature_calibration_data, tovarine_set_calibration_data>);
    AddMethod(methods, "setDisplaySettings",
              Set<tovarine_hid_feature_display_settings, tovarine_set_display_settings>);
    AddMethod(methods, "setDeviceConfiguration",
              Set<tovarine_hid_feature_device_configure, tovarine_set_device_configure>);
    AddMethod(methods, "setFrequencyAmplitude",
              Set<tovarine_hid_feature_frequency_amplitude, tovarine_set_frequency_amplitude>);
    AddMethod(methods, "setErrorCorrectionTable",
              Set<tovarine_hid_feature_error_correction_table, tovarine_set_error_correction>);
    AddMethod(methods, "setGeneralParameters",
              Set<tovarine_hid_feature_general_parameters, tovarine_set_general_parameters>);
    AddMethod(methods, "setAsicRegister", Set<tovarine_hid_feature_register_set, tovarine_set_asic_register>);
    AddMethod(methods, "setPenParameters",
              Set<tovarine_hid_feature_pen_parameters, tovarine_set_pen_parameters>);
    AddMethod(methods, "setTouchParameters",
              Set<tovarine_hid_feature_touch_parameters, tovarine_set_touch_parameters>);
}

}  // namespace tovarine_js
