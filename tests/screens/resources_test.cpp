// Stored resources through the real driver against the virtual pad: each
// record read from an image written byte by byte, a chunk written, and
// whole resources uploaded and downloaded chunk by chunk.

#include <cerrno>

#include "screens_fixture.h"

namespace screens_test {
namespace {

// Checks that stored resources keep their fields and data on the way to and from the virtual pad.
// Single records are compared with images built byte by byte, then whole resources are uploaded,
// described, downloaded and deleted in sequence. The data comes from this generator, whose i / 251
// term breaks the 256-byte cycle of i * 7. Without it each 1024-byte chunk would be the same and a
// mixed-up order would go unseen; with it byte 0 is the seed and byte 1024 is the seed + 4.
Bytes pattern(size_t size, uint8_t seed) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 7 + i / 251);
    return data;
}

TEST_F(ScreensTest, ResourceChunkReadsEveryField) {
    // 21 header bytes and 1024 data bytes make 1045. The size and crc have their top bit set, to
    // show how 32-bit wire values land in the wider signed fields.
    Image w(0x8E, 1045);
    w.u8(1, 4).u8(2, 1).u8(3, 0xA1).u8(4, 0xA2).le32(5, 0x80000000u).le32(9, 0xFFFFFFFEu);
    for (int i = 0; i < 6; ++i) w.u8(13 + i, uint8_t(0xB3 + i));
    // 515 is 0x0203, so swapped length bytes would read as 770. It is also shorter than the data
    // area, which shows that the length does not limit how much is copied.
    w.le16(19, 515);
    const Bytes data = pattern(1024, 3);
    for (size_t i = 0; i < 1024; ++i) w.u8(21 + i, data[i]);
    pad_.set_feature_image(0x8E, w);

    tovarine_hid_feature_resource r;
    std::memset(&r, 0x5A, sizeof r);
    tovarine_get_resource_ref(device_, &r);
    EXPECT_EQ(r.report_id, 0x8E);
    EXPECT_EQ(r.number, 4);
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.reserved1, 0xA1);
    EXPECT_EQ(r.reserved2, 0xA2);
    EXPECT_EQ(r.size, -2147483648LL) << "the 32-bit size is sign-extended";
    EXPECT_EQ(r.crc, -2);
    const uint8_t reserved[] = {r.reserved3, r.reserved4, r.reserved5, r.reserved6, r.reserved7, r.reserved8};
    EXPECT_EQ(Bytes(reserved, reserved + 6), (Bytes{0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8}));
    EXPECT_EQ(r.chunk_length, 515);
    EXPECT_EQ(Bytes(r.data, r.data + 1024), data) << "all 1024 bytes are copied";
    EXPECT_TRUE(same_bytes(tovarine_get_resource(device_), r));
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0x8E, 1045));
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0, 0}));
}

// Type 7 is none the pad defines; the record keeps it.
TEST_F(ScreensTest, ResourceInfoReadsEveryField) {
    Image w(0x8D, 20);
    // The crc 0x80000001 has its top bit set and becomes -2147483647, while the size 0x12345678
    // stays positive.
    w.u8(1, 9).u8(2, 7).u8(3, 0xA1).le32(4, 0x12345678u).le32(8, 0x80000001u);
    for (int i = 0; i < 8; ++i) w.u8(12 + i, uint8_t(0xC2 + i));
    pad_.set_feature_image(0x8D, w);
    tovarine_hid_feature_resource_info expected = zeroed<tovarine_hid_feature_resource_info>();
    expected.report_id = 0x8D;
    expected.number = 9;
    expected.type = 7;
    expected.reserved1 = 0xA1;
    expected.size = 0x12345678;
    expected.crc = -2147483647LL;
    uint8_t* reserved = &expected.reserved2;  // reserved2 .. reserved9 lie in a row
    for (int i = 0; i < 8; ++i) reserved[i] = uint8_t(0xC2 + i);
    EXPECT_TRUE(same_bytes(tovarine_get_resource_info(device_), expected));
    EXPECT_EQ(exchanges().at(0).bytes, request(0x8D, 20));
}

TEST_F(ScreensTest, ResourceAvailabilityReadsEveryField) {
    Image w(0x90, 18);
    // All bits set reads as -1, so this count is sign-extended like the resource sizes.
    w.u8(1, 1).le32(2, 0xFFFFFFFFu);
    for (int i = 0; i < 12; ++i) w.u8(6 + i, uint8_t(0xD1 + i));
    pad_.set_feature_image(0x90, w);
    tovarine_hid_feature_resource_availability a;
    std::memset(&a, 0x5A, sizeof a);
    tovarine_get_resource_availability_ref(device_, &a);
    EXPECT_EQ(a.report_id, 0x90);
    EXPECT_EQ(a.available, 1);
    EXPECT_EQ(a.bytes_available, -1);
    const uint32_t reserved[] = {a.reserved1, a.reserved2, a.reserved3, a.reserved4,  a.reserved5,  a.reserved6,
                                 a.reserved7, a.reserved8, a.reserved9, a.reserved10, a.reserved11, a.reserved12};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(reserved[i], 0xD1u + i) << i;
    EXPECT_EQ(exchanges().at(0).bytes, request(0x90, 18));
}

TEST_F(ScreensTest, FailedResourceReadsLeaveZeroRecords) {
    // The three reads share one rule: a failed get leaves the whole record zero, whatever the
    // caller had in it. The 0x5A fill below makes leftovers visible.
    for (uint8_t id : {0x8D, 0x8E, 0x90}) pad_.set_fault(id, virtual_pad::FaultOn::Get, EIO);
    tovarine_hid_feature_resource chunk;
    tovarine_hid_feature_resource_info info;
    tovarine_hid_feature_resource_availability availability;
    std::memset(&chunk, 0x5A, sizeof chunk);
    std::memset(&info, 0x5A, sizeof info);
    std::memset(&availability, 0x5A, sizeof availability);
    tovarine_get_resource_ref(device_, &chunk);
    tovarine_get_resource_info_ref(device_, &info);
    tovarine_get_resource_availability_ref(device_, &availability);
    EXPECT_TRUE(same_bytes(chunk, zeroed<tovarine_hid_feature_resource>()));
    EXPECT_TRUE(same_bytes(info, zeroed<tovarine_hid_feature_resource_info>()));
    EXPECT_TRUE(same_bytes(availability, zeroed<tovarine_hid_feature_resource_availability>()));
}

// Values wider than their wire fields keep their low bytes.
TEST_F(ScreensTest, ResourceChunkWrite) {
    auto c = zeroed<tovarine_hid_feature_resource>();
    // A wrong id on purpose: the report must still start with 0x8E, so the record's own id is not
    // used.
    c.report_id = 0x11;
    c.number = 3;
    c.type = 0x101;
    c.reserved1 = 0xA1;
    c.reserved2 = 0xA2;
    // Only the low 32 bits fit the wire, so 0x100000005 is sent as 5, just as the type 0x101 is
    // sent as 1.
    c.size = 0x100000005LL;
    c.crc = -2;
    // The first and last of the six reserved bytes land at 13 and 18, which pins both ends of that
    // run.
    c.reserved3 = 0xB3;
    c.reserved8 = 0xB8;
    c.chunk_length = 1024;
    const Bytes data = pattern(1024, 9);
    std::memcpy(c.data, data.data(), 1024);
    ASSERT_EQ(tovarine_set_resource(device_, &c), 1) << tovarine_get_last_error();
    Image w(0x8E, 1045);
    w.u8(1, 3).u8(2, 1).u8(3, 0xA1).u8(4, 0xA2).le32(5, 5).le32(9, 0xFFFFFFFEu).u8(13, 0xB3).u8(18, 0xB8);
    w.le16(19, 1024);
    for (size_t i = 0; i < 1024; ++i) w.u8(21 + i, data[i]);
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].bytes, w.bytes());
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
}

TEST_F(ScreensTest, ResourceIndexAndDelete) {
    pad_.set_field("resource_index.index", "250");
    EXPECT_EQ(tovarine_get_resource_idx(device_), 250);
    ASSERT_EQ(tovarine_set_resource_idx(device_, 5), 1);
    ASSERT_EQ(tovarine_delete_resource(device_, 6), 1);
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 3u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0x8C, 2));
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0x8C, 5}));
    EXPECT_EQ(t.exchanges[2].bytes, (Bytes{0x8F, 6}));
    // Of the three commands only the delete is preceded by a poll; reading or setting the index is
    // not.
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0, 1, 0}));
    pad_.set_fault(0x8C, virtual_pad::FaultOn::Both, EIO);
    pad_.set_fault(0x8F, virtual_pad::FaultOn::Set, EIO);
    EXPECT_EQ(tovarine_get_resource_idx(device_), -1);
    EXPECT_EQ(tovarine_set_resource_idx(device_, 5), 0);
    EXPECT_EQ(tovarine_delete_resource(device_, 6), 0);
}

// ---- whole resources against the model -----------------------------------------

class ResourceTransfer : public ScreensTest, public testing::WithParamInterface<size_t> {
protected:
    // Sends `data` as resource `number` in slices of 1024, the last one shorter.
    void upload(uint8_t number, uint8_t type, uint32_t crc, const Bytes& data) {
        // The first test lets empty data still send one chunk, with length 0. For 1025 bytes the
        // loop runs at 0 and 1024 and sends slices of 1024 and 1.
        for (size_t at = 0; at == 0 || at < data.size(); at += 1024) {
            auto c = zeroed<tovarine_hid_feature_resource>();
            c.number = number;
            c.type = type;
            c.size = int64_t(data.size());
            c.crc = crc;
            c.chunk_length = uint16_t(std::min<size_t>(1024, data.size() - at));
            std::memcpy(c.data, data.data() + at, c.chunk_length);
            // A fatal assertion leaves only this helper, not the calling test, so the test goes on
            // to its own checks after a failed chunk.
            ASSERT_EQ(tovarine_set_resource(device_, &c), 1) << tovarine_get_last_error();
        }
    }
    // Reads chunks until the announced size has arrived.
    Bytes download() {
        Bytes data;
        // The limit keeps a pad that never delivers the announced size from hanging the test. It
        // allows 100 chunks, or 102400 bytes. The caller has to set the resource index first, and
        // each read is expected to bring the next chunk.
        for (int guard = 0; guard < 100; ++guard) {
            tovarine_hid_feature_resource c = tovarine_get_resource(device_);
            EXPECT_EQ(c.report_id, 0x8E);
            // A zero id marks a failed read, and an empty chunk would make no progress, so either
            // one ends the loop with what has arrived so far.
            if (c.report_id == 0 || c.chunk_length == 0) break;
            data.insert(data.end(), c.data, c.data + c.chunk_length);
            if (int64_t(data.size()) >= c.size) break;
        }
        return data;
    }
    int64_t free_bytes() { return tovarine_get_resource_availability(device_).bytes_available; }
};

TEST_P(ResourceTransfer, TravelsInChunksOf1024) {
    const size_t size = GetParam();
    const Bytes data = pattern(size, uint8_t(size));
    const int64_t before = free_bytes();
    // Reading the free space was itself an exchange and would otherwise be counted among the
    // chunks.
    pad_.clear_log();
    upload(2, TOVARINE_RESOURCE_GRAPHIC, 0xCAFE, data);

    // One chunk report per 1024 bytes: the same header, the slice's length.
    const std::vector<LoggedReport> sent = exchanges();
    // Rounds up to whole chunks: 1 and 1024 bytes take one report, 1025 take two and 3000 take
    // three.
    ASSERT_EQ(sent.size(), (size + 1023) / 1024);
    for (size_t k = 0; k < sent.size(); ++k) {
        const Bytes& b = sent[k].bytes;
        // For 3000 bytes the slices are 1024, 1024 and 952.
        const size_t slice = std::min<size_t>(1024, size - k * 1024);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 19),
                  Image(0x8E, 19).u8(1, 2).u8(2, 1).le32(5, uint32_t(size)).le32(9, 0xCAFE).bytes())
            << k;
        EXPECT_EQ(b[19] | b[20] << 8, int(slice)) << k;
        EXPECT_EQ(Bytes(b.begin() + 21, b.begin() + 21 + slice),
                  Bytes(data.begin() + k * 1024, data.begin() + k * 1024 + slice))
            << k;
    }
    // Free space falls by the size of the resource, not by the number of chunks times 1024.
    EXPECT_EQ(free_bytes(), before - int64_t(size));

    // Selects the resource for both the description and the download. Reading the description in
    // between must not disturb the chunk position, or the download would not match.
    ASSERT_EQ(tovarine_set_resource_idx(device_, 2), 1);
    tovarine_hid_feature_resource_info info = tovarine_get_resource_info(device_);
    EXPECT_EQ(info.number, 2);
    EXPECT_EQ(info.type, 1u);
    EXPECT_EQ(info.size, int64_t(size));
    EXPECT_EQ(info.crc, 0xCAFE);
    EXPECT_EQ(download(), data);

    ASSERT_EQ(tovarine_delete_resource(device_, 2), 1);
    // The index still points at resource 2, which now reads as type 255, and its space is free
    // again.
    EXPECT_EQ(tovarine_get_resource_info(device_).type, 255u);
    EXPECT_EQ(free_bytes(), before);
}

// The sizes lie around the chunk limit: a single byte, exactly one chunk, one byte more, and
// several chunks with a partial last one.
INSTANTIATE_TEST_SUITE_P(Sizes, ResourceTransfer, testing::Values(1, 1024, 1025, 3000),
                         [](const testing::TestParamInfo<size_t>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace screens_test
