// The report engine on a made-up report that uses every kind of field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pad_fixture.h"
#include "protocol/report_table.h"

namespace {

using protocol_test::printed;

struct synthetic {
    uint8_t report_id;
    uint8_t low;       // byte 1 bits 0-2
    uint8_t high;      // byte 1 bits 3-7
    uint8_t flag;      // byte 2 bit 7, sent as 1 when non-zero
    int16_t slope;     // bytes 3-4, signed
    uint32_t widened;  // bytes 5-6, sign-extended into 32 bits
    int64_t big;       // bytes 7-10, sign-extended into 64 bits
    uint32_t plain;    // bytes 11-14
    char label[6];     // bytes 15-19, text
    uint8_t raw[4];    // bytes 20-23, hex dump three per line
    uint8_t dots[3];   // bytes 24-26, dotted
    int32_t mode;      // byte 27, printed with its name
    uint8_t hidden;    // not on the wire, not printed
};

const char* const mode_names[] = {"ZERO", nullptr, "TWO"};

using record = synthetic;
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(low, 1, 1, "%hhu").packed(0, 3),
    TOVARINE_FIELD(high, 1, 1, "%hhu").packed(3, 5),
    TOVARINE_FIELD(flag, 2, 1, "%d").packed(7, 1).flag(),
    TOVARINE_FIELD(slope, 3, 2, "%hi").sign(),
    TOVARINE_FIELD(widened, 5, 2, "%u").sign(),
    TOVARINE_FIELD(big, 7, 4, "%ld").sign(),
    TOVARINE_FIELD(plain, 11, 4, "0x%04lx").column(10),
    TOVARINE_FIELD(plain, 11, 4, "%d").packed(4, 4).print_only(),
    TOVARINE_FIELD(label, 15, 5, "'%s'").text(),
    TOVARINE_FIELD(raw, 20, 4, "%02x ").hex_dump(3),
    TOVARINE_FIELD(dots, 24, 3, "%hhu").dotted(),
    TOVARINE_FIELD(mode, 27, 1, "%d: %s").named(mode_names),
};
TOVARINE_CHECK_LAYOUT(fields, 28);
constexpr tovarine::protocol::report_layout layout = TOVARINE_LAYOUT(0x42, 28, "synthetic:", 8, fields);

std::vector<uint8_t> wire_image() {
    return {0x42,                         // ID
            0xAD,                         // high 21, low 5
            0x80,                         // flag
            0xFB, 0xFF,                   // slope -5
            0x00, 0x80,                   // widened 0x8000 -> 0xFFFF8000
            0xFE, 0xFF, 0xFF, 0xFF,       // big -2
            0xF0, 0x00, 0x00, 0x00,       // plain 0xF0
            'a',  'b',  'c',  'd',  'e',  // label, no NUL on the wire
            0x01, 0x0A, 0xFF, 0x10,       // raw
            0x12, 0x00, 0x07,             // dots
            0x02};                        // mode
}

TEST(ReportEngine, DecodesEveryKindOfField) {
    synthetic r;
    std::memset(&r, 0, sizeof r);
    const std::vector<uint8_t> wire = wire_image();
    tovarine::protocol::decode_report(layout, wire.data(), &r);
    EXPECT_EQ(r.report_id, 0x42);
    EXPECT_EQ(r.low, 5);
    EXPECT_EQ(r.high, 21);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.slope, -5);
    EXPECT_EQ(r.widened, 0xFFFF8000u);
    EXPECT_EQ(r.big, -2);
    EXPECT_EQ(r.plain, 0xF0u);
    EXPECT_STREQ(r.label, "abcde");
    EXPECT_EQ(std::vector<uint8_t>(r.raw, r.raw + 4), (std::vector<uint8_t>{0x01, 0x0A, 0xFF, 0x10}));
    EXPECT_EQ(std::vector<uint8_t>(r.dots, r.dots + 3), (std::vector<uint8_t>{0x12, 0x00, 0x07}));
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.hidden, 0);
}

TEST(ReportEngine, EncodesWithTheIdItselfAndUnmaskedPackedValues) {
    synthetic r;
    std::memset(&r, 0, sizeof r);
    r.report_id = 0x99;  // ignored
    r.low = 9;           // wider than its three bits: spills into `high`
    r.high = 0;
    r.flag = 5;
    r.slope = -5;
    r.widened = 0xFFFFFFFFu;
    r.big = 0x1FFFFFFFEll;  // only the low 32 bits go out
    r.plain = 0x01020304;
    std::memcpy(r.label, "xyz", 4);
    r.raw[3] = 0x77;
    r.dots[0] = 3;
    r.mode = 0x102;
    r.hidden = 0xFF;
    std::vector<uint8_t> wire(40, 0xCC);
    tovarine::protocol::encode_report(layout, &r, wire.data());
    // Byte 1 is 0x09: bit 3 comes from `low` alone, `high` being 0.
    const std::vector<uint8_t> expected = {0x42, 0x09, 0x80, 0xFB, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF,
                                           0xFF, 0x04, 0x03, 0x02, 0x01, 'x',  'y',  'z',  0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x77, 0x03, 0x00, 0x00, 0x02};
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 28), expected);
    // Nothing beyond the report's length is touched.
    EXPECT_EQ(wire[28], 0xCC);
}

TEST(ReportEngine, PrintsEachFieldInItsColumnAndConversion) {
    synthetic r;
    std::memset(&r, 0, sizeof r);
    const std::vector<uint8_t> wire = wire_image();
    tovarine::protocol::decode_report(layout, wire.data(), &r);
    const std::string expected =
        "synthetic:\n"
        "report_id = 66\n"
        "     low = 5\n"
        "    high = 21\n"
        "    flag = 1\n"
        "   slope = -5\n"
        " widened = 4294934528\n"
        "     big = -2\n"
        "     plain = 0x00f0\n"
        "   plain = 15\n"
        "   label = 'abcde'\n"
        "     raw =\n"
        "01 0a ff \n"
        "10 \n"
        "    dots = 18.0.7\n"
        "    mode = 2: TWO\n";
    EXPECT_EQ(printed([&] { tovarine::protocol::print_report(layout, &r); }), expected);
}

TEST(ReportEngine, NamesOutsideTheListPrintUnknown) {
    synthetic r;
    std::memset(&r, 0, sizeof r);
    const tovarine::protocol::report_field mode_only[] = {fields[12]};
    const tovarine::protocol::report_layout one = TOVARINE_LAYOUT(0x42, 28, "m:", 5, mode_only);
    std::string out;
    for (int32_t value : {0, 1, 3, -1}) {
        r.mode = value;
        out += printed([&] { tovarine::protocol::print_report(one, &r); });
    }
    EXPECT_EQ(out, "m:\n mode = 0: ZERO\nm:\n mode = 1: UNKNOWN\nm:\n mode = 3: UNKNOWN\nm:\n mode = -1: UNKNOWN\n");
}

TEST(ReportEngine, PrintsNullRecord) {
    EXPECT_EQ(printed([] { tovarine::protocol::print_report(layout, nullptr); }), "synthetic:\n  NULL\n");
}

TEST(ReportEngine, LayoutCheckRefusesFieldsThatDoNotFit) {
    const tovarine::protocol::report_field past_the_end[] = {TOVARINE_FIELD(plain, 26, 4, "%u")};
    const tovarine::protocol::report_field bits_over_a_byte[] = {TOVARINE_FIELD(low, 1, 1, "%u").packed(6, 3)};
    const tovarine::protocol::report_field text_too_long[] = {TOVARINE_FIELD(label, 1, 7, "%s").text()};
    const tovarine::protocol::report_field odd_width[] = {TOVARINE_FIELD(plain, 1, 3, "%u")};
    EXPECT_FALSE(tovarine::protocol::fields_fit(past_the_end, 28, sizeof(synthetic)));
    EXPECT_FALSE(tovarine::protocol::fields_fit(bits_over_a_byte, 28, sizeof(synthetic)));
    EXPECT_FALSE(tovarine::protocol::fields_fit(text_too_long, 28, sizeof(synthetic)));
    EXPECT_FALSE(tovarine::protocol::fields_fit(odd_width, 28, sizeof(synthetic)));
    EXPECT_TRUE(tovarine::protocol::fields_fit(fields, 28, sizeof(synthetic)));
}

// A part of a larger report, as region blocks are: no ID byte, offsets from
// wherever the caller places it.
struct part {
    uint8_t number;     // byte 0
    uint8_t on;         // byte 1 bit 0, own bit only
    uint8_t spill;      // byte 1 bits 1-2, unmasked
    uint16_t reserved;  // bytes 2-3 read, byte 2 alone written
    uint8_t untouched;  // no field
};

namespace part_table {
using record = part;
constexpr tovarine::protocol::report_field fields[] = {
    TOVARINE_FIELD(number, 0, 1, nullptr),
    TOVARINE_FIELD(on, 1, 1, nullptr).packed(0, 1).masked(),
    TOVARINE_FIELD(spill, 1, 1, nullptr).packed(1, 2),
    TOVARINE_FIELD(reserved, 2, 2, nullptr).written_as(1),
};
TOVARINE_CHECK_LAYOUT(fields, 4);
}  // namespace part_table

TEST(ReportEngine, PartDecodesFromItsBaseAndLeavesOtherMembers) {
    const std::vector<uint8_t> wire = {0xEE, 0xEE, 0x07, 0x07, 0x34, 0x12, 0xEE};
    part r;
    std::memset(&r, 0x55, sizeof r);
    tovarine::protocol::decode_fields(part_table::fields, wire.data(), 2, &r);
    EXPECT_EQ(r.number, 7);
    EXPECT_EQ(r.on, 1);
    EXPECT_EQ(r.spill, 3);
    EXPECT_EQ(r.reserved, 0x1234);
    EXPECT_EQ(r.untouched, 0x55);
}

TEST(ReportEngine, PartEncodesAtItsBaseIntoTheBufferAsItIs) {
    part r;
    std::memset(&r, 0, sizeof r);
    r.number = 0x09;
    r.on = 2;     // its own bit is 0: nothing goes out
    r.spill = 4;  // bit 2 of the value lands on bit 3, outside the field
    r.reserved = 0xABCD;
    std::vector<uint8_t> wire = {0xEE, 0xEE, 0x00, 0x40, 0x00, 0x77, 0xEE};
    tovarine::protocol::encode_fields(part_table::fields, &r, wire.data(), 2);
    // Byte 1 of the part keeps its 0x40 and gains 0x08; byte 3 of the part
    // (0x77) is read as the reserved field's high byte but never written.
    EXPECT_EQ(wire, (std::vector<uint8_t>{0xEE, 0xEE, 0x09, 0x48, 0xCD, 0x77, 0xEE}));
}

TEST(ReportEngine, LayoutCheckRefusesWritesWiderThanReads) {
    const tovarine::protocol::report_field wider[] = {TOVARINE_FIELD(plain, 1, 2, "%u").written_as(4)};
    const tovarine::protocol::report_field odd[] = {TOVARINE_FIELD(plain, 1, 4, "%u").written_as(3)};
    const tovarine::protocol::report_field raw[] = {TOVARINE_FIELD(raw, 1, 4, "%02x").bytes().written_as(2)};
    EXPECT_FALSE(tovarine::protocol::fields_fit(wider, 28, sizeof(synthetic)));
    EXPECT_FALSE(tovarine::protocol::fields_fit(odd, 28, sizeof(synthetic)));
    EXPECT_FALSE(tovarine::protocol::fields_fit(raw, 28, sizeof(synthetic)));
}

}  // namespace
