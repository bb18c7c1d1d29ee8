// The device UUID: the MD5 digest of the error-correction table's data.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>

#include "pad_fixture.h"

namespace protocol_test {
namespace {

// Byte 0 is the report ID, so data byte i lands at 1 + i. The cast wraps at 256: with seed 5, i =
// 9 gives 284, stored as 28. Another seed shifts every byte, so two seeds give different tables.
Image table_image(uint8_t seed) {
    Image image(0x1A, 2049);
    for (size_t i = 0; i < 2048; ++i) image.u8(1 + i, static_cast<uint8_t>(i * 31 + seed));
    return image;
}

// Computed here with the EVP interface, independently of the library's call.
Bytes md5_of_data(const Image& image) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Skips the report ID: the digest covers the 2048 data bytes, not the 2049 of the report.
    EXPECT_EQ(EVP_Digest(image.bytes().data() + 1, 2048, digest, &length, EVP_md5(), nullptr), 1);
    return Bytes(digest, digest + length);
}

class UuidTest : public PadTest {
protected:
    // Copies the 16 bytes and frees the library's buffer, so tests hold no pointer. An empty
    // result stands for null.
    Bytes read_uuid() {
        uint8_t* uuid = tovarine_get_device_uuid(device_);
        if (!uuid) return {};
        Bytes bytes(uuid, uuid + 16);
        tovarine_free_device_uuid(uuid);
        return bytes;
    }
};

TEST_F(UuidTest, IsTheMd5OfTheTableDataAndFollowsTheTable) {
    const Image first = table_image(5);
    pad_.set_feature_image(0x1A, first);
    const Bytes uuid = read_uuid();
    ASSERT_EQ(uuid.size(), 16u);
    EXPECT_EQ(uuid, md5_of_data(first));
    EXPECT_EQ(read_uuid(), uuid);

    const Image second = table_image(6);
    pad_.set_feature_image(0x1A, second);
    const Bytes changed = read_uuid();
    EXPECT_EQ(changed, md5_of_data(second));
    EXPECT_NE(changed, uuid);
}

TEST_F(UuidTest, PrintOfTheZeroTableUuid) {
    // Data of 2048 zero bytes has a fixed digest, printed as hex groups of 4, 2, 2, 2 and 6 bytes.
    pad_.set_feature_image(0x1A, Image(0x1A, 2049));
    uint8_t* uuid = tovarine_get_device_uuid(device_);
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(printed([&] { tovarine_print_device_uuid(uuid); }),
              "Device UUID:\n   uuid = c99a74c5-5537-1a43-3d12-1f551d6c6398\n");
    tovarine_free_device_uuid(uuid);
}

TEST_F(UuidTest, NullWhenTheTableCannotBeRead) {
    pad_.set_fault(0x1A, virtual_pad::FaultOn::Get, EIO);
    EXPECT_EQ(tovarine_get_device_uuid(device_), nullptr);
    EXPECT_EQ(messages_starting("Unable to get report: ").size(), 1u);
}

TEST_F(UuidTest, NullWithTheInterlockTextWhenTheTableStaysBusy) {
    // Bit 0 is interlock 1. The wait uses its 100 polls and gives up before asking for report
    // 0x1A, so the failed-read message must not appear either.
    pad_.set_busy(0, -1);
    EXPECT_EQ(tovarine_get_device_uuid(device_), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(),
                 "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, requested "
                 "interlock: 1, Returned status: 1");
    EXPECT_TRUE(traffic_of(0x1A).empty());
    EXPECT_EQ(traffic_of(0x0D).size(), 100u);
    EXPECT_TRUE(messages_starting("Unable to get report: ").empty());
}

}  // namespace
}  // namespace protocol_test
