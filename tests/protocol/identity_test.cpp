// Identity and capability reports read from a virtual pad through the real
// driver: exact field values, the exact request on the wire, exact prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pad_fixture.h"

namespace protocol_test {
namespace {

// A print line whose " = " starts at `column`.
std::string line(int column, const std::string& name, const std::string& value) {
    // Right-aligns the name: "report_id" at column 26 gets 17 spaces, and a name of exactly 26
    // characters gets none. The name must not be longer than the column, since a negative count
    // would turn into a huge string length.
    return std::string(column - static_cast<int>(name.size()), ' ') + name + " = " + value + "\n";
}

// Adds the check shared by the single-report tests. It looks at the pad's whole traffic, so it has
// to run after the first get and before any other call that talks to the device.
class IdentityTest : public PadTest {
protected:
    // The pad saw exactly one get of `id`, with a zero-filled buffer of the report's length.
    void expect_one_get(uint8_t id, size_t length) {
        const auto reports = traffic();
        // Fatal, so that reports[0] below exists. It leaves this helper only; the calling test
        // carries on with its field checks.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].direction, virtual_pad::Direction::Get);
        EXPECT_EQ(reports[0].bytes, request(id, length));
    }
};

// Fills the capabilities report from byte 1 to its last byte, 64, with the ID in front. Several
// values have their top bit set, such as 0x83, 0xBEEF and 0x89ABCDEF, so a field wrongly taken as
// signed would show in the comparisons and in the decimal print.
Image capabilities_image() {
    return Image(0x0B, 65)
        .le16(1, 0x1234)
        .u8(3, 0x0F)
        .u8(4, 0x77)
        .u8(5, 2)
        .u8(6, 7)
        .u8(7, 9)
        .u8(8, 4)
        .le16(9, 240)
        .le16(11, 64)
        .le16(13, 10000)
        .le16(15, 4000)
        .le16(17, 1)
        .le16(19, 0x3FFF)
        .le16(21, 2)
        .le16(23, 0x1FFF)
        .le16(25, 0x0101)
        .le16(27, 0xFEFE)
        .le16(29, 0x0202)
        .le16(31, 0xFDFD)
        .le32(33, 0x89ABCDEF)
        .le32(37, 0x01020304)
        .u8(41, 0x83)
        .u8(42, 0x42)
        .le16(43, 0xBEEF)
        .u8(45, 1)
        .u8(46, 0x99)
        .le16(47, 0xFFFF)
        .le32(49, 0xFFFFFFFF)
        .le32(53, 0x80000000)
        .le32(57, 7)
        .le32(61, 0x0A0B0C0D);
}

TEST_F(IdentityTest, CapabilitiesFields) {
    pad_.set_feature_image(0x0B, capabilities_image());
    const tovarine_hid_capabilities c = tovarine_get_capabilities(device_);
    // Must precede the _ref call further down, which puts a second report into the traffic.
    expect_one_get(0x0B, 65);
    EXPECT_EQ(c.report_id, 0x0B);
    EXPECT_EQ(c.supported_reports, 0x1234);
    EXPECT_EQ(c.coordinate_modes, 0x0F);
    EXPECT_EQ(c.reserved_1, 0x77);
    EXPECT_EQ(c.display_id, 2);
    EXPECT_EQ(c.brightness_levels, 7);
    EXPECT_EQ(c.contrast_levels, 9);
    EXPECT_EQ(c.color_depth, 4);
    EXPECT_EQ(c.display_width, 240);
    EXPECT_EQ(c.display_height, 64);
    EXPECT_EQ(c.digitizer_width, 10000);
    EXPECT_EQ(c.digitizer_height, 4000);
    EXPECT_EQ(c.coordinate_xmin, 1);
    EXPECT_EQ(c.coordinate_xmax, 0x3FFF);
    EXPECT_EQ(c.coordinate_ymin, 2);
    EXPECT_EQ(c.coordinate_ymax, 0x1FFF);
    EXPECT_EQ(c.calibration_x_min, 0x0101);
    EXPECT_EQ(c.calibration_x_max, 0xFEFE);
    EXPECT_EQ(c.calibration_y_min, 0x0202);
    EXPECT_EQ(c.calibration_y_max, 0xFDFD);
    EXPECT_EQ(c.reserved_4, 0x89ABCDEFu);
    EXPECT_EQ(c.reserved_5, 0x01020304u);
    EXPECT_EQ(c.mag_reader_id, 0x83);
    EXPECT_EQ(c.reserved_6, 0x42);
    EXPECT_EQ(c.reserved_7, 0xBEEF);
    EXPECT_EQ(c.supports_screens_resources, 1);
    EXPECT_EQ(c.reserved_9, 0x99);
    EXPECT_EQ(c.reserved_10, 0xFFFFFFFFu);
    EXPECT_EQ(c.reserved_11, 0xFFFFFFFFu);
    EXPECT_EQ(c.reserved_12, 0x80000000u);
    EXPECT_EQ(c.reserved_13, 7u);
    EXPECT_EQ(c.reserved_14, 0x0A0B0C0Du);

    tovarine_hid_capabilities by_reference;
    // Garbage first, so the memcmp proves that the _ref form sets each byte of the record to what
    // the by-value form returned, including those no field covers.
    std::memset(&by_reference, 0xAB, sizeof by_reference);
    tovarine_get_capabilities_ref(device_, &by_reference);
    EXPECT_EQ(std::memcmp(&by_reference, &c, sizeof c), 0);
}

// The 16-bit wire value is sign-extended into the 32-bit field.
TEST_F(IdentityTest, CapabilitiesReservedTenIsSignExtended) {
    // The border lies at the wire value's top bit: 0x7FFF stays 0x00007FFF, while 0x8000 becomes
    // 0xFFFF8000.
    const struct {
        uint16_t wire;
        uint32_t field;
    } cases[] = {{0xFFFF, 0xFFFFFFFFu}, {0x8000, 0xFFFF8000u}, {0x7FFF, 0x00007FFFu}, {0x0001, 1u}, {0, 0}};
    for (const auto& c : cases) {
        // The next field starts right behind the two bytes. If four bytes were read at offset 47,
        // the 0x11 pattern would show up in the upper half of reserved_10.
        pad_.set_feature_image(0x0B, Image(0x0B, 65).le16(47, c.wire).le32(49, 0x11111111));
        const tovarine_hid_capabilities r = tovarine_get_capabilities(device_);
        EXPECT_EQ(r.reserved_10, c.field) << std::hex << c.wire;
        EXPECT_EQ(r.reserved_11, 0x11111111u);
    }
}

TEST_F(IdentityTest, CapabilitiesPrint) {
    pad_.set_feature_image(0x0B, capabilities_image());
    const tovarine_hid_capabilities c = tovarine_get_capabilities(device_);
    // The length of the longest name, supports_screens_resources, which is therefore printed
    // without leading spaces.
    const int col = 26;
    // reserved_1 is decoded into the record but has no line in the print. The unsigned fields must
    // come out as positive decimals: 0x89ABCDEF as 2309737967 and the sign-extended reserved_10 as
    // 4294967295.
    const std::string expected =
        "tovarine_hid_capabilities structure:\n" + line(col, "report_id", "11") +
        line(col, "supported_reports", "4660") + line(col, "coordinate_modes", "15") + line(col, "display_id", "2") +
        line(col, "brightness_levels", "7") + line(col, "contrast_levels", "9") + line(col, "color_depth", "4") +
        line(col, "display_width", "240") + line(col, "display_height", "64") + line(col, "digitizer_width", "10000") +
        line(col, "digitizer_height", "4000") + line(col, "coordinate_xmin", "1") +
        line(col, "coordinate_xmax", "16383") + line(col, "coordinate_ymin", "2") +
        line(col, "coordinate_ymax", "8191") + line(col, "calibration_x_min", "257") +
        line(col, "calibration_x_max", "65278") + line(col, "calibration_y_min", "514") +
        line(col, "calibration_y_max", "65021") + line(col, "reserved_4", "2309737967") +
        line(col, "reserved_5", "16909060") + line(col, "mag_reader_id", "131") + line(col, "reserved_6", "66") +
        line(col, "reserved_7", "48879") + line(col, "supports_screens_resources", "1") +
        line(col, "reserved_9", "153") + line(col, "reserved_10", "4294967295") +
        line(col, "reserved_11", "4294967295") + line(col, "reserved_12", "2147483648") +
        line(col, "reserved_13", "7") + line(col, "reserved_14", "168496141");
    EXPECT_EQ(printed([&] { tovarine_print_capabilities(&c); }), expected);
    // The enumerations print their low byte.
    tovarine_hid_capabilities wide = c;
    wide.display_id = 0x102;
    // Searches for the one line that matters: 0x102 has the low byte 0x02 and so prints as 2, not
    // 258.
    EXPECT_NE(printed([&] { tovarine_print_capabilities(&wide); }).find(line(col, "display_id", "2")),
              std::string::npos);
}

TEST_F(IdentityTest, DisplayInfo) {
    // Two 16-bit sizes and five single bytes fill the report exactly: bytes 1 to 4, then 5 to 9.
    pad_.set_feature_image(0x64,
                           Image(0x64, 10).le16(1, 240).le16(3, 64).u8(5, 1).u8(6, 6).u8(7, 12).u8(8, 16).u8(9, 20));
    const tovarine_hid_feature_display_info d = tovarine_get_display_info(device_);
    expect_one_get(0x64, 10);
    EXPECT_EQ(d.report_id, 0x64);
    EXPECT_EQ(d.width, 240);
    EXPECT_EQ(d.height, 64);
    EXPECT_EQ(d.color_depth, 1);
    EXPECT_EQ(d.text_width, 6);
    EXPECT_EQ(d.text_height, 12);
    EXPECT_EQ(d.region_count, 16);
    EXPECT_EQ(d.max_caption_length, 20);
    EXPECT_EQ(printed([&] { tovarine_print_display_info(&d); }),
              "tovarine_hid_feature_display_info structure:\n"
              "           report_id = 100\n"
              "               width = 240\n"
              "              height = 64\n"
              "         color_depth = 1\n"
              "          text_width = 6\n"
              "         text_height = 12\n"
              "        region_count = 16\n"
              "  max_caption_length = 20\n");
    tovarine_hid_feature_display_info by_reference{};
    tovarine_get_display_info_ref(device_, &by_reference);
    // The caption length is the last byte on the wire, so its arrival shows that the _ref form
    // decoded the report to its end.
    EXPECT_EQ(by_reference.max_caption_length, 20);
}

// The version bytes are binary-coded decimal, kept raw and printed as decimal bytes.
TEST_F(IdentityTest, VersionKeepsBcdBytesRaw) {
    pad_.set_feature_image(
        0x16, Image(0x16, 9).u8(1, 0x01).u8(2, 0x23).u8(3, 0x45).u8(4, 0x02).u8(5, 0x10).u8(6, 0x05).le16(7, 0x1234));
    const tovarine_hid_feature_version v = tovarine_get_version(device_);
    expect_one_get(0x16, 9);
    EXPECT_EQ(v.report_id, 0x16);
    EXPECT_EQ(v.kernel_version[0], 0x01);
    EXPECT_EQ(v.kernel_version[1], 0x23);
    EXPECT_EQ(v.kernel_version[2], 0x45);
    EXPECT_EQ(v.firmware_version[0], 0x02);
    EXPECT_EQ(v.firmware_version[1], 0x10);
    EXPECT_EQ(v.firmware_version[2], 0x05);
    EXPECT_EQ(v.asic_signature, 0x1234);
    // Each byte is printed as a plain decimal number, without undoing the decimal coding: 0x23
    // gives 35 and 0x45 gives 69, hence 1.35.69 and not 1.23.45.
    EXPECT_EQ(printed([&] { tovarine_print_version(&v); }),
              "tovarine_hid_feature_version structure:\n"
              "         report_id = 22\n"
              "    kernel_version = 1.35.69\n"
              "  firmware_version = 2.16.5\n"
              "    asic_signature = 4660\n");
    tovarine_hid_feature_version by_reference{};
    tovarine_get_version_ref(device_, &by_reference);
    EXPECT_EQ(by_reference.firmware_version[1], 0x10);
}

// One serial number as the pad sends it and the text a caller must see up to the first NUL. The
// label is attached to each check, so a failure tells which row it came from.
struct serial_case {
    const char* what;
    Image image;
    std::string expected;
};

TEST_F(IdentityTest, SerialNumberNulAndUnprogrammedRules) {
    // 0xFF stands for an unprogrammed character and ends the text as a NUL does: a report full of
    // it gives an empty string, and SN-123 followed by 0xFF gives SN-123. A text of 32 characters
    // loses its last one, because index 31 is kept as the terminator.
    const serial_case cases[] = {
        {"all 0xFF", Image(0x1B, 35).fill(1, 35, 0xFF), ""},
        {"32 characters keep 31", Image(0x1B, 35).text(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"0xFF padding", Image(0x1B, 35).fill(1, 35, 0xFF).text(1, "SN-123"), "SN-123"},
        {"NUL-terminated", Image(0x1B, 35).text(1, "A7").u8(33, 0x55).u8(34, 0xAA), "A7"},
    };
    for (const auto& c : cases) {
        pad_.set_feature_image(0x1B, c.image);
        const tovarine_hid_feature_serial_number s = tovarine_get_serial_number(device_);
        EXPECT_EQ(s.report_id, 0x1B) << c.what;
        EXPECT_EQ(std::string(s.serial_number), c.expected) << c.what;
        // Nothing of wire bytes 32 to 34 (the write's marker) reaches the text's tail.
        EXPECT_EQ(s.serial_number[31], 0) << c.what;
        // The last row puts 0x55 and 0xAA at wire bytes 33 and 34. They would land at indexes 32
        // and 33 if the copy ran past the text.
        EXPECT_EQ(s.serial_number[32], 0) << c.what;
        EXPECT_EQ(s.serial_number[33], 0) << c.what;
    }
}

TEST_F(IdentityTest, SerialNumberFFInsideTheTextEndsItButKeepsTheRest) {
    // Wire bytes 1 to 5 are A, B, 0xFF, C, D and land at indexes 0 to 4. The 0xFF at index 2
    // becomes a NUL in place, and what follows it is neither cleared nor moved up.
    pad_.set_feature_image(0x1B, Image(0x1B, 35).text(1, "AB").u8(3, 0xFF).text(4, "CD"));
    tovarine_hid_feature_serial_number s;
    // The zero expected at index 5 has to be written by the get, since the record starts out as
    // 0xAB.
    std::memset(&s, 0xAB, sizeof s);
    tovarine_get_serial_number_ref(device_, &s);
    expect_one_get(0x1B, 35);
    EXPECT_STREQ(s.serial_number, "AB");
    EXPECT_EQ(s.serial_number[3], 'C');
    EXPECT_EQ(s.serial_number[4], 'D');
    EXPECT_EQ(s.serial_number[5], 0);
    // The print stops at the first NUL, so the C and D still held in the record do not appear.
    EXPECT_EQ(printed([&] { tovarine_print_serial_number(&s); }),
              "tovarine_hid_feature_serial_number structure:\n"
              "     report_id = 27\n"
              " serial_number = 'AB'\n");
}

TEST_F(IdentityTest, CoordinateRange) {
    // The order on the wire is minimum then maximum, x before y. All four values differ, so a
    // swapped pair would be noticed.
    pad_.set_feature_image(0x17, Image(0x17, 9).le16(1, 10).le16(3, 10000).le16(5, 5).le16(7, 4000));
    const tovarine_hid_feature_coordinate_range r = tovarine_get_coordinate_range(device_);
    expect_one_get(0x17, 9);
    EXPECT_EQ(r.report_id, 0x17);
    EXPECT_EQ(r.x_min, 10);
    EXPECT_EQ(r.x_max, 10000);
    EXPECT_EQ(r.y_min, 5);
    EXPECT_EQ(r.y_max, 4000);
    EXPECT_EQ(printed([&] { tovarine_print_coordinate_range(&r); }),
              "tovarine_hid_feature_coordinate_range structure:\n"
              " report_id = 23\n"
              "     x_min = 10\n"
              "     x_max = 10000\n"
              "     y_min = 5\n"
              "     y_max = 4000\n");
    tovarine_hid_feature_coordinate_range by_reference{};
    tovarine_get_coordinate_range_ref(device_, &by_reference);
    // y_max occupies the last two bytes of the report, so this one field also vouches for the
    // length read by the _ref form.
    EXPECT_EQ(by_reference.y_max, 4000);
}

TEST_F(IdentityTest, ContactCountMaximum) {
    // The shortest kind of report used here: the ID and a single value byte.
    pad_.set_feature_image(0x10, Image(0x10, 2).u8(1, 5));
    const tovarine_hid_feature_contact_count_maximum m = tovarine_get_contact_count_maximum(device_);
    expect_one_get(0x10, 2);
    EXPECT_EQ(m.report_id, 0x10);
    EXPECT_EQ(m.contact_count_max, 5);
    EXPECT_EQ(printed([&] { tovarine_print_contact_count_maximum(&m); }),
              "tovarine_hid_feature_contact_count_maximum structure:\n"
              "         report_id = 16\n"
              " contact_count_max = 5\n");
    tovarine_hid_feature_contact_count_maximum by_reference{};
    tovarine_get_contact_count_maximum_ref(device_, &by_reference);
    EXPECT_EQ(by_reference.contact_count_max, 5);
}

TEST_F(IdentityTest, OperatingModesLeaveReservedZero) {
    // The four wire bytes map to supported_modes, acquisition_mode, touch_mode and pen_mode, in
    // that order. The record's reserved member has no byte of its own on the wire.
    pad_.set_feature_image(0x28, Image(0x28, 5).u8(1, 0x03).u8(2, 1).u8(3, 2).u8(4, 4));
    tovarine_hid_feature_operating_modes m;
    std::memset(&m, 0xAB, sizeof m);
    tovarine_get_operating_modes_ref(device_, &m);
    expect_one_get(0x28, 5);
    EXPECT_EQ(m.report_id, 0x28);
    EXPECT_EQ(m.supported_modes, 3);
    // The record was filled with 0xAB, so this zero shows that the get clears members that no wire
    // byte sets. The print below leaves the member out.
    EXPECT_EQ(m.reserved, 0);
    EXPECT_EQ(m.acquisition_mode, 1);
    EXPECT_EQ(m.touch_mode, 2);
    EXPECT_EQ(m.pen_mode, 4);
    EXPECT_EQ(printed([&] { tovarine_print_operating_modes(&m); }),
              "tovarine_hid_feature_operating_modes structure:\n"
              "        report_id = 40\n"
              "  supported_modes = 3\n"
              " acquisition_mode = 1\n"
              "       touch_mode = 2\n"
              "         pen_mode = 4\n");
}

TEST_F(IdentityTest, PowerStateKeepsUnknownValues) {
    // The byte is passed on without a range check: 0xFF arrives as 255 and is neither refused nor
    // mapped to another state.
    for (uint8_t value : {0, 1, 2, 0xFF}) {
        pad_.set_feature_image(0x15, Image(0x15, 2).u8(1, value));
        const tovarine_hid_feature_power_state p = tovarine_get_power_state(device_);
        EXPECT_EQ(p.report_id, 0x15);
        EXPECT_EQ(p.power_state, value);
    }
    // Built by hand, because the report has one byte for the state and a value such as 0x102
    // cannot come from the pad.
    tovarine_hid_feature_power_state p{};
    p.report_id = 0x15;
    p.power_state = 0x102;  // the low byte is printed
    EXPECT_EQ(printed([&] { tovarine_print_power_state(&p); }),
              "tovarine_hid_feature_power_state structure:\n"
              "         report_id = 21\n"
              "       power_state = 2\n");
}

// Byte 1: bit 0 the mode, bits 3 to 7 the point.
TEST_F(IdentityTest, CalibrationStateShiftsThePoint) {
    // 0x41 is 0100 0001: bit 0 gives mode 1, and shifting right by three gives point 8. 0x06 sets
    // just bits 1 and 2, which belong to neither field, so both come out 0. 0xFE has all five
    // point bits set and gives the largest point, 31.
    const struct {
        uint8_t wire;
        uint8_t mode;
        int32_t point;
    } cases[] = {{0x41, 1, 8}, {0x13, 1, 2}, {0xFE, 0, 31}, {0x06, 0, 0}, {0x30, 0, 6}};
    for (const auto& c : cases) {
        pad_.set_feature_image(0x82, Image(0x82, 2).u8(1, c.wire));
        // Each round expects exactly three reports, so the traffic of the round before has to go
        // first.
        pad_.clear_log();
        const tovarine_hid_feature_calibrate s = tovarine_get_calibrate_state(device_);
        EXPECT_EQ(s.report_id, 0x82);
        EXPECT_EQ(s.calibration_mode, c.mode) << std::hex << int(c.wire);
        EXPECT_EQ(s.point, c.point) << std::hex << int(c.wire);
        // A status poll before and after the read.
        const auto reports = traffic();
        // Fatal, because the three entries are indexed below.
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[0].bytes, request(0x0D, 73));
        EXPECT_EQ(reports[1].bytes, request(0x82, 2));
        EXPECT_EQ(reports[2].bytes, request(0x0D, 73));
    }
    tovarine_hid_feature_calibrate by_reference{};
    pad_.set_feature_image(0x82, Image(0x82, 2).u8(1, 0x41));
    tovarine_get_calibrate_state_ref(device_, &by_reference);
    EXPECT_EQ(by_reference.point, 8);
    EXPECT_EQ(printed([&] { tovarine_print_calibrate_state(&by_reference); }),
              "tovarine_hid_feature_calibrate structure:\n"
              "               report_id = 130\n"
              "        calibration_mode = 1\n"
              "                   point = 8\n");
}

TEST_F(IdentityTest, CalibrationStateWaitsForItsBusyFlagFirst) {
    // Flag 5 is busy for one poll and then free. That gives two status reads before the
    // calibration read and the usual one after it; the single poll of an idle pad would give 0x0D,
    // 0x82, 0x0D.
    pad_.set_busy(5, 1);
    pad_.set_feature_image(0x82, Image(0x82, 2).u8(1, 0x21));
    const tovarine_hid_feature_calibrate s = tovarine_get_calibrate_state(device_);
    // 0x21 shifted right by three is 4, so the value was still decoded properly after the wait.
    EXPECT_EQ(s.point, 4);
    std::vector<uint8_t> ids;
    // Collects just the IDs, since the order of the requests is what matters here and not their
    // contents.
    for (const auto& r : traffic()) ids.push_back(r.report_id);
    EXPECT_EQ(ids, (std::vector<uint8_t>{0x0D, 0x0D, 0x82, 0x0D}));
}

TEST_F(IdentityTest, DeviceStatusFields) {
    // Byte 1 is 0x11: bit 0 means initializing and bit 4 idle. Byte 2 is 0x03 and sets both
    // calibration flags. Byte 3 is 0x2A, binary 101010, which sets interlocks 1, 3 and 5 and
    // leaves 0, 2 and 4 clear, so a shift by one bit would be seen.
    pad_.set_feature_image(
        0x0D, Image(0x0D, 73).u8(1, 0x11).u8(2, 0x03).u8(3, 0x2A).u8(4, 0x5A).le16(5, 0x1234).le16(7, 0xBEEF).text(
                  9, "Sensor fault"));
    tovarine_hid_feature_device_status s;
    std::memset(&s, 0xAB, sizeof s);
    tovarine_get_device_status_ref(device_, &s);
    expect_one_get(0x0D, 73);
    EXPECT_EQ(s.report_id, 0x0D);
    EXPECT_EQ(s.is_initializing, 1);
    EXPECT_EQ(s.is_idle, 1);
    EXPECT_EQ(s.calibration_required, 1);
    EXPECT_EQ(s.is_calibrating, 1);
    EXPECT_EQ(s.interlock_0, 0);
    EXPECT_EQ(s.interlock_1, 1);
    EXPECT_EQ(s.interlock_2, 0);
    EXPECT_EQ(s.interlock_3, 1);
    EXPECT_EQ(s.interlock_4, 0);
    EXPECT_EQ(s.interlock_5, 1);
    EXPECT_EQ(s.reserved1, 0x5A);
    EXPECT_EQ(s.reserved2, 0x1234);
    EXPECT_EQ(s.last_error, 0xBEEF);
    EXPECT_STREQ(s.errorInfo, "Sensor fault");
    // The last byte of the text field, far behind the short text. It was 0xAB before the call, so
    // the get has filled the rest of the field with zeros.
    EXPECT_EQ(s.errorInfo[63], 0);
    // The interlocks and last_error are decoded but not printed, and the two reserved values come
    // out in hexadecimal.
    EXPECT_EQ(printed([&] { tovarine_print_device_status(&s); }),
              "tovarine_hid_feature_device_status:\n"
              "               report_id = 13\n"
              "         is_initializing = 1\n"
              "                 is_idle = 1\n"
              "    calibration_required = 1\n"
              "          is_calibrating = 1\n"
              "               reserved1 = 0x5a\n"
              "               reserved2 = 0x1234\n"
              "               errorInfo = \"Sensor fault\"\n");
}

// The ID is the constant, not the byte the pad sent back; a full error text has no NUL.
TEST_F(IdentityTest, DeviceStatusIdIsConstantAndTextIsBounded) {
    // Exactly as long as the error text field, bytes 9 to 72 of the report, which leaves no room
    // for a terminator.
    const std::string text(64, 'E');
    pad_.set_feature_image(0x0D, Image(0x0D, 73).u8(0, 0x00).u8(1, 0x10).text(9, text));
    const tovarine_hid_feature_device_status s = tovarine_get_device_status(device_);
    EXPECT_EQ(s.report_id, 0x0D);
    EXPECT_EQ(s.is_initializing, 0);
    EXPECT_EQ(s.is_idle, 1);
    // The length is given explicitly because the field holds no NUL here; building the string from
    // the pointer alone would read past its end.
    EXPECT_EQ(std::string(s.errorInfo, 64), text);
    const std::string out = printed([&] { tovarine_print_device_status(&s); });
    // The closing quote straight after the 64th character shows that the print is bounded by the
    // field and does not look for a NUL.
    EXPECT_NE(out.find("               errorInfo = \"" + text + "\"\n"), std::string::npos) << out;
}

TEST_F(IdentityTest, ErrorCorrectionTable) {
    Image image(0x1A, 2049);
    // The pattern steps by 7 and wraps at 256: 3, 10, 17, up to 255 at i = 36, then 6.
    // Neighbouring bytes always differ, so a table copied one byte off would not match.
    for (size_t i = 0; i < 2048; ++i) image.u8(1 + i, static_cast<uint8_t>(i * 7 + 3));
    pad_.set_feature_image(0x1A, image);
    tovarine_hid_feature_error_correction_table t;
    std::memset(&t, 0xAB, sizeof t);
    tovarine_get_error_correction_table_ref(device_, &t);
    EXPECT_EQ(t.report_id, 0x1A);
    // The table starts behind the ID byte, so the first image byte is left out of the comparison.
    EXPECT_EQ(Bytes(t.data, t.data + 2048), Bytes(image.bytes().begin() + 1, image.bytes().end()));
    const auto reports = traffic();
    // One status poll ahead of the read and none after it, unlike the calibration state, which
    // polls on both sides.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, request(0x0D, 73));
    EXPECT_EQ(reports[1].bytes, request(0x1A, 2049));
}

TEST_F(IdentityTest, ErrorCorrectionTablePrintOfZeroTable) {
    pad_.set_feature_image(0x1A, Image(0x1A, 2049));
    const tovarine_hid_feature_error_correction_table t = tovarine_get_error_correction_table(device_);
    std::string expected = "tovarine_hid_feature_error_correction_table structure:\n report_id = 26\n     data =\n";
    std::string full;
    // Twenty bytes to a line, each followed by a space, the last one included.
    for (int i = 0; i < 20; ++i) full += "00 ";
    // 2048 bytes make 102 full lines of 20, which is 2040, and a last line with the remaining 8.
    for (int i = 0; i < 102; ++i) expected += full + "\n";
    expected += "00 00 00 00 00 00 00 00 \n";
    EXPECT_EQ(printed([&] { tovarine_print_error_correction_table(&t); }), expected);
}

TEST_F(IdentityTest, PrintsOfNull) {
    // Lambdas without captures convert to plain function pointers, so printers with different
    // record types fit in one table. The headings are not uniform: the device status one lacks the
    // word "structure", as in its normal print, and the UUID one is worded differently.
    const struct {
        void (*print)();
        const char* expected;
    } cases[] = {
        {[] { tovarine_print_capabilities(nullptr); }, "tovarine_hid_capabilities structure:\n  NULL\n"},
        {[] { tovarine_print_display_info(nullptr); }, "tovarine_hid_feature_display_info structure:\n  NULL\n"},
        {[] { tovarine_print_version(nullptr); }, "tovarine_hid_feature_version structure:\n  NULL\n"},
        {[] { tovarine_print_serial_number(nullptr); }, "tovarine_hid_feature_serial_number structure:\n  NULL\n"},
        {[] { tovarine_print_coordinate_range(nullptr); },
         "tovarine_hid_feature_coordinate_range structure:\n  NULL\n"},
        {[] { tovarine_print_contact_count_maximum(nullptr); },
         "tovarine_hid_feature_contact_count_maximum structure:\n  NULL\n"},
        {[] { tovarine_print_operating_modes(nullptr); }, "tovarine_hid_feature_operating_modes structure:\n  NULL\n"},
        {[] { tovarine_print_device_status(nullptr); }, "tovarine_hid_feature_device_status:\n  NULL\n"},
        {[] { tovarine_print_calibrate_state(nullptr); }, "tovarine_hid_feature_calibrate structure:\n  NULL\n"},
        {[] { tovarine_print_power_state(nullptr); }, "tovarine_hid_feature_power_state structure:\n  NULL\n"},
        {[] { tovarine_print_error_correction_table(nullptr); },
         "tovarine_hid_feature_error_correction_table structure:\n  NULL\n"},
        {[] { tovarine_print_device_uuid(nullptr); }, "Device UUID:\n  NULL\n"},
    };
    // A null record must still produce the heading, followed by an indented NULL line and no
    // fields.
    for (const auto& c : cases) EXPECT_EQ(printed(c.print), c.expected);
}

}  // namespace
}  // namespace protocol_test
