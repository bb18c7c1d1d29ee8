// Parameter reports: the pad's tunable settings, each one table.
#include "tovarine/parameters.h"

#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"

namespace {

namespace display_settings {
using record = tovarine_hid_feature_display_settings;
// Seven one-byte fields fill bytes 0 to 6 without a gap. This table serves the read, the print and
// the write alike, so a wrong offset here shows up in all of them.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"), TOVARINE_FIELD(brightness, 1, 1, "%hhu"),
    TOVARINE_FIELD(contrast, 2, 1, "%hhu"),  TOVARINE_FIELD(red, 3, 1, "%hhu"),
    TOVARINE_FIELD(green, 4, 1, "%hhu"),     TOVARINE_FIELD(blue, 5, 1, "%hhu"),
    TOVARINE_FIELD(set_command, 6, 1, "%u"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_DISPLAY_SETTINGS_LENGTH);
// The text is the heading of the printed report and is part of the visible output, as is the
// column of 12.
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_DISPLAY_SETTINGS, TOVARINE_DISPLAY_SETTINGS_LENGTH,
                    "tovarine_hid_feature_display_settings structure:", 12, fields);
}  // namespace display_settings
// The entry is marked get_set because one report ID serves both directions; a report that goes
// only one way is marked get or set, as the register reports below are.
TOVARINE_CATALOG(display_settings::layout, "display_settings", get_set);

namespace device_configure {
using record = tovarine_hid_feature_device_configure;
// Each of the three fields is one byte, so there is no byte order to mind, and device_mode and
// device_id travel as plain numbers from 0 to 255.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(device_mode, 1, 1, "%hhu"),
    TOVARINE_FIELD(device_id, 2, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_DEVICE_CONFIGURE_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_DEVICE_CONFIGURE, TOVARINE_DEVICE_CONFIGURE_LENGTH,
                    "tovarine_hid_feature_device_configure structure:", 12, fields);
}  // namespace device_configure
TOVARINE_CATALOG(device_configure::layout, "device_configure", get_set);

// Unlike the others, its print header names the print function, not the record.
namespace frequency_amplitude {
using record = tovarine_hid_feature_frequency_amplitude;
// The two amplitudes are separate bytes for pen and touch. A write sends the complete table, so to
// change one of them, read the record first and alter only that member.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(frequency, 1, 1, "%hhu"),
    TOVARINE_FIELD(pen_amplitude, 2, 1, "%hhu"),
    TOVARINE_FIELD(touch_amplitude, 3, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_FREQUENCY_AMPLITUDE_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_FREQUENCY_AMPLITUDE, TOVARINE_FREQUENCY_AMPLITUDE_LENGTH,
                    "tovarine_print_frequency_amplitude structure:", 18, fields);
}  // namespace frequency_amplitude
TOVARINE_CATALOG(frequency_amplitude::layout, "frequency_amplitude", get_set);

namespace general_parameters {
using record = tovarine_hid_feature_general_parameters;
// Byte 1 is cut into six fields and byte 2 into four, each given by its first bit and its width.
// With 0x5B in byte 1, xy_output_enable, adc_output_enable and channel_lock_enable are 1,
// map_coordinates is 0 and channel_lock_number is 5. With 0xE4 in byte 2 the corners are 0, 1, 2
// and 3 in the order listed. The widths in each byte must add up to eight without overlap, or one
// field would overwrite another's bits. Entries use the record's member names, so filter_fequency
// has to stay spelled as it is there.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(xy_output_enable, 1, 1, "%hhu").packed(0, 1),
    TOVARINE_FIELD(adc_output_enable, 1, 1, "%hhu").packed(1, 1),
    TOVARINE_FIELD(map_coordinates, 1, 1, "%hhu").packed(2, 1),
    TOVARINE_FIELD(channel_lock_enable, 1, 1, "%hhu").packed(3, 1),
    TOVARINE_FIELD(channel_lock_number, 1, 1, "%hhu").packed(4, 3),
    TOVARINE_FIELD(reserved, 1, 1, "%hhu").packed(7, 1),
    TOVARINE_FIELD(corner_lower_left, 2, 1, "%hhu").packed(0, 2),
    TOVARINE_FIELD(corner_upper_left, 2, 1, "%hhu").packed(2, 2),
    TOVARINE_FIELD(corner_lower_right, 2, 1, "%hhu").packed(4, 2),
    TOVARINE_FIELD(corner_upper_right, 2, 1, "%hhu").packed(6, 2),
    TOVARINE_FIELD(samples, 3, 2, "%hu"),
    TOVARINE_FIELD(filter_fequency, 5, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_GENERAL_PARAMETERS_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_GENERAL_PARAMETERS, TOVARINE_GENERAL_PARAMETERS_LENGTH,
                    "tovarine_hid_feature_general_parameters structure:", 20, fields);
}  // namespace general_parameters
TOVARINE_CATALOG(general_parameters::layout, "general_parameters", get_set);

// The register is read through one report and written through another.
namespace register_get {
using record = tovarine_hid_feature_register_get;
// register_info is a block of bytes rather than a number, so it is dumped in hex, each byte as two
// digits and a space.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(register_info, 1, TOVARINE_REGISTER_INFO_SIZE, "%02x ").hex_dump(0),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_REGISTER_GET_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_REGISTER_GET, TOVARINE_REGISTER_GET_LENGTH,
                    "tovarine_hid_feature_register_get structure:", 14, fields);
}  // namespace register_get
// This name is listed twice, here for get and below for set, under two report IDs. A lookup by
// name alone is therefore ambiguous; it has to consider the direction as well.
TOVARINE_CATALOG(register_get::layout, "asic_register", get);

namespace register_set {
using record = tovarine_hid_feature_register_set;
// No field has a conversion, because this record is only ever encoded and sent. The table still
// needs every field, since the writer builds the wire bytes from it.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, nullptr),
    TOVARINE_FIELD(register_id, 1, 1, nullptr),
    TOVARINE_FIELD(register_value, 2, 1, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_REGISTER_SET_LENGTH);
// The column is 0 as there is no printed field to align.
constexpr tovarine::protocol::report_layout layout = TOVARINE_LAYOUT(
    TOVARINE_REPORT_REGISTER_SET, TOVARINE_REGISTER_SET_LENGTH, "tovarine_hid_feature_register_set:", 0, fields);
}  // namespace register_set
TOVARINE_CATALOG(register_set::layout, "asic_register", set);

// debounce_post_up is read and written but has never been printed.
namespace pen_parameters {
using record = tovarine_hid_feature_pen_parameters;
// Byte 15 holds six fields that together use all eight bits. For 0x51, error_correction_enable,
// offset_correction_enable and tip_inverted are 1 and the three reserved fields are 0. The
// reserved bits have members of their own so that reading the record, changing a setting and
// writing it back does not clear them. The two-byte values at 1, 3, 5, 9 and 16 may hold up to
// 65535.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(proximity, 1, 2, "%hu"),
    TOVARINE_FIELD(auto_pen_threshold, 3, 2, "%hu"),
    TOVARINE_FIELD(auto_touch_threshold, 5, 2, "%hu"),
    TOVARINE_FIELD(adc_average, 7, 1, "%hhu"),
    TOVARINE_FIELD(coordinate_average, 8, 1, "%hhu"),
    TOVARINE_FIELD(offset_interval, 9, 2, "%hu"),
    TOVARINE_FIELD(debounce_pre_down, 11, 1, "%hhu"),
    TOVARINE_FIELD(debounce_post_down, 12, 1, "%hhu"),
    TOVARINE_FIELD(debounce_pre_up, 13, 1, "%hhu"),
    TOVARINE_FIELD(debounce_post_up, 14, 1, nullptr),
    TOVARINE_FIELD(error_correction_enable, 15, 1, "%hhu").packed(0, 1),
    TOVARINE_FIELD(reserved_1, 15, 1, "%hhu").packed(1, 3),
    TOVARINE_FIELD(offset_correction_enable, 15, 1, "%hhu").packed(4, 1),
    TOVARINE_FIELD(reserved_2, 15, 1, "%hhu").packed(5, 1),
    TOVARINE_FIELD(tip_inverted, 15, 1, "%hhu").packed(6, 1),
    TOVARINE_FIELD(reserved_3, 15, 1, "%hhu").packed(7, 1),
    TOVARINE_FIELD(interrupt_rate, 16, 2, "%hu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_PEN_PARAMETERS_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_PEN_PARAMETERS, TOVARINE_PEN_PARAMETERS_LENGTH,
                    "tovarine_hid_feature_pen_parameters structure:", 24, fields);
}  // namespace pen_parameters
TOVARINE_CATALOG(pen_parameters::layout, "pen_parameters", get_set);

namespace touch_parameters {
using record = tovarine_hid_feature_touch_parameters;
// The slopes and offsets can be negative, so they pair sign() with a signed conversion, while the
// scales and pressures use neither. Keep the two in step: the bits 0xFFF6 mean -10 in slope_down
// but 65526 in scale_x. In byte 13 only bit 0 is a setting; the other seven bits are carried as
// one reserved field.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(adc_average, 1, 1, "%hhu"),
    TOVARINE_FIELD(coordinate_average, 2, 1, "%hhu"),
    TOVARINE_FIELD(slope_down, 3, 2, "%hi").sign(),
    TOVARINE_FIELD(slope_liftoff, 5, 2, "%hi").sign(),
    TOVARINE_FIELD(slope_minimum, 7, 1, "%hhu"),
    TOVARINE_FIELD(pressure_single, 8, 2, "%hu"),
    TOVARINE_FIELD(pressure_multiple, 10, 2, "%hu"),
    TOVARINE_FIELD(gain, 12, 1, "%hhu"),
    TOVARINE_FIELD(error_correction_enable, 13, 1, "%hhu").packed(0, 1),
    TOVARINE_FIELD(reserved, 13, 1, "%hhu").packed(1, 7),
    TOVARINE_FIELD(scale_x, 14, 2, "%hu"),
    TOVARINE_FIELD(offset_x, 16, 2, "%hi").sign(),
    TOVARINE_FIELD(scale_y, 18, 2, "%hu"),
    TOVARINE_FIELD(offset_y, 20, 2, "%hi").sign(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_TOUCH_PARAMETERS_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_TOUCH_PARAMETERS, TOVARINE_TOUCH_PARAMETERS_LENGTH,
                    "tovarine_hid_feature_touch_parameters structure:", 24, fields);
}  // namespace touch_parameters
TOVARINE_CATALOG(touch_parameters::layout, "touch_parameters", get_set);

}  // namespace

// The older shape plus its set, all from one table.
#define TOVARINE_DEFINE_PARAMETER_REPORT(name, record_type, layout) \
    TOVARINE_DEFINE_OLDER_REPORT(name, record_type, layout)         \
    TOVARINE_DEFINE_REPORT_SET(tovarine_set_##name, record_type, layout)

extern "C" {

// These six reports read and write the same record, so one line with one layout defines both
// directions. The first argument is also pasted into the setter's name, giving
// tovarine_set_display_settings here, so renaming it changes the exported C function.
// asic_register is defined in two steps at the end because its get and set take different records
// and layouts, which the combined macro has no way to express.
TOVARINE_DEFINE_PARAMETER_REPORT(display_settings, tovarine_hid_feature_display_settings, display_settings::layout)
TOVARINE_DEFINE_PARAMETER_REPORT(device_configure, tovarine_hid_feature_device_configure, device_configure::layout)
TOVARINE_DEFINE_PARAMETER_REPORT(frequency_amplitude, tovarine_hid_feature_frequency_amplitude,
                                 frequency_amplitude::layout)
TOVARINE_DEFINE_PARAMETER_REPORT(general_parameters, tovarine_hid_feature_general_parameters,
                                 general_parameters::layout)
TOVARINE_DEFINE_PARAMETER_REPORT(pen_parameters, tovarine_hid_feature_pen_parameters, pen_parameters::layout)
TOVARINE_DEFINE_PARAMETER_REPORT(touch_parameters, tovarine_hid_feature_touch_parameters, touch_parameters::layout)

TOVARINE_DEFINE_OLDER_REPORT(asic_register, tovarine_hid_feature_register_get, register_get::layout)
TOVARINE_DEFINE_REPORT_SET(tovarine_set_asic_register, tovarine_hid_feature_register_set, register_set::layout)

}  // extern "C"
