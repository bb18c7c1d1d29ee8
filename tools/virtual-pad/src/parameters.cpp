// Parameter, output, peripheral and calibration reports, as the pad's firmware
// answers them. Most keep the last image they were sent and answer it; the
// output and peripheral configurations take their last byte as a command
// (save as default, load factory settings) rather than as a setting, and the
// error-correction table is taken only in command mode.
#include <algorithm>
#include <cstring>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {

// Each of these ids has a table in parameter_tables(); install_parameter_reports() uses it both as
// the key of the report's image in model.images and as byte 0 of that image. The two configuration
// ids also key their write handlers.
constexpr uint8_t kDisplaySettings = 0x66, kDeviceConfigure = 0x0F, kFrequencyAmplitude = 0x14,
                  kGeneralParameters = 0x29, kRegisterGet = 0x2B, kPenParameters = 0x32, kTouchParameters = 0x3C,
                  kOutputConfiguration = 0x5B, kPeripheralConfiguration = 0x5C, kCalibrationData = 0x83;

// Bit 7 of the command byte, the same bit the tables call load_factory_settings. It is tested by
// itself, so a command of 0x81, with the save bit set too, still loads the factory image.
constexpr uint8_t kLoadFactoryBit = 0x80;
// Byte 1 of the run-mode image holds the current mode; error_correction_write() compares it with
// the command value.
constexpr uint8_t kRunMode = 0x0A, kRunModeCommand = 0;
// The stored image includes the report id in byte 0, which leaves 2048 bytes for the table itself.
constexpr size_t kErrorCorrectionLength = 2049;

// What a pad fresh from the factory answers: a pen pad reporting
// uncompressed high-resolution coordinates, calibrated to its 240 x 64 display.
const std::pair<const char*, const char*> kFactory[] = {
    {"display_settings.brightness", "4"},
    {"display_settings.contrast", "8"},
    {"device_configure.device_id", "1"},
    {"frequency_amplitude.frequency", "10"},
    {"frequency_amplitude.pen_amplitude", "128"},
    {"frequency_amplitude.touch_amplitude", "64"},
    {"general_parameters.xy_output_enable", "1"},
    {"general_parameters.map_coordinates", "1"},
    {"general_parameters.samples", "100"},
    {"general_parameters.filter_fequency", "5"},
    {"pen_parameters.proximity", "300"},
    {"pen_parameters.auto_pen_threshold", "200"},
    {"pen_parameters.auto_touch_threshold", "150"},
    {"pen_parameters.adc_average", "4"},
    {"pen_parameters.coordinate_average", "2"},
    {"pen_parameters.offset_interval", "1000"},
    {"pen_parameters.debounce_pre_down", "2"},
    {"pen_parameters.debounce_post_down", "2"},
    {"pen_parameters.debounce_pre_up", "2"},
    {"pen_parameters.debounce_post_up", "2"},
    {"pen_parameters.error_correction_enable", "1"},
    {"pen_parameters.interrupt_rate", "200"},
    {"touch_parameters.adc_average", "4"},
    {"touch_parameters.coordinate_average", "2"},
    {"touch_parameters.slope_down", "-20"},
    {"touch_parameters.slope_liftoff", "20"},
    {"touch_parameters.slope_minimum", "3"},
    {"touch_parameters.pressure_single", "500"},
    {"touch_parameters.pressure_multiple", "800"},
    {"touch_parameters.gain", "16"},
    {"touch_parameters.scale_x", "1000"},
    {"touch_parameters.scale_y", "1000"},
    {"output_configuration.output_report", "0x05"},
    {"output_configuration.compression", "2"},
    {"output_configuration.packets_per_second", "200"},
    {"peripheral_configuration.mag_card_output", "0x01"},
    {"calibration_data.CalibrationType", "1"},
    {"calibration_data.isCalibrated", "1"},
    {"calibration_data.RotationScale", "16384"},
    {"calibration_data.LocalMultiplierScale", "1024"},
    {"calibration_data.HostMultiplierScale", "1024"},
    {"calibration_data.RotationCOSScaled", "16384"},
    {"calibration_data.LocalWidthCalibrated", "240"},
    {"calibration_data.LocalHeightCalibrated", "64"},
    {"calibration_data.LocalXMultiplierScaled", "102"},
    {"calibration_data.LocalYMultiplierScaled", "102"},
    {"calibration_data.HostXMultiplierScaled", "1024"},
    {"calibration_data.HostYMultiplierScaled", "1024"},
};

// A configuration write: the flag byte at `command` is acted on, not kept.
// Loading the factory settings ignores the rest of the report; saving as
// default keeps the settings, which this model never loses anyway.
PadModel::SetHandler configuration_write(size_t command, Bytes factory) {
    // Both values are captured by copy: the handler outlives this call, and its factory image must
    // not follow later writes to model.images.
    return [command, factory](PadModel& model, const uint8_t* buffer, size_t length) -> long {
        // Byte 0 of the buffer is the report id and selects the image, so the caller must pass at
        // least one byte.
        Bytes& image = model.images[buffer[0]];
        // The length test comes first because a short write may end before the command byte. With
        // the command at offset 9, a 9-byte report has none and is stored as plain settings.
        if (length > command && (buffer[command] & kLoadFactoryBit)) {
            // The factory image has a zero command byte, as kFactory sets neither flag, so the
            // load flag does not show up in a later read.
            image = factory;
            return 0;
        }
        // Clearing to full size first means a short write zeroes the settings it leaves out
        // instead of keeping the old ones: 3 bytes sent to the 10-byte output configuration leave
        // bytes 3 to 9 at zero. It also keeps the image long enough for the command index below.
        image.assign(factory.size(), 0);
        // The smaller of the two lengths bounds the copy on both sides; bytes beyond the image are
        // dropped.
        std::memcpy(image.data(), buffer, std::min(length, image.size()));
        // A save command of 0x01 therefore reads back as 0, while the settings sent with it stay.
        image[command] = 0;
        return 0;
    };
}

// The digitizer must not sample while its table is replaced: outside command
// mode the pad stalls the write.
long error_correction_write(PadModel& model, const uint8_t* buffer, size_t length) {
    // A lookup with find() leaves the images as they are, where operator[] would add an empty
    // run-mode image just by asking.
    const auto mode = model.images.find(kRunMode);
    // The tests run in this order so that byte 1 is read only when it exists. A missing image, one
    // that is too short and any mode other than 0 are all refused, and the stored table stays
    // unchanged.
    if (mode == model.images.end() || mode->second.size() < 2 || mode->second[1] != kRunModeCommand) return -EPIPE;
    Bytes& table = model.images[report_id::kErrorCorrectionTable];
    // After an accepted write the table has its full length whatever was sent, with zeros after
    // the end of a short one.
    table.assign(kErrorCorrectionLength, 0);
    std::memcpy(table.data(), buffer, std::min(length, table.size()));
    return 0;
}

}  // namespace

// The layouts of the parameter reports: name, id, total length with the id byte, then the fields
// by byte offset and width, or by byte, lowest bit and bit count. In general_parameters, samples
// takes bytes 3 and 4 and filter_fequency byte 5, which makes the length 6. Fields may overlap:
// mag_card_output is the whole of byte 1, whose bit 0 is also oem_output. Field names used in
// kFactory must match the ones here.
const std::vector<ReportTable>& parameter_tables() {
    // Built once, on the first call, and kept until exit, so callers may hold on to the returned
    // reference.
    static const std::vector<ReportTable> tables = {
        {"display_settings",
         kDisplaySettings,
         7,
         {VP_INT("brightness", 1, 1), VP_INT("contrast", 2, 1), VP_INT("red", 3, 1), VP_INT("green", 4, 1),
          VP_INT("blue", 5, 1), VP_INT("set_command", 6, 1)}},
        {"device_configure", kDeviceConfigure, 3, {VP_INT("device_mode", 1, 1), VP_INT("device_id", 2, 1)}},
        {"frequency_amplitude",
         kFrequencyAmplitude,
         4,
         {VP_INT("frequency", 1, 1), VP_INT("pen_amplitude", 2, 1), VP_INT("touch_amplitude", 3, 1)}},
        {"general_parameters",
         kGeneralParameters,
         6,
         {VP_BITS("xy_output_enable", 1, 0, 1), VP_BITS("adc_output_enable", 1, 1, 1),
          VP_BITS("map_coordinates", 1, 2, 1), VP_BITS("channel_lock_enable", 1, 3, 1),
          VP_BITS("channel_lock_number", 1, 4, 3), VP_BITS("reserved", 1, 7, 1), VP_BITS("corner_lower_left", 2, 0, 2),
          VP_BITS("corner_upper_left", 2, 2, 2), VP_BITS("corner_lower_right", 2, 4, 2),
          VP_BITS("corner_upper_right", 2, 6, 2), VP_INT("samples", 3, 2), VP_INT("filter_fequency", 5, 1)}},
        {"register_get", kRegisterGet, 9, {VP_RAW("register_info", 1, 8)}},
        {"pen_parameters",
         kPenParameters,
         18,
         {VP_INT("proximity", 1, 2), VP_INT("auto_pen_threshold", 3, 2), VP_INT("auto_touch_threshold", 5, 2),
          VP_INT("adc_average", 7, 1), VP_INT("coordinate_average", 8, 1), VP_INT("offset_interval", 9, 2),
          VP_INT("debounce_pre_down", 11, 1), VP_INT("debounce_post_down", 12, 1), VP_INT("debounce_pre_up", 13, 1),
          VP_INT("debounce_post_up", 14, 1), VP_BITS("error_correction_enable", 15, 0, 1),
          VP_BITS("reserved_1", 15, 1, 3), VP_BITS("offset_correction_enable", 15, 4, 1),
          VP_BITS("reserved_2", 15, 5, 1), VP_BITS("tip_inverted", 15, 6, 1), VP_BITS("reserved_3", 15, 7, 1),
          VP_INT("interrupt_rate", 16, 2)}},
        {"touch_parameters",
         kTouchParameters,
         22,
         {VP_INT("adc_average", 1, 1), VP_INT("coordinate_average", 2, 1), VP_INT("slope_down", 3, 2),
          VP_INT("slope_liftoff", 5, 2), VP_INT("slope_minimum", 7, 1), VP_INT("pressure_single", 8, 2),
          VP_INT("pressure_multiple", 10, 2), VP_INT("gain", 12, 1), VP_BITS("error_correction_enable", 13, 0, 1),
          VP_BITS("reserved", 13, 1, 7), VP_INT("scale_x", 14, 2), VP_INT("offset_x", 16, 2), VP_INT("scale_y", 18, 2),
          VP_INT("offset_y", 20, 2)}},
        {"output_configuration",
         kOutputConfiguration,
         10,
         {VP_INT("output_report", 1, 4), VP_INT("real_time", 5, 1), VP_BITS("compression", 6, 0, 2),
          VP_INT("packets_per_second", 7, 2), VP_BITS("save_as_default", 9, 0, 1),
          VP_BITS("load_factory_settings", 9, 7, 1)}},
        {"peripheral_configuration",
         kPeripheralConfiguration,
         17,
         {VP_INT("mag_card_output", 1, 1), VP_BITS("oem_output", 1, 0, 1), VP_BITS("keyboard_output", 1, 2, 1),
          VP_BITS("keyboard_preamble", 1, 3, 1), VP_RAW("reserved", 2, 14), VP_BITS("save_as_default", 16, 0, 1),
          VP_BITS("load_factory_settings", 16, 7, 1)}},
        {"calibration_data",
         kCalibrationData,
         49,
         {VP_INT("CalibrationType", 1, 1), VP_BITS("isCalibrated", 2, 0, 1), VP_INT("RotationScale", 3, 2),
          VP_INT("LocalMultiplierScale", 5, 2), VP_INT("HostMultiplierScale", 7, 2), VP_INT("RotationSINScaled", 9, 2),
          VP_INT("RotationCOSScaled", 11, 2), VP_INT("LocalWidthCalibrated", 13, 2),
          VP_INT("LocalHeightCalibrated", 15, 2), VP_INT("LocalXMultiplierScaled", 17, 4),
          VP_INT("LocalXOffset", 21, 4), VP_INT("LocalYMultiplierScaled", 25, 4), VP_INT("LocalYOffset", 29, 4),
          VP_INT("HostXMultiplierScaled", 33, 4), VP_INT("HostXOffset", 37, 4), VP_INT("HostYMultiplierScaled", 41, 4),
          VP_INT("HostYOffset", 45, 4)}},
    };
    return tables;
}

// Every report starts as its factory image; the ASIC register write (0x2C)
// has no image and is taken and logged like any declared report.
void install_parameter_reports(PadModel& model) {
    // The order of the three steps below matters: blank images first, then the factory values
    // written into them, then the handlers that copy the finished images.
    for (const ReportTable& table : parameter_tables()) {
        // The length counts the id byte, which is why field offsets start at 1. Fields that
        // kFactory does not name, such as the display's red, green and blue, stay zero.
        Bytes image(table.length, 0);
        image[0] = table.id;
        model.images[table.id] = image;
    }
    // Fields that share a byte add up: xy_output_enable is bit 0 and map_coordinates bit 2 of byte
    // 1 in general_parameters, so that byte becomes 0x05.
    for (const auto& entry : kFactory) model.set_field(entry.first, entry.second);
    // The image is passed by value as the factory state to return to, so this must follow the
    // kFactory loop; earlier, a factory load would bring back a blank report. Offset 9 is the last
    // of the report's 10 bytes and must agree with the save and load fields in its table.
    model.set_handlers[kOutputConfiguration] = configuration_write(9, model.images[kOutputConfiguration]);
    // Here the command is byte 16, the last of 17.
    model.set_handlers[kPeripheralConfiguration] = configuration_write(16, model.images[kPeripheralConfiguration]);
    // The handler looks up the run mode at each write, so the mode need not be set when it is
    // installed. No image is created for the table here; the first accepted write stores one.
    model.set_handlers[report_id::kErrorCorrectionTable] = error_correction_write;
}

}  // namespace virtual_pad
