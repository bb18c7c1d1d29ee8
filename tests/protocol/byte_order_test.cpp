// The little-endian routines every report field goes through.
#include "protocol/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Checks the little-endian readers against a table of byte patterns and the writers against whole
// buffers. Each row holds four bytes and the results a 16-bit and a 32-bit read must give from the
// first of them, so one parameterized test serves both widths. The write tests surround the target
// with 0xAA, so a byte written too early or too late shows up in the comparison.
struct read_case {
    std::array<uint8_t, 4> bytes;
    uint16_t le16;
    // Wider than the four bytes read, so the sign is visible: 00 00 00 80 must give -2147483648,
    // not 2147483648.
    int64_t le32;
};

class ReadLittleEndian : public ::testing::TestWithParam<read_case> {};

TEST_P(ReadLittleEndian, TakesLowByteFirstAndSignExtendsThirtyTwoBits) {
    const read_case& c = GetParam();
    // Behind a leading byte, so an unaligned offset is exercised too.
    const std::array<uint8_t, 5> buffer = {0xEE, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]};
    EXPECT_EQ(read_le16(buffer.data(), 1), c.le16);
    EXPECT_EQ(read_le32(buffer.data(), 1), c.le32);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadLittleEndian,
                         ::testing::Values(read_case{{0x00, 0x00, 0x00, 0x00}, 0x0000, 0},
                                           read_case{{0x34, 0x12, 0x00, 0x00}, 0x1234, 0x1234},
                                           read_case{{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, -1},
                                           read_case{{0x00, 0x00, 0x00, 0x80}, 0x0000, -2147483648LL},
                                           read_case{{0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFF, 2147483647LL},
                                           read_case{{0x78, 0x56, 0x34, 0x12}, 0x5678, 0x12345678}));

TEST(WriteLittleEndian, SixteenBitsLowByteFirst) {
    std::array<uint8_t, 4> buffer = {0xAA, 0xAA, 0xAA, 0xAA};
    write_le16(buffer.data(), 1, 0xBEEF);
    EXPECT_EQ(buffer, (std::array<uint8_t, 4>{0xAA, 0xEF, 0xBE, 0xAA}));
}

TEST(WriteLittleEndian, ThirtyTwoBitsKeepOnlyTheLowWord) {
    std::array<uint8_t, 6> buffer = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // The upper half, 0x12345678, is dropped; 0x9ABCDEF0 goes out from offset 1 as F0 DE BC 9A.
    write_le32(buffer.data(), 1, 0x123456789ABCDEF0ULL);
    EXPECT_EQ(buffer, (std::array<uint8_t, 6>{0xAA, 0xF0, 0xDE, 0xBC, 0x9A, 0xAA}));
    write_le32(buffer.data(), 1, static_cast<uint64_t>(int64_t{-1}));
    EXPECT_EQ(buffer, (std::array<uint8_t, 6>{0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}));
}

}  // namespace
