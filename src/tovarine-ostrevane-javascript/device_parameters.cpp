// Device: the parameter methods. Every getter is one read and every setter
// one write of a settings record; the records' shapes in JavaScript are in
// convert_parameters.cpp.
#include "convert_parameters.h"
#include "device.h"
#include "device_methods.h"

namespace tovarine_js {

namespace {

// Both library function and record type are template arguments, so each instantiation is a plain
// function whose address fits PadMethod::prepare. The parameters are unnamed because a getter
// looks at neither its arguments nor the receiver.
template <typename Record, Record (*Read)(tovarine_device*)>
PadCallPtr Get(const Arguments&, Device*) {
    // The record's type selects the ToValue overload, so a getter for a new record type needs one
    // too. The lambda creates JavaScript values and so belongs on the JavaScript thread, even when
    // the read ran on the pad's worker.
    return ReadRecord<Record, Read>([](const Record& record) { return ToValue(record); });
}

// Write takes the record by value, unlike the pointer-taking setters that SetRecord serves in
// device_regions.cpp.
template <typename Record, int (*Write)(tovarine_device*, Record)>
PadCallPtr Set(const Arguments& info, Device*) {
    Record record;
    // A refused argument ends here with null, before a call exists, so nothing is sent to the pad.
    if (!FromArgument(info, &record)) return nullptr;
    // The record is captured by copy because in the promise API the call runs on the worker after
    // this function has returned; a reference would dangle.
    return MakeCall([record](tovarine_device* device) { return Succeeded(Write(device, record)); });
}

}  // namespace

// Read's signature is spelled with Record, so pairing a record with another record's library
// function fails to compile.
const PadMethod methods::getDisplaySettings{Get<tovarine_hid_feature_display_settings, tovarine_get_display_settings>};
const PadMethod methods::getErrorCorrectionTable{
    Get<tovarine_hid_feature_error_correction_table, tovarine_get_error_correction_table>};
const PadMethod methods::getGeneralParameters{
    Get<tovarine_hid_feature_general_parameters, tovarine_get_general_parameters>};
const PadMethod methods::getFrequencyAmplitude{
    Get<tovarine_hid_feature_frequency_amplitude, tovarine_get_frequency_amplitude>};
const PadMethod methods::getAsicRegister{Get<tovarine_hid_feature_register_get, tovarine_get_asic_register>};
const PadMethod methods::getPenParameters{Get<tovarine_hid_feature_pen_parameters, tovarine_get_pen_parameters>};
const PadMethod methods::getOutputConfiguration{
    Get<tovarine_hid_feature_output_parameters, tovarine_get_output_configuration>};
const PadMethod methods::getPeripheralConfiguration{
    Get<tovarine_hid_feature_peripheral_configuration, tovarine_get_peripheral_configuration>};
const PadMethod methods::getCalibrationData{Get<tovarine_hid_feature_calibration_data, tovarine_get_calibration_data>};
const PadMethod methods::getTouchParameters{Get<tovarine_hid_feature_touch_parameters, tovarine_get_touch_parameters>};
// Shares its record type with setDeviceConfiguration, despite the shorter name.
const PadMethod methods::getConfiguration{Get<tovarine_hid_feature_device_configure, tovarine_get_device_configure>};

const PadMethod methods::setOutputConfiguration{
    Set<tovarine_hid_feature_output_parameters, tovarine_set_output_configuration>};
const PadMethod methods::setPeripheralConfiguration{
    Set<tovarine_hid_feature_peripheral_configuration, tovarine_set_peripheral_configuration>};
const PadMethod methods::setCalibrationData{Set<tovarine_hid_feature_calibration_data, tovarine_set_calibration_data>};
const PadMethod methods::setDisplaySettings{Set<tovarine_hid_feature_display_settings, tovarine_set_display_settings>};
const PadMethod methods::setDeviceConfiguration{
    Set<tovarine_hid_feature_device_configure, tovarine_set_device_configure>};
const PadMethod methods::setFrequencyAmplitude{
    Set<tovarine_hid_feature_frequency_amplitude, tovarine_set_frequency_amplitude>};
const PadMethod methods::setErrorCorrectionTable{
    Set<tovarine_hid_feature_error_correction_table, tovarine_set_error_correction>};
const PadMethod methods::setGeneralParameters{
    Set<tovarine_hid_feature_general_parameters, tovarine_set_general_parameters>};
// Registers are written with a different record type from the one getAsicRegister reads, so the
// two conversions are separate.
const PadMethod methods::setAsicRegister{Set<tovarine_hid_feature_register_set, tovarine_set_asic_register>};
const PadMethod methods::setPenParameters{Set<tovarine_hid_feature_pen_parameters, tovarine_set_pen_parameters>};
const PadMethod methods::setTouchParameters{Set<tovarine_hid_feature_touch_parameters, tovarine_set_touch_parameters>};

}  // namespace tovarine_js
