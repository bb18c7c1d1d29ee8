// Output, peripheral and calibration reports: settings of the newer
// generation, whose `_ref` form does the work without a failure line.
#include <cstdint>

#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/parameters.h"

namespace {

using tovarine::protocol::report_field;

// A print-only view of some bits of a member, under a name of its own.
constexpr report_field bit_view(report_field field, const char* name, uint8_t bit, const char* conversion) {
    // The field arrives by value, so the caller's entry stays as it was and only the copy is
    // narrowed to one bit. Offset and size carry over from the source field, which is why a view
    // needs no layout numbers of its own.
    report_field view = field.packed(bit, 1).print_only();
    // The name is replaced after the copy because a view has no record member behind it. The
    // pointer is kept as it is, so pass a string literal or something else that lives as long as
    // the table.
    view.name = name;
    view.conversion = conversion;
    return view;
}

namespace output {
using record = tovarine_hid_feature_output_parameters;
// A name belongs to a value by its position: 0 is REAL_TIME, 1 is TRANSMIT_ON_CONFIRM and 2 is
// TRANSMIT_ON_HOST_COMMAND. Add new names at the end, since reordering would relabel the existing
// values.
const char* const mode_names[] = {"REAL_TIME", "TRANSMIT_ON_CONFIRM", "TRANSMIT_ON_HOST_COMMAND"};
// compression is read as two bits, so it can only arrive as 0 to 3, and the four names cover all
// of these.
const char* const compression_names[] = {"TOVARINE_OUTPUT_UNCOMPRESSED_LORES", "TOVARINE_OUTPUT_COMPRESSED_LORES",
                                         "TOVARINE_OUTPUT_UNCOMPRESSED_HIRES", "TOVARINE_OUTPUT_COMPRESSED_HIRES"};
// The entries name only a member, so the record type comes from the `record` alias of the
// enclosing namespace. The two numbers are the place and size in the wire report, ending here at
// byte 9. That byte is shared: save_as_default is bit 0 and load_factory_settings bit 7, so 0x01
// sets the first, 0x80 the second and 0x81 both.
constexpr report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(output_report, 1, 4, "0x%04lx").sign(),
    TOVARINE_FIELD(real_time, 5, 1, "%d: %s").named(mode_names),
    // Masked on read only: a wider value goes out as its low byte.
    TOVARINE_FIELD(compression, 6, 1, "%d: %s").packed(0, 2).named(compression_names),
    TOVARINE_FIELD(packets_per_second, 7, 2, "%d").column(23),
    TOVARINE_FIELD(save_as_default, 9, 1, "%d").packed(0, 1).flag().column(23),
    TOVARINE_FIELD(load_factory_settings, 9, 1, "%d").packed(7, 1).flag().column(23),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_OUTPUT_CONFIGURATION_LENGTH);
// The 24 applies to the whole table, while the last three fields carry a column of 23 that
// overrides it.
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_OUTPUT_CONFIGURATION, TOVARINE_OUTPUT_CONFIGURATION_LENGTH,
                    "tovarine_hid_feature_output_parameters:", 24, fields);
}  // namespace output
TOVARINE_CATALOG(output::layout, "output_configuration", get_set);

namespace peripheral {
using record = tovarine_hid_feature_peripheral_configuration;
// The whole byte has no conversion, so it is read and written but not printed. It is a named
// constant because the three views below are cut from it and must share its offset.
constexpr report_field card_output = TOVARINE_FIELD(mag_card_output, 1, 1, nullptr);
// Byte 1 appears four times, but only card_output moves it; the views just print its bits. A value
// of 0x0D prints 1 for all three, and 0x04 prints 1 for keyboard_output alone. Bit 1 shows in no
// view, though card_output still carries it. The reserved bytes 2 to 15 are listed so that a
// record that was read and is written back keeps what the pad had there.
constexpr report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    card_output,
    bit_view(card_output, "oem_output", 0, "%d"),
    bit_view(card_output, "keyboard_output", 2, "%d"),
    bit_view(card_output, "keyboard_preamble", 3, "%d"),
    TOVARINE_FIELD(reserved1, 2, 1, "%u"),
    TOVARINE_FIELD(reserved2, 3, 1, "%u"),
    TOVARINE_FIELD(reserved3, 4, 1, "%u"),
    TOVARINE_FIELD(reserved4, 5, 1, "%u"),
    TOVARINE_FIELD(reserved5, 6, 1, "%u"),
    TOVARINE_FIELD(reserved6, 7, 1, "%u"),
    TOVARINE_FIELD(reserved7, 8, 1, "%u"),
    TOVARINE_FIELD(reserved8, 9, 1, "%u"),
    TOVARINE_FIELD(reserved9, 10, 1, "%u"),
    TOVARINE_FIELD(reserved10, 11, 1, "%u"),
    TOVARINE_FIELD(reserved11, 12, 1, "%u"),
    TOVARINE_FIELD(reserved12, 13, 1, "%u"),
    TOVARINE_FIELD(reserved13, 14, 1, "%u"),
    TOVARINE_FIELD(reserved14, 15, 1, "%u"),
    TOVARINE_FIELD(save_as_default, 16, 1, "%d").packed(0, 1).flag(),
    TOVARINE_FIELD(load_factory_settings, 16, 1, "%d").packed(7, 1).flag(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_PERIPHERAL_CONFIGURATION_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_PERIPHERAL_CONFIGURATION, TOVARINE_PERIPHERAL_CONFIGURATION_LENGTH,
                    "tovarine_hid_feature_peripheral_configuration:", 24, fields);
}  // namespace peripheral
TOVARINE_CATALOG(peripheral::layout, "peripheral_configuration", get_set);

// report_id is the report's constant, whatever the pad put in byte 0.
namespace calibration {
using record = tovarine_hid_feature_calibration_data;
// The two-byte values start at byte 3 and the four-byte ones at byte 17, so the last ends at byte
// 48. Fields marked sign() are widened as signed: 0xFFFF in RotationSINScaled is -1, while in
// RotationScale it is 65535. Moving or resizing one field shifts the offsets of all those after
// it.
constexpr report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu").print_only(),
    TOVARINE_FIELD(CalibrationType, 1, 1, "%hhu"),
    TOVARINE_FIELD(isCalibrated, 2, 1, "%d").packed(0, 1).flag(),
    TOVARINE_FIELD(RotationScale, 3, 2, "%d"),
    TOVARINE_FIELD(LocalMultiplierScale, 5, 2, "%d"),
    TOVARINE_FIELD(HostMultiplierScale, 7, 2, "%d"),
    TOVARINE_FIELD(RotationSINScaled, 9, 2, "%d").sign(),
    TOVARINE_FIELD(RotationCOSScaled, 11, 2, "%d").sign(),
    TOVARINE_FIELD(LocalWidthCalibrated, 13, 2, "%d"),
    TOVARINE_FIELD(LocalHeightCalibrated, 15, 2, "%d"),
    TOVARINE_FIELD(LocalXMultiplierScaled, 17, 4, "%ld").sign(),
    TOVARINE_FIELD(LocalXOffset, 21, 4, "%ld").sign(),
    TOVARINE_FIELD(LocalYMultiplierScaled, 25, 4, "%ld").sign(),
    TOVARINE_FIELD(LocalYOffset, 29, 4, "%ld").sign(),
    TOVARINE_FIELD(HostXMultiplierScaled, 33, 4, "%ld").sign(),
    TOVARINE_FIELD(HostXOffset, 37, 4, "%ld").sign(),
    TOVARINE_FIELD(HostYMultiplierScaled, 41, 4, "%ld").sign(),
    TOVARINE_FIELD(HostYOffset, 45, 4, "%ld").sign(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_CALIBRATION_DATA_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_CALIBRATION_DATA, TOVARINE_CALIBRATION_DATA_LENGTH,
                    "tovarine_hid_feature_calibration_data:", 24, fields);
}  // namespace calibration
TOVARINE_CATALOG(calibration::layout, "calibration_data", get_set);

}  // namespace

// The set of this generation logs its exit once the report is built, before
// the exchange, so a hung transfer shows as the driver's, not as the setter's.
#define TOVARINE_DEFINE_NEWER_SET(function, record_type, layout)                            \
    int function(tovarine_device* device, record_type record) {                             \
        uint8_t wire[(layout).length];                                                      \
        {                                                                                   \
            TOVARINE_ENTER();                                                               \
            ::tovarine::protocol::encode_report(layout, &record, wire);                     \
            tovarine_scope_.at(__LINE__);                                                   \
        }                                                                                   \
        return tovarine_hid_set_feature_report(device, wire, (layout).length) == 1 ? 1 : 0; \
    }

extern "C" {

// The setters take the record by value, so encoding works on a private copy. The wire buffer is
// declared outside the logged block because the transfer still needs it after that block has
// ended. Any transfer result other than 1, negative ones included, is returned as 0.
TOVARINE_DEFINE_NEWER_REPORT(output_configuration, tovarine_hid_feature_output_parameters, output::layout)
TOVARINE_DEFINE_NEWER_SET(tovarine_set_output_configuration, tovarine_hid_feature_output_parameters, output::layout)

TOVARINE_DEFINE_NEWER_REPORT(peripheral_configuration, tovarine_hid_feature_peripheral_configuration,
                             peripheral::layout)
TOVARINE_DEFINE_NEWER_SET(tovarine_set_peripheral_configuration, tovarine_hid_feature_peripheral_configuration,
                          peripheral::layout)

TOVARINE_DEFINE_NEWER_REPORT(calibration_data, tovarine_hid_feature_calibration_data, calibration::layout)
TOVARINE_DEFINE_NEWER_SET(tovarine_set_calibration_data, tovarine_hid_feature_calibration_data, calibration::layout)

}  // extern "C"
