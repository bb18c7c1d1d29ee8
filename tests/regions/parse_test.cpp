// The region-list parser and the dump, as pure functions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/region_list_wire.h"
#include "tovarine/regions.h"

namespace {

using bytes = std::vector<uint8_t>;

// One region block of C + 29 bytes, written from the wire table.
struct block {
    // Zero filled, so bytes a test does not set stay 0. Of the 29 bytes besides the caption, 28
    // come before it and one spare byte after it: a caption length of 20 gives 49 bytes, with the
    // caption at 28 to 47 and the spare byte at 48.
    explicit block(uint32_t caption_length) : data(caption_length + 29, 0) {}
    // Offsets count from the start of the block, not of the report. The range is not checked here,
    // so offset plus the number of values must stay within data. The block is returned so that
    // calls can be chained.
    block& set(size_t offset, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), data.begin() + offset);
        return *this;
    }
    // Writes no terminator: a shorter text ends at the zeros left by the constructor, while a text
    // of the full caption length leaves no zero inside the field.
    block& caption(const std::string& text) {
        std::copy(text.begin(), text.end(), data.begin() + 28);
        return *this;
    }
    bytes data;
};

// Block k starts at 1 + k * (C + 29), after the id byte. All blocks of one report need the same
// caption length, since the parser is given a single length for the whole list.
bytes report_of(uint8_t id, const std::vector<block>& blocks) {
    bytes report = {id};
    for (const block& b : blocks) report.insert(report.end(), b.data.begin(), b.data.end());
    return report;
}

// Common part: number 7, flags, reserved 1 0x5A, reserved 2 0x89ABCDEF,
// x1 0x0102, x2 0x0304, y1 0x0506, y2 0x0708, foreground 11 22 33 44,
// background 55 66 77 88 (red, green, blue, alpha).
block common_block(uint32_t caption_length, uint8_t type, uint8_t flags) {
    block b(caption_length);
    // Values wider than a byte go low byte first, so 0x89ABCDEF is written EF CD AB 89.
    b.set(0, {7, type, flags, 0x5A, 0xEF, 0xCD, 0xAB, 0x89, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07})
        .set(16, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    return b;
}

void expect_common(const tovarine_device_region_info& r, uint8_t type) {
    EXPECT_EQ(r.region_number, 7);
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(r.reserved1, 0x5A);
    EXPECT_EQ(r.reserved2, 0x89ABCDEFu);
    EXPECT_EQ(r.x1, 0x0102);
    EXPECT_EQ(r.x2, 0x0304);
    EXPECT_EQ(r.y1, 0x0506);
    EXPECT_EQ(r.y2, 0x0708);
    EXPECT_EQ(r.color_foreground.red, 0x11);
    EXPECT_EQ(r.color_foreground.green, 0x22);
    EXPECT_EQ(r.color_foreground.blue, 0x33);
    EXPECT_EQ(r.color_foreground.alpha, 0x44);
    EXPECT_EQ(r.color_background.red, 0x55);
    EXPECT_EQ(r.color_background.green, 0x66);
    EXPECT_EQ(r.color_background.blue, 0x77);
    EXPECT_EQ(r.color_background.alpha, 0x88);
    // The wire sends red first, but this word has red in its top byte. On a little-endian host
    // that puts alpha first in memory, so copying the four colour bytes in wire order would fail
    // here.
    uint32_t as_word;
    std::memcpy(&as_word, &r.color_foreground, 4);
    EXPECT_EQ(as_word, 0x11223344u) << "the record's colour reads red << 24 | ... | alpha";
}

std::vector<tovarine_device_region_info> parse(const bytes& report, uint32_t count, uint32_t caption_length) {
    std::vector<uint8_t> exact(report);  // exactly sized, for the sanitizers
    // At least one record, so that index 0 exists even for a count of 0.
    std::vector<tovarine_device_region_info> regions(count ? count : 1);
    // With every byte preset to 0xA5, a field the parser leaves unwritten shows up as nonzero
    // instead of passing for a 0.
    std::memset(regions.data(), 0xA5, regions.size() * sizeof regions[0]);
    tovarine_parse_regions(exact.data(), regions.data(), count, caption_length);
    return regions;
}

struct flag_case {
    uint8_t flags;
    // Expected values are 0 or 1, not the masked bit: flags 0x10 must give has_frame 1, not 16.
    uint8_t accept_touch, decode, visible, in_use, has_frame;
};

class RegionFlags : public testing::TestWithParam<flag_case> {};

TEST_P(RegionFlags, EachBitToItsField) {
    const flag_case& c = GetParam();
    auto regions = parse(report_of(0x6E, {common_block(20, 2, c.flags)}), 1, 20);
    EXPECT_EQ(regions[0].accept_touch, c.accept_touch);
    EXPECT_EQ(regions[0].decode, c.decode);
    EXPECT_EQ(regions[0].visible, c.visible);
    EXPECT_EQ(regions[0].in_use, c.in_use);
    EXPECT_EQ(regions[0].has_frame, c.has_frame);
}

// One case for each single bit, then 0xE0, whose three bits belong to none of the five fields and
// must set none of them, and 0xFF, where they must not disturb the others.
INSTANTIATE_TEST_SUITE_P(Bits, RegionFlags,
                         testing::Values(flag_case{0x00, 0, 0, 0, 0, 0}, flag_case{0x01, 1, 0, 0, 0, 0},
                                         flag_case{0x02, 0, 1, 0, 0, 0}, flag_case{0x04, 0, 0, 1, 0, 0},
                                         flag_case{0x08, 0, 0, 0, 1, 0}, flag_case{0x10, 0, 0, 0, 0, 1},
                                         flag_case{0xE0, 0, 0, 0, 0, 0}, flag_case{0xFF, 1, 1, 1, 1, 1}));

TEST(RegionParse, Container) {
    block b = common_block(20, 0, 0x1F);
    // Byte 24 holds two fields: 0x07 gives ink_enable 1 from bit 0 and container_reserved1 3 from
    // the bits above it (7 >> 1). The caption is on the wire but must not be copied for a
    // container; if it were, button.caption from index 6 would read "d".
    b.set(24, {0x07, 0x9C, 0x34, 0x12}).caption("ignored");
    auto r = parse(report_of(0x6E, {b}), 1, 20)[0];
    expect_common(r, 0);
    EXPECT_EQ(r.container.ink_enable, 1);
    EXPECT_EQ(r.container.container_reserved1, 3);
    EXPECT_EQ(r.container.container_reserved2, 0x9C);
    EXPECT_EQ(r.container.container_reserved3, 0x1234);
    // The rest of the union stays as the zeroed record had it.
    EXPECT_EQ(std::string(r.button.caption + 6), "");
}

TEST(RegionParse, Button) {
    block b = common_block(20, 1, 0);
    // Byte 25 carries three flags: bit 0 is enable, bit 1 highlight_on_select, bit 2
    // clear_on_select. 0x05 therefore gives 1, 0 and 1.
    b.set(24, {0x03, 0x05, 0x34, 0x12}).caption("Sign here");
    auto r = parse(report_of(0x6E, {b}), 1, 20)[0];
    expect_common(r, 1);
    EXPECT_EQ(r.button.parent, 3);
    EXPECT_EQ(r.button.enable, 1);
    EXPECT_EQ(r.button.highlight_on_select, 0);
    EXPECT_EQ(r.button.clear_on_select, 1);
    EXPECT_EQ(r.button.button_reserved, 0x1234);
    EXPECT_STREQ(r.button.caption, "Sign here");
}

TEST(RegionParse, Line) {
    block b = common_block(20, 2, 0);
    // Byte 24 is the parent as for a button, but byte 25 is one whole number here, the width, and
    // not a set of flags.
    b.set(24, {0x04, 0x09, 0x34, 0x12});
    auto r = parse(report_of(0x6E, {b}), 1, 20)[0];
    expect_common(r, 2);
    EXPECT_EQ(r.line.parent, 4);
    EXPECT_EQ(r.line.width, 9);
    EXPECT_EQ(r.line.line_reserved, 0x1234);
}

TEST(RegionParse, OtherTypesHaveNoTypeSpecificPart) {
    for (uint8_t type : {3, 4, 255, 17}) {
        block b = common_block(20, type, 0);
        // Nonzero bytes and a caption, so that decoding them as one of the known types would leave
        // something for the memcmp below to find.
        b.set(24, {0xFF, 0xFF, 0xFF, 0xFF}).caption("xyz");
        auto r = parse(report_of(0x6E, {b}), 1, 20)[0];
        expect_common(r, type);
        tovarine_device_region_info zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&r.button, &zero.button, sizeof r.button), 0) << "type " << int(type);
    }
}

TEST(RegionParse, CaptionOfExactlyCBytesIsTerminated) {
    block b = common_block(20, 1, 0);
    // The 20 letters fill bytes 28 to 47, so the wire has no terminator and the parser has to
    // supply it. Copying one byte too many would bring in the 'B' and give 21 characters.
    b.caption(std::string(20, 'A')).set(48, {'B'});  // the spare byte after the field
    auto r = parse(report_of(0x6E, {b}), 1, 20)[0];
    EXPECT_EQ(std::string(r.button.caption), std::string(20, 'A'));
}

// A pad whose caption length is above 100 still gets its blocks found at the
// right places; each caption is cut to 100 bytes plus the terminator.
TEST(RegionParse, CaptionsAbove100AreCut) {
    for (uint32_t caption_length : {101u, 150u, 255u}) {
        block first = common_block(caption_length, 1, 0);
        first.caption(std::string(caption_length, 'x'));
        block second(caption_length);
        second.set(0, {8, 1}).caption(std::string(caption_length, 'y'));
        auto regions = parse(report_of(0x6E, {first, second}), 2, caption_length);
        EXPECT_EQ(std::string(regions[0].button.caption), std::string(100, 'x')) << caption_length;
        // Index 100 holds the terminator; the byte after it must be 0 as well, so no caption text
        // is left behind the cut.
        EXPECT_EQ(regions[0].button.caption[101], 0);
        // The step between blocks must use the full caption length, not the cut one. For 101 the
        // second block starts at 1 + 130 = 131; a step worked out from 100 would land on 130, the
        // spare byte of the first block, and read region number 0.
        EXPECT_EQ(regions[1].region_number, 8) << caption_length;
        EXPECT_EQ(std::string(regions[1].button.caption), std::string(100, 'y')) << caption_length;
    }
}

TEST(RegionParse, CaptionLengthZero) {
    // The block is 29 bytes long, so byte 28 is already the spare byte and there is no caption to
    // copy.
    block b = common_block(0, 1, 0);
    auto r = parse(report_of(0x6E, {b}), 1, 0)[0];
    expect_common(r, 1);
    EXPECT_STREQ(r.button.caption, "");
}

TEST(RegionParse, NoRegions) {
    // A count of 0 must not even clear the array: the record has to keep its 0xA5 bytes. The
    // report is the id byte alone, with no block behind it.
    tovarine_device_region_info sentinel;
    std::memset(&sentinel, 0xA5, sizeof sentinel);
    tovarine_device_region_info out = sentinel;
    uint8_t report[1] = {0x6E};
    tovarine_parse_regions(report, &out, 0, 20);
    EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
}

TEST(RegionParse, LargestTable) {
    std::vector<block> blocks;
    // Region numbers run up to 255, the most a byte holds. The report has 1 + 255 * 284 = 72421
    // bytes, and from k = 231 on (1 + 231 * 284 = 65605) block offsets no longer fit in 16 bits.
    // The letter changes with k, so a caption taken from a neighbouring block fails.
    for (int k = 0; k < 255; ++k) {
        block b(255);
        b.set(0, {static_cast<uint8_t>(k + 1), 1}).caption(std::string(255, static_cast<char>('a' + k % 26)));
        blocks.push_back(b);
    }
    auto regions = parse(report_of(0x6E, blocks), 255, 255);
    for (int k = 0; k < 255; ++k) {
        EXPECT_EQ(regions[k].region_number, k + 1);
        EXPECT_EQ(std::string(regions[k].button.caption), std::string(100, static_cast<char>('a' + k % 26)));
    }
}

TEST(RegionParse, NullArgumentsAreIgnored) {
    // The id byte and one whole block of caption length 0. Each call passes a count of 1, so it is
    // the null pointer and not an empty list that has to stop the parser.
    uint8_t report[30] = {0x6E, 1};
    tovarine_parse_regions(nullptr, nullptr, 1, 0);
    tovarine_parse_regions(report, nullptr, 1, 0);
    tovarine_device_region_info out;
    tovarine_parse_regions(nullptr, &out, 1, 0);
    SUCCEED() << "no crash on null buffer or array";
}

// The bounded parser behind tovarine_parse_regions: a count and caption
// length that claim more than the buffer holds decode only the whole blocks
// inside it and leave the rest zero.
struct bounded_case {
    const char* name;
    // blocks_present and extra_bytes describe what the buffer really holds; count is what the
    // caller claims and also the size of the output array. decoded is the expected return value.
    uint32_t blocks_present;
    size_t extra_bytes;
    uint32_t count;
    uint32_t caption_length;
    uint32_t decoded;
};

class RegionParseBounded : public testing::TestWithParam<bounded_case> {};

TEST_P(RegionParseBounded, StaysInsideTheBuffer) {
    const bounded_case& c = GetParam();
    std::vector<block> blocks;
    for (uint32_t k = 0; k < c.blocks_present; ++k) {
        block b(c.caption_length);
        b.set(0, {static_cast<uint8_t>(k + 1), 1}).caption(std::string(c.caption_length, 'c'));
        blocks.push_back(b);
    }
    bytes report = report_of(0x6E, blocks);
    // The tail is 0xEE and not 0, so a partial block that got decoded would leave a record that
    // differs from the zero one.
    report.resize(report.size() + c.extra_bytes, 0xEE);
    std::vector<tovarine_device_region_info> regions(c.count);
    // An empty vector may return a null data(), which memset must not be given even for 0 bytes.
    if (!regions.empty()) std::memset(regions.data(), 0xA5, regions.size() * sizeof regions[0]);
    EXPECT_EQ(tovarine::regions::parse_list(report.data(), report.size(), regions.data(), c.count, c.caption_length),
              c.decoded);
    tovarine_device_region_info zero;
    std::memset(&zero, 0, sizeof zero);
    for (uint32_t k = 0; k < c.count; ++k) {
        if (k < c.decoded)
            EXPECT_EQ(regions[k].region_number, k + 1);
        else
            EXPECT_EQ(std::memcmp(&regions[k], &zero, sizeof zero), 0) << "record " << k;
    }
}

// In partial_last_block the report has 1 + 2 * 49 + 48 = 147 bytes, one short of the 148 that
// three blocks need, so only two count. In id_byte_only a claim of 255 regions meets a single byte
// and yields none.
INSTANTIATE_TEST_SUITE_P(Cases, RegionParseBounded,
                         testing::Values(bounded_case{"exact", 3, 0, 3, 20, 3},
                                         bounded_case{"count_beyond_buffer", 2, 0, 16, 20, 2},
                                         bounded_case{"partial_last_block", 2, 48, 3, 20, 2},
                                         bounded_case{"caption_length_beyond_buffer", 1, 0, 1, 255, 1},
                                         bounded_case{"id_byte_only", 0, 0, 255, 255, 0},
                                         bounded_case{"no_count", 2, 0, 0, 20, 0}),
                         [](const testing::TestParamInfo<bounded_case>& info) { return info.param.name; });

TEST(RegionParseBounded, CaptionLengthLargerThanTheReport) {
    bytes report = report_of(0x6E, {common_block(20, 1, 0)});
    std::vector<tovarine_device_region_info> regions(2);
    // One block of caption length 200 takes 229 bytes, but only 49 follow the id byte. The size of
    // 0 in the next call lacks even the id byte; taking 1 from an unsigned 0 would wrap to a huge
    // size.
    EXPECT_EQ(tovarine::regions::parse_list(report.data(), report.size(), regions.data(), 2, 200), 0u);
    EXPECT_EQ(tovarine::regions::parse_list(report.data(), 0, regions.data(), 2, 20), 0u);
}

TEST(RegionReportSize, FromCountAndCaptionLength) {
    EXPECT_EQ(tovarine::regions::list_report_size(0, 20), 1u);
    // The size is 1 + count * (C + 29), here 1 + 16 * 49 = 785.
    EXPECT_EQ(tovarine::regions::list_report_size(16, 20), 1u + 16 * 49);
    EXPECT_EQ(tovarine::regions::list_report_size(255, 255), 1u + 255 * 284);
}

// ---- the dump -----------------------------------------------------------------

std::string dump(const tovarine_device_region_info* regions, uint32_t count) {
    // Only one capture of stdout can be active at a time, and GetCapturedStdout ends it, so
    // nothing between the two calls may return early.
    testing::internal::CaptureStdout();
    tovarine_print_regions(regions, count);
    return testing::internal::GetCapturedStdout();
}

TEST(RegionPrint, Null) { EXPECT_EQ(dump(nullptr, 3), "tovarine_device_region_info structure:\n  NULL\n"); }

// What common_block prints as with flags 0x15 (bits 0, 2 and 4). Reserved and coordinate values
// come out in decimal: 0x5A is 90, 0x0506 is 1286. Y1 is printed before X2, unlike the wire order,
// and colours are printed alpha first, so 11 22 33 44 becomes #44112233.
const char* const common_lines =
    "      Accepts Touch: 1\n"
    "             Decode: 0\n"
    "            Visible: 1\n"
    "             In Use: 0\n"
    "          Has Frame: 1\n"
    "         Reserved 1: 90\n"
    "         Reserved 2: 2309737967\n"
    "                 X1: 258\n"
    "                 Y1: 1286\n"
    "                 X2: 772\n"
    "                 Y2: 1800\n"
    "         Foreground: #44112233\n"
    "         Background: #88556677\n";

TEST(RegionPrint, EveryKind) {
    // Type 9 stands for the unknown types: its Type line ends after the colon and space, and no
    // type-specific lines follow the common ones.
    std::vector<block> blocks = {common_block(20, 0, 0x15), common_block(20, 2, 0x15), common_block(20, 1, 0x15),
                                 common_block(20, 9, 0x15)};
    blocks[0].set(24, {1});
    blocks[1].set(24, {4, 9});
    // 0x06 sets bits 1 and 2, so highlight and clear print 1 and enable prints 0, a different
    // pattern from the 0x05 in the Button test.
    blocks[2].set(24, {3, 0x06}).caption("OK");
    auto regions = parse(report_of(0x6E, blocks), 4, 20);
    std::string expected = std::string("tovarine_device_region_info structure:\n") + "   Region 7:\n" +
                           "               Type: Container\n" + common_lines + "         Ink Enable: 1\n" +
                           "   Region 7:\n" + "               Type: Line\n" + common_lines +
                           "             Parent: 4\n" + "              Width: 9\n" + "   Region 7:\n" +
                           "               Type: Button\n" + common_lines + "             Parent: 3\n" +
                           "    Clear on Select: 1\n" + "             Enable: 0\n" + "Highlight on Select: 1\n" +
                           "            Caption: OK\n" + "   Region 7:\n" + "               Type: \n" + common_lines;
    EXPECT_EQ(dump(regions.data(), 4), expected);
}

}  // namespace
