// The input report parser as a pure function of (device record, bytes).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tovarine/input.h"

namespace {

using bytes = std::vector<uint8_t>;

// Owns a parser result, so the record is freed even when a fatal ASSERT returns early from a test.
// Build it in place and don't copy it: the destructor of each copy would free the same record.
struct report_ptr {
    tovarine_input_report* report;
    ~report_ptr() { tovarine_free_input_report(report); }
};

// Parses from a heap block of exactly the given size, so a sanitizer build
// catches any read past the end.
tovarine_input_report* parse(tovarine_device* device, const bytes& raw) {
    // The copy matters because raw may own more memory than its size. with_length({1, 2}, 1) still
    // has room for two bytes, so a read of byte 1 would stay inside that block, whereas the copy
    // normally allocates just one.
    std::vector<uint8_t> exact(raw);
    // An empty input is passed as null with length 0. The block is gone once this returns, so the
    // tests can only read values that the record itself holds.
    return tovarine_parse_input_report(device, exact.empty() ? nullptr : exact.data(),
                                       static_cast<uint32_t>(exact.size()));
}

// Pads with zeros or cuts, whichever length asks for: {12, 1} with 230 gains 228 zeros, while {12,
// 2} with 1 loses its second byte.
bytes with_length(bytes prefix, size_t length) {
    prefix.resize(length, 0);
    return prefix;
}

// Clears the raw storage with memset, padding and unused variant bytes included, because the
// expected record is later compared with memcmp.
tovarine_input_report zero_report(uint8_t id) {
    tovarine_input_report report;
    std::memset(&report, 0, sizeof report);
    report.report_id = id;
    return report;
}

// data_source takes the value of the masked bit, not a flag: a status byte of 0x11 is expected as
// down 1 and source 16.
tovarine_sample_info sample(uint8_t down, uint8_t data_source) { return {down, 0, data_source, 0}; }

// Serves both coordinate kinds. For ID 1, which has no region byte on the wire, the cases pass
// region 0.
tovarine_input_report coordinate(uint8_t id, tovarine_sample_info info, uint16_t x, uint16_t y, uint8_t region) {
    tovarine_input_report report = zero_report(id);
    report.coordinate.sample_info = info;
    report.coordinate.x = x;
    report.coordinate.y = y;
    report.coordinate.region = region;
    return report;
}

// Builds a card report of exactly 231 bytes: five header bytes, then tracks of 79, 40 and 107
// bytes starting at offsets 5, 84 and 124.
bytes card_bytes() {
    bytes raw(231, 0);
    raw[0] = 12;
    raw[1] = 2;
    raw[2] = 0;
    raw[3] = 1;
    raw[4] = 17;
    // The pattern runs through 90 printable characters and never yields a zero byte. Neighbouring
    // bytes always differ, so a track copied from one offset too early or too late fails the
    // comparison.
    for (int i = 5; i < 231; ++i) raw[i] = static_cast<uint8_t>('!' + i % 90);
    return raw;
}

// The expected counterpart of card_bytes; change the two together. Status bytes 0, 1 and 17 must
// come out as valid, parity error and corrupt, a different one for each track so that swapped
// tracks show.
tovarine_input_report card_report() {
    tovarine_input_report report = zero_report(12);
    report.card.format = 2;
    report.card.track1_status = TOVARINE_TRACK_VALID;
    report.card.track2_status = TOVARINE_TRACK_PARITY_ERROR;
    report.card.track3_status = TOVARINE_TRACK_CORRUPT;
    // The constants 5, 84 and 124 in these loops are the wire offsets of the tracks, which repeats
    // the pattern of card_bytes. For example, track2[0] is raw[84], '!' + 84.
    for (int i = 0; i < 79; ++i) report.card.track1[i] = static_cast<char>('!' + (5 + i) % 90);
    for (int i = 0; i < 40; ++i) report.card.track2[i] = static_cast<char>('!' + (84 + i) % 90);
    for (int i = 0; i < 107; ++i) report.card.track3[i] = static_cast<char>('!' + (124 + i) % 90);
    return report;
}

// Builds the 22-byte minimum: ID, an ignored byte, the status, eight 16-bit values at offsets 3 to
// 18, a 16-bit extra value at 19 and one extra byte at 21.
bytes debug_bytes() {
    bytes raw(22);
    raw[0] = 254;
    raw[1] = 0xEE;  // not used
    raw[2] = 0x11;
    // Low byte first, with separate ranges for low and high bytes so that a swapped pair can't
    // pass. For i = 7, bytes 17 and 18 are 0x17 and 0xA7, giving 0xA717.
    for (int i = 0; i < 8; ++i) {
        raw[3 + 2 * i] = static_cast<uint8_t>(0x10 + i);
        raw[4 + 2 * i] = static_cast<uint8_t>(0xA0 + i);
    }
    raw[19] = 0x34;
    raw[20] = 0x12;
    raw[21] = 0x5A;
    return raw;
}

// The ignored 0xEE of debug_bytes has no counterpart here, so a parser that stored it anywhere in
// the record would fail the memcmp.
tovarine_input_report debug_report() {
    tovarine_input_report report = zero_report(254);
    report.debug.sample_info = sample(1, 16);
    for (int i = 0; i < 8; ++i) report.debug.values[i] = static_cast<uint16_t>((0xA0 + i) << 8 | (0x10 + i));
    report.debug.extra_value = 0x1234;
    report.debug.extra_byte = 0x5A;
    return report;
}

// Pairs with adc_bytes(2, 0xEF). Bit 0 of 0xEF is set and bit 4 is clear, hence down 1 and source
// 0; the other set bits must leave no trace.
tovarine_input_report adc2_report() {
    tovarine_input_report report = zero_report(3);
    report.adc.adc_source = 2;
    report.adc.source2.sample_info = sample(1, 0);
    report.adc.source2.values[0] = 0x0201;
    report.adc.source2.values[1] = 0x0403;
    report.adc.source2.values[2] = 0x0605;
    report.adc.source2.values[3] = 0xFF07;
    return report;
}

// Source 3 keeps its status byte whole, so 0xFF is expected unchanged where source 2 would split
// it into down and data_source.
tovarine_input_report adc3_report() {
    tovarine_input_report report = zero_report(3);
    report.adc.adc_source = 3;
    report.adc.source3.status = 0xFF;
    report.adc.source3.values[0] = 0x0201;
    report.adc.source3.values[1] = 0x0403;
    report.adc.source3.values[2] = 0x0605;
    report.adc.source3.values[3] = 0xFF07;
    return report;
}

// For a source other than 2 or 3 the parser still succeeds but records only the source number;
// status and payload are dropped and the rest stays 0.
tovarine_input_report adc_other_report() {
    tovarine_input_report report = zero_report(3);
    report.adc.adc_source = 7;
    return report;
}

// The name becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
struct parse_case {
    const char* name;
    bytes raw;
    tovarine_input_report expected;
};

// Four little-endian values, the first being 0x0201. The last, 0xFF07, has its top bit set, so
// sign extension or a byte swap would be noticed.
const bytes adc_payload = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF};

// Three header bytes plus the eight of the payload make 11, the shortest ADC report that is
// accepted.
bytes adc_bytes(uint8_t source, uint8_t status) {
    bytes raw(3 + adc_payload.size());
    raw[0] = 3;
    raw[1] = source;
    raw[2] = status;
    std::copy(adc_payload.begin(), adc_payload.end(), raw.begin() + 3);
    return raw;
}

// Coordinates are little-endian: 0x34, 0x12 gives 0x1234. Only bits 0 and 4 of the status byte
// count, so 0xEE, which has every other bit set, must decode to down 0 and source 0.
std::vector<parse_case> parse_cases() {
    return {
        {"coordinate_minimum_length",
         {1, 0x01, 0x34, 0x12, 0x78, 0x56},
         coordinate(1, sample(1, 0), 0x1234, 0x5678, 0)},
        {"coordinate_pen_and_source", {1, 0x11, 0xFF, 0x00, 0x00, 0x01}, coordinate(1, sample(1, 16), 255, 256, 0)},
        {"coordinate_source_only", {1, 0x10, 1, 0, 2, 0}, coordinate(1, sample(0, 16), 1, 2, 0)},
        {"coordinate_other_status_bits_ignored", {1, 0xEE, 1, 0, 2, 0}, coordinate(1, sample(0, 0), 1, 2, 0)},
        {"coordinate_trailing_bytes_ignored", {1, 0x01, 5, 0, 6, 0, 9, 9, 9}, coordinate(1, sample(1, 0), 5, 6, 0)},
        {"extended_without_region", {2, 0x01, 0x10, 0x00, 0x20, 0x00, 0}, coordinate(2, sample(1, 0), 16, 32, 0)},
        {"extended_on_container", {2, 0x11, 0x10, 0x00, 0x20, 0x00, 1}, coordinate(2, sample(1, 16), 16, 32, 1)},
        {"adc_source_2", adc_bytes(2, 0xEF), adc2_report()},
        {"adc_source_3", adc_bytes(3, 0xFF), adc3_report()},
        {"adc_other_source", adc_bytes(7, 0xFF), adc_other_report()},
        {"card_swipe", card_bytes(), card_report()},
        {"debug_coordinate", debug_bytes(), debug_report()},
    };
}

class InputReportParse : public testing::TestWithParam<parse_case> {};

// Compares field by field first, so that a failure names the field, and then the whole record,
// which catches stray writes that the named checks pass over.
TEST_P(InputReportParse, DecodesEveryField) {
    tovarine_device device;
    std::memset(&device, 0, sizeof device);
    report_ptr parsed{parse(&device, GetParam().raw)};
    ASSERT_NE(parsed.report, nullptr) << tovarine_get_last_error();
    const tovarine_input_report& want = GetParam().expected;
    const tovarine_input_report& got = *parsed.report;
    // Must be fatal: the switch below reads the variant chosen by the expected ID, which means
    // nothing if the parser produced another one.
    ASSERT_EQ(got.report_id, want.report_id);
    switch (want.report_id) {
        case 1:
        case 2:
            EXPECT_EQ(got.coordinate.sample_info.down, want.coordinate.sample_info.down);
            EXPECT_EQ(got.coordinate.sample_info.data_source, want.coordinate.sample_info.data_source);
            EXPECT_EQ(got.coordinate.x, want.coordinate.x);
            EXPECT_EQ(got.coordinate.y, want.coordinate.y);
            EXPECT_EQ(got.coordinate.region, want.coordinate.region);
            break;
        case 3:
            EXPECT_EQ(got.adc.adc_source, want.adc.adc_source);
            // The two sources use different layouts. A source such as 7 matches neither branch and
            // relies on the memcmp below to prove the rest is 0.
            if (want.adc.adc_source == 2) {
                EXPECT_EQ(got.adc.source2.sample_info.down, want.adc.source2.sample_info.down);
                EXPECT_EQ(got.adc.source2.sample_info.data_source, want.adc.source2.sample_info.data_source);
                EXPECT_EQ(got.adc.source2.reserved, 0);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(got.adc.source2.values[i], want.adc.source2.values[i]);
            } else if (want.adc.adc_source == 3) {
                EXPECT_EQ(got.adc.source3.status, want.adc.source3.status);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(got.adc.source3.values[i], want.adc.source3.values[i]);
            }
            break;
        case 12:
            EXPECT_EQ(got.card.format, want.card.format);
            EXPECT_EQ(got.card.track1_status, want.card.track1_status);
            EXPECT_EQ(got.card.track2_status, want.card.track2_status);
            EXPECT_EQ(got.card.track3_status, want.card.track3_status);
            // The explicit lengths compare full fixed-width tracks; these fill their arrays with
            // no terminating zero.
            EXPECT_EQ(std::string(got.card.track1, 79), std::string(want.card.track1, 79));
            EXPECT_EQ(std::string(got.card.track2, 40), std::string(want.card.track2, 40));
            EXPECT_EQ(std::string(got.card.track3, 107), std::string(want.card.track3, 107));
            break;
        case 254:
            EXPECT_EQ(got.debug.sample_info.down, want.debug.sample_info.down);
            EXPECT_EQ(got.debug.sample_info.data_source, want.debug.sample_info.data_source);
            for (int i = 0; i < 8; ++i) EXPECT_EQ(got.debug.values[i], want.debug.values[i]) << "value " << i;
            EXPECT_EQ(got.debug.extra_value, want.debug.extra_value);
            EXPECT_EQ(got.debug.extra_byte, want.debug.extra_byte);
            break;
    }
    // Whole-record comparison: fields the variant does not set must read 0.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    // Parsing must not touch the device's button state, even for samples with down set to 1.
    EXPECT_EQ(device.button_down, 0);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, InputReportParse, testing::ValuesIn(parse_cases()),
                         [](const testing::TestParamInfo<parse_case>& info) { return info.param.name; });

// The message must match the parser's error text exactly, so rewording one there means changing it
// here too.
struct reject_case {
    const char* name;
    bytes raw;
    const char* message;
};

const char* const coordinate_small = "Buffer was too small to be an input coordinate buffer.";
const char* const extended_small = "Buffer was too small to be an extended input coordinate buffer.";
const char* const adc_small = "Buffer was too small to be an adc value buffer.";
const char* const card_small = "Buffer was too small to be a card swipe buffer.";
const char* const debug_small = "Buffer was too small to be a debug coordinate buffer.";
const char* const unknown = "Unknown input report in buffer.";

// Each known kind appears one byte below its minimum and as a bare ID. The unknown IDs are padded
// to at least 64 bytes, so it is the ID and not the length that gets them refused.
std::vector<reject_case> reject_cases() {
    std::vector<reject_case> cases = {
        {"empty", {}, "Buffer passed into tovarine_parse_input_report was null or empty."},
        {"coordinate_5", {1, 1, 2, 3, 4}, coordinate_small},
        {"coordinate_id_only", {1}, coordinate_small},
        {"extended_6", {2, 1, 2, 3, 4, 5}, extended_small},
        {"extended_id_only", {2}, extended_small},
        {"adc_10", with_length({3, 2}, 10), adc_small},
        {"adc_id_only", {3}, adc_small},
        {"card_230", with_length({12, 1}, 230), card_small},
        {"card_id_only", {12}, card_small},
        {"debug_21", with_length({254}, 21), debug_small},
        {"debug_id_only", {254}, debug_small},
        {"id_0", with_length({0}, 64), unknown},
        {"mouse_4", with_length({4}, 64), unknown},
        {"pen_5", with_length({5}, 64), unknown},
        {"touch_6", with_length({6}, 64), unknown},
        {"keyboard_7", with_length({7}, 64), unknown},
        {"id_13", with_length({13}, 256), unknown},
        {"id_255", with_length({255}, 64), unknown},
        // The event IDs the parser makes itself never arrive as raw reports.
        {"raw_250", with_length({250}, 64), unknown},
        {"raw_251", with_length({251}, 64), unknown},
        {"raw_252", with_length({252}, 64), unknown},
        {"raw_253", with_length({253}, 64), unknown},
    };
    return cases;
}

class InputReportReject : public testing::TestWithParam<reject_case> {};

TEST_P(InputReportReject, FailsWithItsMessageAndKeepsButtonState) {
    tovarine_device device;
    std::memset(&device, 0, sizeof device);
    // Non-zero, and different from button_region, so that a failed parse which cleared or mixed up
    // the two fields would be seen.
    device.button_down = 1;
    device.button_region = 2;
    // Plants another error first, so the message check can't pass on text left by an earlier case.
    tovarine_report_error_internal("stale");
    EXPECT_EQ(parse(&device, GetParam().raw), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(), GetParam().message);
    EXPECT_EQ(device.button_down, 1);
    EXPECT_EQ(device.button_region, 2);
}

INSTANTIATE_TEST_SUITE_P(Malformed, InputReportReject, testing::ValuesIn(reject_cases()),
                         [](const testing::TestParamInfo<reject_case>& info) { return info.param.name; });

TEST(InputReportReject, NullBufferWithLength) {
    // Calls the parser directly because the parse helper can't pair a null buffer with a non-zero
    // length. The device is null too, so the buffer has to be refused without using it.
    EXPECT_EQ(tovarine_parse_input_report(nullptr, nullptr, 7), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(), "Buffer passed into tovarine_parse_input_report was null or empty.");
}

// A declared length shorter than the bytes behind it is what counts.
TEST(InputReportReject, DeclaredLengthBoundsTheReport) {
    // All eight bytes would make a valid extended report, whose minimum is 7. Declaring 6 leaves
    // out the region byte at index 6, though it is there in memory.
    uint8_t raw[8] = {2, 1, 2, 0, 3, 0, 1, 0};
    EXPECT_EQ(tovarine_parse_input_report(nullptr, raw, 6), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(), extended_small);
}

// Every prefix of every known report below its minimum length is refused.
TEST(InputReportReject, EveryTruncation) {
    struct kind {
        uint8_t id;
        uint32_t minimum;
        const char* message;
    };
    for (const kind& k : {kind{1, 6, coordinate_small}, kind{2, 7, extended_small}, kind{3, 11, adc_small},
                          kind{12, 231, card_small}, kind{254, 22, debug_small}}) {
        // Starts at 1 because length 0 is refused earlier with the message for an empty buffer,
        // whatever the kind.
        for (uint32_t length = 1; length < k.minimum; ++length) {
            bytes raw = with_length({k.id, 2}, length);
            EXPECT_EQ(parse(nullptr, raw), nullptr) << int(k.id) << " length " << length;
            EXPECT_STREQ(tovarine_get_last_error(), k.message) << int(k.id) << " length " << length;
        }
        // Accepting the exact minimum shows that the bound isn't too strict: an ADC report fails
        // at 10 bytes and passes at 11. It also shows that these kinds parse without a device.
        report_ptr full{parse(nullptr, with_length({k.id, 2}, k.minimum))};
        EXPECT_NE(full.report, nullptr) << int(k.id) << " at its minimum length";
    }
}

}  // namespace
