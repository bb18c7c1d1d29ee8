// Identity and capability reports: what a pad is and what state it is in.
#include <cstring>

#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"

namespace {

namespace capabilities {
using record = tovarine_hid_capabilities;
// The fields follow one another without gaps from byte 0 to byte 64. Reserved ones are listed too,
// so each wire byte has a place in the record. Widths are 1, 2 or 4 bytes, and an offset must
// equal the previous offset plus its width: digitizer_height at 15 takes 2 bytes, so
// coordinate_xmin starts at 17.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),        TOVARINE_FIELD(supported_reports, 1, 2, "%hu"),
    TOVARINE_FIELD(coordinate_modes, 3, 1, "%hhu"), TOVARINE_FIELD(reserved_1, 4, 1, nullptr),
    TOVARINE_FIELD(display_id, 5, 1, "%hhu"),       TOVARINE_FIELD(brightness_levels, 6, 1, "%hhu"),
    TOVARINE_FIELD(contrast_levels, 7, 1, "%hhu"),  TOVARINE_FIELD(color_depth, 8, 1, "%hhu"),
    TOVARINE_FIELD(display_width, 9, 2, "%hu"),     TOVARINE_FIELD(display_height, 11, 2, "%hu"),
    TOVARINE_FIELD(digitizer_width, 13, 2, "%hu"),  TOVARINE_FIELD(digitizer_height, 15, 2, "%hu"),
    TOVARINE_FIELD(coordinate_xmin, 17, 2, "%hu"),  TOVARINE_FIELD(coordinate_xmax, 19, 2, "%hu"),
    TOVARINE_FIELD(coordinate_ymin, 21, 2, "%hu"),  TOVARINE_FIELD(coordinate_ymax, 23, 2, "%hu"),
    TOVARINE_FIELD(calibration_x_min, 25, 2, "%u"), TOVARINE_FIELD(calibration_x_max, 27, 2, "%u"),
    TOVARINE_FIELD(calibration_y_min, 29, 2, "%u"), TOVARINE_FIELD(calibration_y_max, 31, 2, "%u"),
    TOVARINE_FIELD(reserved_4, 33, 4, "%u"),        TOVARINE_FIELD(reserved_5, 37, 4, "%u"),
    TOVARINE_FIELD(mag_reader_id, 41, 1, "%hhu"),   TOVARINE_FIELD(reserved_6, 42, 1, "%hhu"),
    TOVARINE_FIELD(reserved_7, 43, 2, "%hu"),       TOVARINE_FIELD(supports_screens_resources, 45, 1, "%u"),
    TOVARINE_FIELD(reserved_9, 46, 1, "%u"),        TOVARINE_FIELD(reserved_10, 47, 2, "%u").sign(),
    TOVARINE_FIELD(reserved_11, 49, 4, "%u"),       TOVARINE_FIELD(reserved_12, 53, 4, "%u"),
    TOVARINE_FIELD(reserved_13, 57, 4, "%u"),       TOVARINE_FIELD(reserved_14, 61, 4, "%u"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_CAPABILITIES_LENGTH);
constexpr tovarine::protocol::report_layout layout = TOVARINE_LAYOUT(
    TOVARINE_REPORT_CAPABILITIES, TOVARINE_CAPABILITIES_LENGTH, "tovarine_hid_capabilities structure:", 26, fields);
}  // namespace capabilities
TOVARINE_CATALOG(capabilities::layout, "capabilities", get);

namespace display_info {
using record = tovarine_hid_feature_display_info;
// Only width and height take two bytes; the six fields after them take one each, which ends the
// report at byte 9. Two-byte values are little-endian, so 0x40 0x01 in bytes 1 and 2 is a width of
// 320.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),    TOVARINE_FIELD(width, 1, 2, "%hu"),
    TOVARINE_FIELD(height, 3, 2, "%hu"),        TOVARINE_FIELD(color_depth, 5, 1, "%hhu"),
    TOVARINE_FIELD(text_width, 6, 1, "%hhu"),   TOVARINE_FIELD(text_height, 7, 1, "%hhu"),
    TOVARINE_FIELD(region_count, 8, 1, "%hhu"), TOVARINE_FIELD(max_caption_length, 9, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_DISPLAY_INFO_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_DISPLAY_INFO, TOVARINE_DISPLAY_INFO_LENGTH,
                    "tovarine_hid_feature_display_info structure:", 20, fields);
}  // namespace display_info
TOVARINE_CATALOG(display_info::layout, "display_info", get);

// The version bytes are binary-coded decimal; the record keeps them raw and
// the binding decodes them.
namespace version {
using record = tovarine_hid_feature_version;
// Each version is three separate bytes, not one number, so a byte order conversion must not be
// applied to it. The print format shows the raw bytes: 0x12 prints as 18, although it stands for
// 12 in binary-coded decimal.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(kernel_version, 1, 3, "%hhu").dotted(),
    TOVARINE_FIELD(firmware_version, 4, 3, "%hhu").dotted(),
    TOVARINE_FIELD(asic_signature, 7, 2, "%hu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_VERSION_LENGTH);
constexpr tovarine::protocol::report_layout layout = TOVARINE_LAYOUT(
    TOVARINE_REPORT_VERSION, TOVARINE_VERSION_LENGTH, "tovarine_hid_feature_version structure:", 18, fields);
}  // namespace version
TOVARINE_CATALOG(version::layout, "version", get);

// Wire bytes 1 to 32 land in the text; the get then applies the NUL rules.
namespace serial_number {
using record = tovarine_hid_feature_serial_number;
// The pad sends 32 text bytes with no guarantee of a terminator, so the decoded field cannot be
// used as a C string until tovarine_get_serial_number has worked on it.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(serial_number, 1, 32, "'%s'").text(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_SERIAL_NUMBER_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_SERIAL_NUMBER, TOVARINE_SERIAL_NUMBER_LENGTH,
                    "tovarine_hid_feature_serial_number structure:", 14, fields);
// Must equal the width of the serial_number field in the table above, since the terminator and the
// clean-up loop work from this count.
constexpr size_t text_bytes = 32;
}  // namespace serial_number
TOVARINE_CATALOG(serial_number::layout, "serial_number", get);

namespace coordinate_range {
using record = tovarine_hid_feature_coordinate_range;
// Four 16-bit limits follow the ID, each axis as minimum then maximum, so the report ends at byte
// 8.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"), TOVARINE_FIELD(x_min, 1, 2, "%hu"), TOVARINE_FIELD(x_max, 3, 2, "%hu"),
    TOVARINE_FIELD(y_min, 5, 2, "%hu"),      TOVARINE_FIELD(y_max, 7, 2, "%hu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_COORDINATE_RANGE_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_COORDINATE_RANGE, TOVARINE_COORDINATE_RANGE_LENGTH,
                    "tovarine_hid_feature_coordinate_range structure:", 10, fields);
}  // namespace coordinate_range
TOVARINE_CATALOG(coordinate_range::layout, "coordinate_range", get);

namespace contact_count_maximum {
using record = tovarine_hid_feature_contact_count_maximum;
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(contact_count_max, 1, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_CONTACT_COUNT_MAXIMUM_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_CONTACT_COUNT_MAXIMUM, TOVARINE_CONTACT_COUNT_MAXIMUM_LENGTH,
                    "tovarine_hid_feature_contact_count_maximum structure:", 18, fields);
}  // namespace contact_count_maximum
TOVARINE_CATALOG(contact_count_maximum::layout, "contact_count_maximum", get);

// `reserved` is not on the wire and not printed; it stays 0.
namespace operating_modes {
using record = tovarine_hid_feature_operating_modes;
// The mask of supported modes comes before the three current settings, one byte each, in bytes 1
// to 4.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),        TOVARINE_FIELD(supported_modes, 1, 1, "%hhu"),
    TOVARINE_FIELD(acquisition_mode, 2, 1, "%hhu"), TOVARINE_FIELD(touch_mode, 3, 1, "%hhu"),
    TOVARINE_FIELD(pen_mode, 4, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_OPERATING_MODES_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_OPERATING_MODES, TOVARINE_OPERATING_MODES_LENGTH,
                    "tovarine_hid_feature_operating_modes structure:", 17, fields);
}  // namespace operating_modes
TOVARINE_CATALOG(operating_modes::layout, "operating_modes", get);

namespace calibrate {
using record = tovarine_hid_feature_calibrate;
// Both values share byte 1: calibration_mode is bit 0 and point is the five bits from bit 3 up. A
// byte of 0x29 gives mode 1 and point 5. Bits 1 and 2 have no field and are dropped.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(calibration_mode, 1, 1, "%hhu").packed(0, 1),
    TOVARINE_FIELD(point, 1, 1, "%hhu").packed(3, 5),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_CALIBRATE_LENGTH);
constexpr tovarine::protocol::report_layout layout = TOVARINE_LAYOUT(
    TOVARINE_REPORT_CALIBRATE, TOVARINE_CALIBRATE_LENGTH, "tovarine_hid_feature_calibrate structure:", 24, fields);
// A calibration that is being started or stopped must settle before and
// after its state is read.
constexpr uint32_t polls_before = 2103;
// Both counts are far higher than the 100 polls the start and cancel commands use, so a state read
// can block much longer than those do.
constexpr uint32_t polls_after = 2104;
}  // namespace calibrate
TOVARINE_CATALOG(calibrate::layout, "calibrate_state", get);

namespace power_state {
using record = tovarine_hid_feature_power_state;
// The command that sets the power state has its own table for the same record type, with its own
// report ID and length and without a report_id field. A change to the record has to be checked
// against both tables.
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(power_state, 1, 1, "%hhu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_POWER_STATE_LENGTH);
constexpr tovarine::protocol::report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_POWER_STATE, TOVARINE_POWER_STATE_LENGTH,
                    "tovarine_hid_feature_power_state structure:", 18, fields);
}  // namespace power_state
TOVARINE_CATALOG(power_state::layout, "power_state", get);

}  // namespace

extern "C" {

// The reports defined through these macros need nothing beyond their table. The serial number and
// the calibration state are written out below because they add steps around the read.
TOVARINE_DEFINE_OLDER_REPORT(capabilities, tovarine_hid_capabilities, capabilities::layout)
TOVARINE_DEFINE_OLDER_REPORT(display_info, tovarine_hid_feature_display_info, display_info::layout)
TOVARINE_DEFINE_OLDER_REPORT(version, tovarine_hid_feature_version, version::layout)
TOVARINE_DEFINE_OLDER_REPORT(coordinate_range, tovarine_hid_feature_coordinate_range, coordinate_range::layout)
TOVARINE_DEFINE_OLDER_REPORT(contact_count_maximum, tovarine_hid_feature_contact_count_maximum,
                             contact_count_maximum::layout)
TOVARINE_DEFINE_OLDER_REPORT(operating_modes, tovarine_hid_feature_operating_modes, operating_modes::layout)

TOVARINE_DEFINE_REPORT_GET(tovarine_get_power_state, tovarine_hid_feature_power_state, power_state::layout)
TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_power_state, tovarine_hid_feature_power_state, power_state::layout)

tovarine_hid_feature_serial_number tovarine_get_serial_number(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_serial_number result;
    // The record is not cleared beforehand, because no path returns before this read. An early
    // return added above it would hand back uninitialised data.
    TOVARINE_READ_REPORT(device, serial_number::layout, result);
    // At most 31 characters; unprogrammed memory reads as 0xFF and ends the text too.
    char* text = result.serial_number;
    // This overwrites the last of the 32 bytes whatever it held, so a serial number that fills the
    // field loses its final character. In return, the text is terminated even when the pad sent no
    // NUL.
    text[serial_number::text_bytes - 1] = '\0';
    // Every 0xFF is replaced, not just the first, so 'A', 'B' and thirty bytes of 0xFF become
    // "AB". The cast is needed where char is signed: there the byte compares as -1 and would never
    // equal 0xFF.
    for (size_t i = 0; i < serial_number::text_bytes; ++i)
        if (static_cast<unsigned char>(text[i]) == 0xFF) text[i] = '\0';
    TOVARINE_RETURN(result);
}
TOVARINE_DEFINE_REPORT_GET_REF(tovarine_get_serial_number_ref, tovarine_hid_feature_serial_number,
                               tovarine_get_serial_number)
TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_serial_number, tovarine_hid_feature_serial_number, serial_number::layout)

tovarine_hid_feature_calibrate tovarine_get_calibrate_state(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_calibrate result;
    // The wait below can return before the read, so the record is cleared first. A caller
    // recognises that case by report_id 0.
    std::memset(&result, 0, sizeof result);
    // A pad that stays busy for all polls is not read at all, since its state could still be
    // changing.
    if (!wait_for_interlock(device, calibrate::polls_before, TOVARINE_INTERLOCK_CALIBRATION)) TOVARINE_RETURN(result);
    TOVARINE_READ_REPORT(device, calibrate::layout, result);
    // The result is ignored on purpose: the state has already been read and is returned even if
    // the pad is still busy. The wait only delays the return, so that the caller's next command is
    // more likely to find the pad settled.
    wait_for_interlock(device, calibrate::polls_after, TOVARINE_INTERLOCK_CALIBRATION);
    TOVARINE_RETURN(result);
}
TOVARINE_DEFINE_REPORT_GET_REF(tovarine_get_calibrate_state_ref, tovarine_hid_feature_calibrate,
                               tovarine_get_calibrate_state)
TOVARINE_DEFINE_REPORT_PRINT(tovarine_print_calibrate_state, tovarine_hid_feature_calibrate, calibrate::layout)

}  // extern "C"
