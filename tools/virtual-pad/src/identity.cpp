// What a pad says about itself: capabilities, display information, versions,
// serial number and the other identity reports, with a plausible default pad.
#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

// Each entry gives a name, a report id, the image length and the fields. The length counts the id
// in byte 0, so offsets start at 1 and a field must end within the length: reserved_14 at 61 with
// 4 bytes just fills the 65 of capabilities. The engine in fields.cpp doesn't check this.
const std::vector<ReportTable>& identity_tables() {
    using namespace report_id;
    // Multi-byte integers are little-endian on the wire, as read_field joins them. The calibrate
    // report packs two fields into one byte, the mode in bit 0 and the point in bits 3 to 7, so
    // mode 1 with point 5 is 0x29.
    static const std::vector<ReportTable> tables = {
        {"capabilities",
         kCapabilities,
         65,
         {VP_INT("supported_reports", 1, 2),
          VP_INT("coordinate_modes", 3, 1),
          VP_INT("reserved_1", 4, 1),
          VP_INT("display_id", 5, 1),
          VP_INT("brightness_levels", 6, 1),
          VP_INT("contrast_levels", 7, 1),
          VP_INT("color_depth", 8, 1),
          VP_INT("display_width", 9, 2),
          VP_INT("display_height", 11, 2),
          VP_INT("digitizer_width", 13, 2),
          VP_INT("digitizer_height", 15, 2),
          VP_INT("coordinate_xmin", 17, 2),
          VP_INT("coordinate_xmax", 19, 2),
          VP_INT("coordinate_ymin", 21, 2),
          VP_INT("coordinate_ymax", 23, 2),
          VP_INT("calibration_x_min", 25, 2),
          VP_INT("calibration_x_max", 27, 2),
          VP_INT("calibration_y_min", 29, 2),
          VP_INT("calibration_y_max", 31, 2),
          VP_INT("reserved_4", 33, 4),
          VP_INT("reserved_5", 37, 4),
          VP_INT("mag_reader_id", 41, 1),
          VP_INT("reserved_6", 42, 1),
          VP_INT("reserved_7", 43, 2),
          VP_INT("supports_screens_resources", 45, 1),
          VP_INT("reserved_9", 46, 1),
          VP_INT("reserved_10", 47, 2),
          VP_INT("reserved_11", 49, 4),
          VP_INT("reserved_12", 53, 4),
          VP_INT("reserved_13", 57, 4),
          VP_INT("reserved_14", 61, 4)}},
        {"display_info",
         kDisplayInfo,
         10,
         {VP_INT("width", 1, 2), VP_INT("height", 3, 2), VP_INT("color_depth", 5, 1), VP_INT("text_width", 6, 1),
          VP_INT("text_height", 7, 1), VP_INT("region_count", 8, 1), VP_INT("max_caption_length", 9, 1)}},
        {"version",
         kVersion,
         9,
         {VP_INT("kernel_major", 1, 1), VP_INT("kernel_minor", 2, 1), VP_INT("kernel_release", 3, 1),
          VP_INT("firmware_major", 4, 1), VP_INT("firmware_minor", 5, 1), VP_INT("firmware_release", 6, 1),
          VP_INT("asic_signature", 7, 2)}},
        {"serial_number", kSerialNumber, 35, {VP_TEXT("serial_number", 1, 34)}},
        {"coordinate_range",
         kCoordinateRange,
         9,
         {VP_INT("x_min", 1, 2), VP_INT("x_max", 3, 2), VP_INT("y_min", 5, 2), VP_INT("y_max", 7, 2)}},
        {"contact_count_maximum", kContactCountMaximum, 2, {VP_INT("contact_count_max", 1, 1)}},
        {"operating_modes",
         kOperatingModes,
         5,
         {VP_INT("supported_modes", 1, 1), VP_INT("acquisition_mode", 2, 1), VP_INT("touch_mode", 3, 1),
          VP_INT("pen_mode", 4, 1)}},
        {"calibrate", kCalibrationState, 2, {VP_BITS("calibration_mode", 1, 0, 1), VP_BITS("point", 1, 3, 5)}},
        {"power_state", kPowerState, 2, {VP_INT("power_state", 1, 1)}},
        {"error_correction_table", kErrorCorrectionTable, 2049, {VP_RAW("data", 1, 2048)}},
    };
    return tables;
}

// A 240 x 64 black-and-white pad with pen input and a digitizer of 2400 x 640;
// `seed` makes the serial number and the error-correction table (so the UUID)
// differ between pads of one testbed.
void fill_default_identity(PadModel& model, int seed) {
    // Every image is made at its full length, with its id in byte 0, before any field is set. This
    // also discards earlier identity values, and fields without a default below, such as
    // coordinate_xmin, stay 0.
    for (const ReportTable& table : identity_tables()) {
        Bytes image(table.length, 0);
        image[0] = table.id;
        model.images[table.id] = image;
    }
    // Keys are the table name and the field name joined by a dot. Some facts stand in several
    // reports and must change together: the display size in capabilities and display_info, and the
    // highest coordinates, one less than the digitizer size (2400 gives 2399), in capabilities and
    // coordinate_range. The framebuffer takes its size from display_info. The region count of 16
    // and caption length of 20 are what the region lists in default_reports() are sized for.
    const std::pair<const char*, const char*> defaults[] = {
        {"capabilities.supported_reports", "5"},
        {"capabilities.coordinate_modes", "1"},
        {"capabilities.display_id", "1"},
        {"capabilities.brightness_levels", "1"},
        {"capabilities.contrast_levels", "1"},
        {"capabilities.color_depth", "1"},
        {"capabilities.display_width", "240"},
        {"capabilities.display_height", "64"},
        {"capabilities.digitizer_width", "2400"},
        {"capabilities.digitizer_height", "640"},
        {"capabilities.coordinate_xmax", "2399"},
        {"capabilities.coordinate_ymax", "639"},
        {"capabilities.calibration_x_max", "2399"},
        {"capabilities.calibration_y_max", "639"},
        {"capabilities.supports_screens_resources", "1"},
        {"display_info.width", "240"},
        {"display_info.height", "64"},
        {"display_info.color_depth", "1"},
        {"display_info.text_width", "40"},
        {"display_info.text_height", "8"},
        {"display_info.region_count", "16"},
        {"display_info.max_caption_length", "20"},
        {"version.kernel_major", "0x01"},
        {"version.kernel_minor", "0x02"},
        {"version.kernel_release", "0x03"},
        {"version.firmware_major", "0x02"},
        {"version.firmware_minor", "0x10"},
        {"version.firmware_release", "0x05"},
        {"version.asic_signature", "0x5a17"},
        {"coordinate_range.x_max", "2399"},
        {"coordinate_range.y_max", "639"},
        {"contact_count_maximum.contact_count_max", "1"},
        {"operating_modes.supported_modes", "3"},
        {"operating_modes.acquisition_mode", "1"},
        {"operating_modes.pen_mode", "2"},
    };
    for (const auto& entry : defaults) model.set_field(entry.first, entry.second);
    char serial[32];
    // Seed 0 gives "VP00000001". Eight digits are a minimum, but even the longest int fits the
    // buffer and the 34-byte text field.
    snprintf(serial, sizeof serial, "VP%08d", 1 + seed);
    model.set_field("serial_number.serial_number", serial);
    // A reference, so the loop below fills the stored image itself, which the first loop has
    // already sized to 2049 bytes.
    Bytes& table = model.images[report_id::kErrorCorrectionTable];
    // Starts at 1 to leave the report id alone. Adding i >> 8 keeps the pattern from repeating
    // every 256 bytes: with seed 0, byte 1 is 7 but byte 257 is 8. Each seed step shifts all
    // values by 131, so byte 1 becomes 138 with seed 1. Seeds 256 apart give the same table and
    // differ only in the serial number.
    for (size_t i = 1; i < table.size(); ++i) table[i] = uint8_t((i * 7 + seed * 131 + (i >> 8)) & 0xff);
}

}  // namespace virtual_pad
