// Every parameter, output, peripheral and calibration report read from wire
// images written here byte by byte: exact field values and exact prints.
#include <functional>

#include "report_fixture.h"

namespace parameters_test {
namespace {

// Plants byte images in the virtual pad, reads them through the library and compares the decoded
// fields and the printed text with fixed values. Most tests go through read() of the fixture,
// which takes the report ID from byte 0 of the image, demands a single get of the given length and
// repeats the read through the _ref form into a record filled with 0xAB. The record it returns is
// then checked field by field, and its print as one whole string. The mask and calibration tests
// plant their images directly, while the tests of prints alone build records in memory and
// exchange nothing.
class ReadTest : public ReportTest {};

TEST_F(ReadTest, DisplaySettings) {
    // The closing 7 is the length the get must ask for, with the ID byte counted in, so six
    // payload bytes follow the ID. Each of them has a value of its own, so two fields read from
    // each other's offsets cannot pass.
    const auto r =
        read(Image(0x66, 7).u8(1, 200).u8(2, 7).u8(3, 0x10).u8(4, 0x20).u8(5, 0x30).u8(6, 0xFE),
             tovarine_get_display_settings, tovarine_get_display_settings_ref, tovarine_print_display_settings, 7);
    EXPECT_EQ(r.report_id, 0x66);
    EXPECT_EQ(r.brightness, 200);
    EXPECT_EQ(r.contrast, 7);
    EXPECT_EQ(r.red, 0x10);
    EXPECT_EQ(r.green, 0x20);
    EXPECT_EQ(r.blue, 0x30);
    EXPECT_EQ(r.set_command, 0xFE);
    // The text is compared whole, which pins the order of the fields, their alignment and the last
    // newline. For example, line(12, "report_id", "102") puts three spaces before the nine-letter
    // name, and 102 is 0x66 in decimal.
    EXPECT_EQ(printed([&] { tovarine_print_display_settings(&r); }),
              "tovarine_hid_feature_display_settings structure:\n" + line(12, "report_id", "102") +
                  line(12, "brightness", "200") + line(12, "contrast", "7") + line(12, "red", "16") +
                  line(12, "green", "32") + line(12, "blue", "48") + line(12, "set_command", "254"));
}

TEST_F(ReadTest, DeviceConfigure) {
    // 0x81 has its top bit set: a device_id taken as a signed byte would come out as -127 instead
    // of 129.
    const auto r = read(Image(0x0F, 3).u8(1, 3).u8(2, 0x81), tovarine_get_device_configure,
                        tovarine_get_device_configure_ref, tovarine_print_device_configure, 3);
    EXPECT_EQ(r.report_id, 0x0F);
    EXPECT_EQ(r.device_mode, 3);
    EXPECT_EQ(r.device_id, 0x81);
    EXPECT_EQ(printed([&] { tovarine_print_device_configure(&r); }),
              "tovarine_hid_feature_device_configure structure:\n" + line(12, "report_id", "15") +
                  line(12, "device_mode", "3") + line(12, "device_id", "129"));
}

TEST_F(ReadTest, FrequencyAmplitude) {
    // 255 is the top of the byte range and would turn into -1 if pen_amplitude were read as
    // signed.
    const auto r = read(Image(0x14, 4).u8(1, 12).u8(2, 255).u8(3, 64), tovarine_get_frequency_amplitude,
                        tovarine_get_frequency_amplitude_ref, tovarine_print_frequency_amplitude, 4);
    EXPECT_EQ(r.report_id, 0x14);
    EXPECT_EQ(r.frequency, 12);
    EXPECT_EQ(r.pen_amplitude, 255);
    EXPECT_EQ(r.touch_amplitude, 64);
    EXPECT_EQ(printed([&] { tovarine_print_frequency_amplitude(&r); }),
              "tovarine_print_frequency_amplitude structure:\n" + line(18, "report_id", "20") +
                  line(18, "frequency", "12") + line(18, "pen_amplitude", "255") + line(18, "touch_amplitude", "64"));
}

// Byte 1 = 1 101 0 1 0 1 and byte 2 = 11 10 01 00, from bit 7 down.
TEST_F(ReadTest, GeneralParametersUnpackTheirBits) {
    // Bits 4-6 of byte 1 hold the channel number, (0xD5 >> 4) & 7 = 5, and bit 7 above them is
    // reserved. The low four bits are switches of one bit each: bits 0 and 2 are set and bits 1
    // and 3 clear, which gives the two ones and the two zeros expected below. The 16-bit samples
    // value lies low byte first, 0x34 at offset 3 and 0x12 at offset 4.
    const auto r =
        read(Image(0x29, 6).u8(1, 0xD5).u8(2, 0xE4).le16(3, 0x1234).u8(5, 9), tovarine_get_general_parameters,
             tovarine_get_general_parameters_ref, tovarine_print_general_parameters, 6);
    EXPECT_EQ(r.report_id, 0x29);
    EXPECT_EQ(r.xy_output_enable, 1);
    EXPECT_EQ(r.adc_output_enable, 0);
    EXPECT_EQ(r.map_coordinates, 1);
    EXPECT_EQ(r.channel_lock_enable, 0);
    EXPECT_EQ(r.channel_lock_number, 5);
    EXPECT_EQ(r.reserved, 1);
    // The corners are two bits wide, starting with lower left in bits 0-1 of byte 2. With 0xE4
    // they hold 0, 1, 2 and 3, one value each, so an exchange of any two of them fails here.
    EXPECT_EQ(r.corner_lower_left, 0);
    EXPECT_EQ(r.corner_upper_left, 1);
    EXPECT_EQ(r.corner_lower_right, 2);
    EXPECT_EQ(r.corner_upper_right, 3);
    EXPECT_EQ(r.samples, 0x1234);
    EXPECT_EQ(r.filter_fequency, 9);
    const int c = 20;
    // The last line is spelled out but keeps the rule of line(): five spaces and the 15 letters of
    // filter_fequency end at column 20. The 4660 printed for samples is 0x1234.
    EXPECT_EQ(printed([&] { tovarine_print_general_parameters(&r); }),
              "tovarine_hid_feature_general_parameters structure:\n" + line(c, "report_id", "41") +
                  line(c, "xy_output_enable", "1") + line(c, "adc_output_enable", "0") +
                  line(c, "map_coordinates", "1") + line(c, "channel_lock_enable", "0") +
                  line(c, "channel_lock_number", "5") + line(c, "reserved", "1") + line(c, "corner_lower_left", "0") +
                  line(c, "corner_upper_left", "1") + line(c, "corner_lower_right", "2") +
                  line(c, "corner_upper_right", "3") + line(c, "samples", "4660") + "     filter_fequency = 9\n");
}

TEST_F(ReadTest, AsicRegisterDumpsItsEightBytesOnOneLine) {
    Image image(0x2B, 9);
    const uint8_t info[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The payload starts at offset 1, after the report ID, so register byte i lies at 1 + i and
    // the eighth one ends the 9-byte report.
    for (int i = 0; i < 8; ++i) image.u8(1 + i, info[i]);
    const auto r =
        read(image, tovarine_get_asic_register, tovarine_get_asic_register_ref, tovarine_print_asic_register, 9);
    EXPECT_EQ(r.report_id, 0x2B);
    EXPECT_EQ(std::memcmp(r.register_info, info, 8), 0);
    // The dump uses two lowercase hex digits per byte, keeping the leading zero of 01, and puts a
    // space after each byte, the last one included. The names end at column 14 here, unlike in the
    // other reports.
    EXPECT_EQ(printed([&] { tovarine_print_asic_register(&r); }),
              "tovarine_hid_feature_register_get structure:\n"
              "     report_id = 43\n"
              " register_info =\n"
              "01 23 45 67 89 ab cd ef \n");
}

// Byte 15 = 1 0 1 1 011 1 from bit 7 down; debounce_post_up is read but not printed.
TEST_F(ReadTest, PenParameters) {
    // Taken from bit 0 up, byte 15 gives the one-byte fields from error_correction_enable to
    // reserved_3 in their order below: 1, then 3 from the three bits 1-3, then 1, 1, 0 and 1. In
    // numbers, (0xB7 >> 1) & 7 = 3. The 16-bit interrupt_rate fills offsets 16 and 17 and so ends
    // the 18-byte report.
    const auto r =
        read(Image(0x32, 18)
                 .le16(1, 300)
                 .le16(3, 0xBEEF)
                 .le16(5, 150)
                 .u8(7, 4)
                 .u8(8, 2)
                 .le16(9, 1000)
                 .u8(11, 11)
                 .u8(12, 12)
                 .u8(13, 13)
                 .u8(14, 14)
                 .u8(15, 0xB7)
                 .le16(16, 0xFFFF),
             tovarine_get_pen_parameters, tovarine_get_pen_parameters_ref, tovarine_print_pen_parameters, 18);
    EXPECT_EQ(r.report_id, 0x32);
    EXPECT_EQ(r.proximity, 300);
    // 0xBEEF and the 0xFFFF of interrupt_rate both have bit 15 set, so they show that these fields
    // are unsigned: they print as 48879 and 65535, not as negative numbers.
    EXPECT_EQ(r.auto_pen_threshold, 0xBEEF);
    EXPECT_EQ(r.auto_touch_threshold, 150);
    EXPECT_EQ(r.adc_average, 4);
    EXPECT_EQ(r.coordinate_average, 2);
    EXPECT_EQ(r.offset_interval, 1000);
    EXPECT_EQ(r.debounce_pre_down, 11);
    EXPECT_EQ(r.debounce_post_down, 12);
    EXPECT_EQ(r.debounce_pre_up, 13);
    // As the print leaves this field out, the comparison of prints inside read() cannot notice a
    // wrong value in it; this line checks the by-value form directly.
    EXPECT_EQ(r.debounce_post_up, 14);
    EXPECT_EQ(r.error_correction_enable, 1);
    EXPECT_EQ(r.reserved_1, 3);
    EXPECT_EQ(r.offset_correction_enable, 1);
    EXPECT_EQ(r.reserved_2, 1);
    EXPECT_EQ(r.tip_inverted, 0);
    EXPECT_EQ(r.reserved_3, 1);
    EXPECT_EQ(r.interrupt_rate, 0xFFFF);
    const int c = 24;
    EXPECT_EQ(printed([&] { tovarine_print_pen_parameters(&r); }),
              "tovarine_hid_feature_pen_parameters structure:\n" + line(c, "report_id", "50") +
                  line(c, "proximity", "300") + line(c, "auto_pen_threshold", "48879") +
                  line(c, "auto_touch_threshold", "150") + line(c, "adc_average", "4") +
                  line(c, "coordinate_average", "2") + line(c, "offset_interval", "1000") +
                  line(c, "debounce_pre_down", "11") + line(c, "debounce_post_down", "12") +
                  line(c, "debounce_pre_up", "13") + line(c, "error_correction_enable", "1") +
                  line(c, "reserved_1", "3") + line(c, "offset_correction_enable", "1") + line(c, "reserved_2", "1") +
                  line(c, "tip_inverted", "0") + line(c, "reserved_3", "1") + line(c, "interrupt_rate", "65535"));
}

TEST_F(ReadTest, TouchParametersSignedFields) {
    // Signed and unsigned 16-bit fields sit side by side, so equal wire bytes must decode
    // differently. 0xFFFF is 65535 in pressure_multiple but -1 in offset_x, and 0x8000 is 32768 in
    // scale_y but -32768 in offset_y. In slope_down, 0xFFFB stands for 65531 - 65536 = -5.
    const auto r =
        read(Image(0x3C, 22)
                 .u8(1, 4)
                 .u8(2, 3)
                 .le16(3, 0xFFFB)
                 .le16(5, static_cast<uint16_t>(-300))
                 .u8(7, 9)
                 .le16(8, 500)
                 .le16(10, 0xFFFF)
                 .u8(12, 16)
                 .u8(13, 0xFF)
                 .le16(14, 1000)
                 .le16(16, 0xFFFF)
                 .le16(18, 0x8000)
                 .le16(20, 0x8000),
             tovarine_get_touch_parameters, tovarine_get_touch_parameters_ref, tovarine_print_touch_parameters, 22);
    EXPECT_EQ(r.report_id, 0x3C);
    EXPECT_EQ(r.adc_average, 4);
    EXPECT_EQ(r.coordinate_average, 3);
    EXPECT_EQ(r.slope_down, -5);
    EXPECT_EQ(r.slope_liftoff, -300);
    EXPECT_EQ(r.slope_minimum, 9);
    EXPECT_EQ(r.pressure_single, 500);
    EXPECT_EQ(r.pressure_multiple, 0xFFFF);
    EXPECT_EQ(r.gain, 16);
    // Byte 13 is split into a flag of one bit and seven reserved bits, so 0xFF must yield 1 and
    // 0x7F. A flag read without its mask would give 255.
    EXPECT_EQ(r.error_correction_enable, 1);
    EXPECT_EQ(r.reserved, 0x7F);
    EXPECT_EQ(r.scale_x, 1000);
    EXPECT_EQ(r.offset_x, -1);
    EXPECT_EQ(r.scale_y, 0x8000);
    EXPECT_EQ(r.offset_y, -32768);
    const int c = 24;
    EXPECT_EQ(printed([&] { tovarine_print_touch_parameters(&r); }),
              "tovarine_hid_feature_touch_parameters structure:\n" + line(c, "report_id", "60") +
                  line(c, "adc_average", "4") + line(c, "coordinate_average", "3") + line(c, "slope_down", "-5") +
                  line(c, "slope_liftoff", "-300") + line(c, "slope_minimum", "9") + line(c, "pressure_single", "500") +
                  line(c, "pressure_multiple", "65535") + line(c, "gain", "16") +
                  line(c, "error_correction_enable", "1") + line(c, "reserved", "127") + line(c, "scale_x", "1000") +
                  line(c, "offset_x", "-1") + line(c, "scale_y", "32768") + line(c, "offset_y", "-32768"));
}

// The wire's 32-bit output_report is widened with its sign.
TEST_F(ReadTest, OutputConfiguration) {
    // Only bit 31 of output_report is set, the case where widening with and without the sign
    // differ: the first gives -2147483648, the second 2147483648. The compression byte 0x07
    // carries one bit beyond its two-bit field, so 0x07 & 3 = 3 must remain.
    const auto r = read(Image(0x5B, 10).le32(1, 0x80000000).u8(5, 2).u8(6, 0x07).le16(7, 400).u8(9, 0x81),
                        tovarine_get_output_configuration, tovarine_get_output_configuration_ref,
                        tovarine_print_output_configuration, 10);
    EXPECT_EQ(r.report_id, 0x5B);
    EXPECT_EQ(r.output_report, -2147483648ll);
    EXPECT_EQ(r.real_time, TOVARINE_OUTPUT_MODE_TRANSMIT_ON_HOST_COMMAND);
    EXPECT_EQ(r.compression, TOVARINE_OUTPUT_COMPRESSED_HIRES);
    EXPECT_EQ(r.packets_per_second, 400);
    EXPECT_EQ(r.save_as_default, 1);
    EXPECT_EQ(r.load_factory_settings, 1);
    // The negative output_report prints as 16 hex digits because its sign fills the upper 32 bits.
    // Both enumerations show their number first and then a name, and the names end at column 24.
    EXPECT_EQ(printed([&] { tovarine_print_output_configuration(&r); }),
              "tovarine_hid_feature_output_parameters:\n"
              "               report_id = 91\n"
              "           output_report = 0xffffffff80000000\n"
              "               real_time = 2: TRANSMIT_ON_HOST_COMMAND\n"
              "             compression = 3: TOVARINE_OUTPUT_COMPRESSED_HIRES\n"
              "     packets_per_second = 400\n"
              "        save_as_default = 1\n"
              "  load_factory_settings = 1\n");
}

// Only bits 0 and 7 of the flag byte and bits 0-1 of the compression byte count.
TEST_F(ReadTest, OutputConfigurationMasks) {
    // Each case traces the masks with other bits. 0xFC & 3 = 0 and 0x7E lacks both bit 0 and bit
    // 7, so nothing may come through from the bits around the fields. The last two cases set one
    // flag at a time, which ties save_as_default to bit 0 and load_factory_settings to bit 7.
    const struct {
        uint8_t compression_byte, flag_byte;
        int32_t compression;
        uint8_t save, load;
    } cases[] = {{0x07, 0x81, 3, 1, 1}, {0xFC, 0x7E, 0, 0, 0}, {0x06, 0x01, 2, 1, 0}, {0x01, 0x80, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.compression_byte) << " " << int(c.flag_byte));
        // The image is planted anew before each get, since the pad answers from what was set last
        // for this ID.
        pad_.set_feature_image(0x5B, Image(0x5B, 10).u8(6, c.compression_byte).u8(9, c.flag_byte));
        const auto r = tovarine_get_output_configuration(device_);
        EXPECT_EQ(r.compression, c.compression);
        EXPECT_EQ(r.save_as_default, c.save);
        EXPECT_EQ(r.load_factory_settings, c.load);
    }
}

TEST_F(ReadTest, PeripheralConfiguration) {
    Image image(0x5C, 17);
    // 0x0D is binary 1101, so bits 0, 2 and 3 are set and all three card lines print 1. Byte 16 is
    // the flag byte: 0x80 asks for load_factory_settings without save_as_default.
    image.u8(1, 0x0D).u8(16, 0x80);
    for (int i = 0; i < 14; ++i) image.u8(2 + i, static_cast<uint8_t>(0xF0 + i));
    const auto r = read(image, tovarine_get_peripheral_configuration, tovarine_get_peripheral_configuration_ref,
                        tovarine_print_peripheral_configuration, 17);
    EXPECT_EQ(r.report_id, 0x5C);
    EXPECT_EQ(r.mag_card_output, 0x0Du);
    // Gathers the separately named fields into an array so that one loop can check them: reserved1
    // comes from offset 2 and reserved14 from offset 15, with the values 0xF0 to 0xFD.
    const uint8_t reserved[14] = {r.reserved1,  r.reserved2,  r.reserved3,  r.reserved4, r.reserved5,
                                  r.reserved6,  r.reserved7,  r.reserved8,  r.reserved9, r.reserved10,
                                  r.reserved11, r.reserved12, r.reserved13, r.reserved14};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(reserved[i], 0xF0 + i) << "reserved" << i + 1;
    EXPECT_EQ(r.save_as_default, 0);
    EXPECT_EQ(r.load_factory_settings, 1);
    std::string expected = "tovarine_hid_feature_peripheral_configuration:\n" + line(24, "report_id", "92") +
                           "              oem_output = 1\n"
                           "         keyboard_output = 1\n"
                           "       keyboard_preamble = 1\n";
    for (int i = 0; i < 14; ++i) expected += line(24, "reserved" + std::to_string(i + 1), std::to_string(0xF0 + i));
    expected += line(24, "save_as_default", "0") + line(24, "load_factory_settings", "1");
    EXPECT_EQ(printed([&] { tovarine_print_peripheral_configuration(&r); }), expected);
}

// The print shows bits 0, 2 and 3 of the flags alone.
TEST_F(ReadTest, PeripheralPrintShowsTheThreeCardBits) {
    // The first three cases set one bit each and so tie every line to its own bit. 0xF2 sets the
    // other five bits of the byte, bits 1 and 4-7, and none of them may show.
    const struct {
        uint32_t flags;
        const char* oem;
        const char* keyboard;
        const char* preamble;
    } cases[] = {{0x01, "1", "0", "0"}, {0x04, "0", "1", "0"}, {0x08, "0", "0", "1"}, {0xF2, "0", "0", "0"}};
    for (const auto& c : cases) {
        auto r = zeroed<tovarine_hid_feature_peripheral_configuration>();
        r.mag_card_output = c.flags;
        const std::string out = printed([&] { tovarine_print_peripheral_configuration(&r); });
        // The three lines are searched for as one joined string, so they must also stand next to
        // each other and in this order.
        EXPECT_NE(out.find(line(24, "oem_output", c.oem) + line(24, "keyboard_output", c.keyboard) +
                           line(24, "keyboard_preamble", c.preamble)),
                  std::string::npos)
            << c.flags << "\n"
            << out;
    }
}

// report_id is the report's own ID even when the pad's byte 0 says otherwise.
TEST_F(ReadTest, CalibrationData) {
    // The eight 32-bit fields in wire order, starting at offset 17. They include both ends of the
    // signed range, 0x80000000 and 0x7FFFFFFF, since the record holds each of them widened with
    // its sign.
    const uint32_t wide[8] = {0xFFFFFFFF, 7, 0x80000000, 0x7FFFFFFF, 1024, static_cast<uint32_t>(-100), 5, 0};
    Image image(0x83, 49);
    image.u8(1, 3).u8(2, 0xFF).le16(3, 16384).le16(5, 1024).le16(7, 0xFFFF).le16(9, 0xFFFB).le16(11, 0x4000);
    image.le16(13, 240).le16(15, 64);
    for (int i = 0; i < 8; ++i) image.le32(17 + 4 * i, wide[i]);
    Image answer = image;
    // Only the answer's ID byte is altered. The shared read() does not fit here: it takes the ID
    // to plant and to expect from byte 0 of the image, which is now 0x00, so the test names 0x83
    // itself.
    answer.u8(0, 0x00);
    pad_.set_feature_image(0x83, answer);
    const auto r = tovarine_get_calibration_data(device_);
    // Must run before the second get further down, because it demands that the traffic hold
    // exactly one report.
    expect_one_get(0x83, 49);
    EXPECT_EQ(r.report_id, 0x83);
    EXPECT_EQ(r.CalibrationType, 3);
    // The wire byte is 0xFF, yet the record holds 1: the field is reduced to a flag and not copied
    // as it came.
    EXPECT_EQ(r.isCalibrated, 1);
    EXPECT_EQ(r.RotationScale, 16384);
    EXPECT_EQ(r.LocalMultiplierScale, 1024);
    EXPECT_EQ(r.HostMultiplierScale, 0xFFFF);
    EXPECT_EQ(r.RotationSINScaled, -5);
    EXPECT_EQ(r.RotationCOSScaled, 0x4000);
    EXPECT_EQ(r.LocalWidthCalibrated, 240);
    EXPECT_EQ(r.LocalHeightCalibrated, 64);
    EXPECT_EQ(r.LocalXMultiplierScaled, -1);
    EXPECT_EQ(r.LocalXOffset, 7);
    EXPECT_EQ(r.LocalYMultiplierScaled, -2147483648ll);
    EXPECT_EQ(r.LocalYOffset, 2147483647);
    EXPECT_EQ(r.HostXMultiplierScaled, 1024);
    EXPECT_EQ(r.HostXOffset, -100);
    EXPECT_EQ(r.HostYMultiplierScaled, 5);
    EXPECT_EQ(r.HostYOffset, 0);
    const int c = 24;
    EXPECT_EQ(printed([&] { tovarine_print_calibration_data(&r); }),
              "tovarine_hid_feature_calibration_data:\n" + line(c, "report_id", "131") +
                  line(c, "CalibrationType", "3") + line(c, "isCalibrated", "1") + line(c, "RotationScale", "16384") +
                  line(c, "LocalMultiplierScale", "1024") + line(c, "HostMultiplierScale", "65535") +
                  line(c, "RotationSINScaled", "-5") + line(c, "RotationCOSScaled", "16384") +
                  line(c, "LocalWidthCalibrated", "240") + line(c, "LocalHeightCalibrated", "64") +
                  line(c, "LocalXMultiplierScaled", "-1") + line(c, "LocalXOffset", "7") +
                  line(c, "LocalYMultiplierScaled", "-2147483648") + line(c, "LocalYOffset", "2147483647") +
                  line(c, "HostXMultiplierScaled", "1024") + line(c, "HostXOffset", "-100") +
                  line(c, "HostYMultiplierScaled", "5") + line(c, "HostYOffset", "0"));
    auto by_reference = zeroed<tovarine_hid_feature_calibration_data>();
    // A field the _ref form failed to fill would keep its 0xAB bytes and print differently from
    // the by-value record. As report_id is among the printed fields, this also checks that the
    // form puts in 0x83 and not the pad's 0x00.
    std::memset(&by_reference, 0xAB, sizeof by_reference);
    tovarine_get_calibration_data_ref(device_, &by_reference);
    EXPECT_EQ(printed([&] { tovarine_print_calibration_data(&by_reference); }),
              printed([&] { tovarine_print_calibration_data(&r); }));
}

// Enumerations outside their names print "UNKNOWN"; the 64-bit bit set prints all its bits.
TEST_F(ReadTest, OutputConfigurationPrintOfOddValues) {
    // The hex number is padded to at least four digits and grows beyond them: 0x5 gives 0x0005,
    // 0x12345 keeps its five digits and -1 needs all sixteen. The enumerations are tried just past
    // their last name, 3 for the mode and 4 for compression, and the mode also below zero.
    const struct {
        int64_t output_report;
        int32_t real_time, compression;
        const char* report_line;
        const char* mode_line;
        const char* compression_line;
    } cases[] = {
        {0x5, 0, 0, "0x0005", "0: REAL_TIME", "0: TOVARINE_OUTPUT_UNCOMPRESSED_LORES"},
        {0x12345, 1, 1, "0x12345", "1: TRANSMIT_ON_CONFIRM", "1: TOVARINE_OUTPUT_COMPRESSED_LORES"},
        {-1, 3, 2, "0xffffffffffffffff", "3: UNKNOWN", "2: TOVARINE_OUTPUT_UNCOMPRESSED_HIRES"},
        {0, -1, 4, "0x0000", "-1: UNKNOWN", "4: UNKNOWN"},
    };
    for (const auto& c : cases) {
        auto r = zeroed<tovarine_hid_feature_output_parameters>();
        r.report_id = 0x5B;
        r.output_report = c.output_report;
        r.real_time = c.real_time;
        r.compression = c.compression;
        const std::string out = printed([&] { tovarine_print_output_configuration(&r); });
        // All three lines are sought as one string, so a right value under the wrong name or in
        // another order does not match.
        EXPECT_NE(out.find(line(24, "output_report", c.report_line) + line(24, "real_time", c.mode_line) +
                           line(24, "compression", c.compression_line)),
                  std::string::npos)
            << out;
    }
}

TEST_F(ReadTest, EveryPrintOfNullShowsItsHeaderAndNull) {
    // The prints take pointers to different record types, so each call is wrapped in a lambda to
    // fit one table. The headers are those of the full prints above, and some end in "structure:"
    // while others do not.
    const struct {
        const char* header;
        std::function<void()> print;
    } cases[] = {
        {"tovarine_hid_feature_display_settings structure:", [] { tovarine_print_display_settings(nullptr); }},
        {"tovarine_hid_feature_device_configure structure:", [] { tovarine_print_device_configure(nullptr); }},
        {"tovarine_print_frequency_amplitude structure:", [] { tovarine_print_frequency_amplitude(nullptr); }},
        {"tovarine_hid_feature_general_parameters structure:", [] { tovarine_print_general_parameters(nullptr); }},
        {"tovarine_hid_feature_register_get structure:", [] { tovarine_print_asic_register(nullptr); }},
        {"tovarine_hid_feature_pen_parameters structure:", [] { tovarine_print_pen_parameters(nullptr); }},
        {"tovarine_hid_feature_touch_parameters structure:", [] { tovarine_print_touch_parameters(nullptr); }},
        {"tovarine_hid_feature_output_parameters:", [] { tovarine_print_output_configuration(nullptr); }},
        {"tovarine_hid_feature_peripheral_configuration:", [] { tovarine_print_peripheral_configuration(nullptr); }},
        {"tovarine_hid_feature_calibration_data:", [] { tovarine_print_calibration_data(nullptr); }},
    };
    // A null record must give the header, one line with NULL indented by two spaces, and nothing
    // more; the equality is on the whole text.
    for (const auto& c : cases) EXPECT_EQ(printed(c.print), std::string(c.header) + "\n  NULL\n");
}

}  // namespace
}  // namespace parameters_test
