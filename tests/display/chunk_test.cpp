// Bitmaps to the display in chunks of report 0x67, through the real driver
// and the virtual pad: the exact bytes on the wire (big-endian fields), the
// pixel packings, the chunk sizes, the interlock, and what the pad shows.

#include <cstring>
#include <functional>

#include "display_fixture.h"

namespace display_test {
namespace {

using ChunkOutput = DisplayTest;

// Colours are 0xRRGGBBAA with the alpha in the low byte, so dark is opaque black and not a small
// blue value.
constexpr tovarine_gcolor dark = 0x000000FF, light = 0xFFFFFFFF;

// The display's flag is bit 4 of the status, 1 << 4 = 16. The returned status is 16 as well
// because these tests raise no other flag along with it.
const char* const display_interlock_timeout =
    "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, requested interlock: 16, "
    "Returned status: 16";

// Fills the rest of the report with zeros, so a comparison also covers the unused tail. The head
// must not be longer than chunk_length, which is not checked here.
Bytes report_of(std::initializer_list<uint8_t> head) {
    Bytes report(chunk_length, 0);
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

TEST_F(ChunkOutput, SmallBitmapGoesOutAsOneChunkWithBigEndianFields) {
    // 3 x 2, dark at (0,0), (1,1), (2,0), (2,1): column by column the bits
    // are 1 0 | 0 1 | 1 1, most significant first: 0b10011100.
    owned_bitmap image(3, 2);
    // The first element is spelled as a pair so that the type of the list can be deduced; the
    // others follow it.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {2, 0}, {2, 1}}) tovarine_set_pixel(&image.bitmap, x, y, dark);
    // 300 is 0x012C. Both positions have two different bytes, so a swapped byte order would show.
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 300, 0x0102, 1), 1) << last_error();

    // Ten header bytes, namely the report id, four 16-bit fields and the depth, then the graphic.
    // The six pixel bits 100111 are filled up with two zeros to 0x9C.
    Bytes expected = report_of({0x67, 0x01, 0x2C, 0x01, 0x02, 0x00, 0x03, 0x00, 0x02, 0x01, 0x9C});
    auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].direction, Direction::Set);
    EXPECT_EQ(sent[0].bytes, expected);
    // The interlock polled the status report first.
    ASSERT_GE(traffic().size(), 2u);
    // With the polls filtered out of exchanges(), the order has to be checked in the full traffic.
    EXPECT_EQ(traffic()[0].report_id, status_report);
}

TEST_F(ChunkOutput, RecordIsSentAsGiven) {
    tovarine_hid_feature_display_chunk chunk;
    std::memset(&chunk, 0, sizeof chunk);
    // The driver puts its own id in the report: the expected bytes start with 0x67.
    chunk.report_id = 0x55;  // ignored
    // The record holds host values and the driver turns them round: 0xA1B2 goes out as 0xA1, 0xB2.
    chunk.x = 0xA1B2;
    chunk.y = 0x00FF;
    chunk.width = 0x0100;
    chunk.height = 7;
    chunk.bits_per_pixel = 24;
    // The pattern wraps at 256, for example 248 at i = 19 and 5 at i = 20. Neighbouring bytes
    // differ, so a shifted graphic would be noticed.
    for (size_t i = 0; i < sizeof chunk.graphic; ++i) chunk.graphic[i] = uint8_t(i * 13 + 1);
    ASSERT_EQ(tovarine_set_display_chunk(device_, chunk), 1) << last_error();

    Bytes expected = report_of({0x67, 0xA1, 0xB2, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x07, 24});
    // The graphic fills the report to its end: 10 + 2039 = 2049 bytes.
    for (size_t i = 0; i < 2039; ++i) expected[10 + i] = uint8_t(i * 13 + 1);
    auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, expected);
}

struct packing_case {
    const char* name;
    int depth;
    std::vector<tovarine_gcolor> column;  // a 1-wide bitmap, top to bottom
    // Only the bytes that hold pixels; the test requires zeros after them.
    Bytes graphic_start;
};

// At depth 1 a pixel is dark when red, green and blue add up to 383 or less: pure green gives 255
// and sets its bit, yellow gives 510 and does not. The ninth pixel opens a second byte at its top
// bit, hence 0b10000000.
const packing_case packing_cases[] = {
    // 383 is dark, 384 light.
    {"depth1_threshold",
     1,
     {0x7F8080FF, 0x808080FF, dark, light, 0x00FF00FF, 0xFFFF00FF, 0x7F7F7FFF, light, dark},
     {0b10101010, 0b10000000}},
    // Two pixels a byte, the first in the low nibble; 15 x (sum / 3 / 255)
    // rounded, halves away from zero: 0x808080 is 7.53 -> 8, 0x777777 is 7.
    {"depth4_levels", 4, {light, dark, 0x808080FF, 0x777777FF, 0x111111FF}, {0x0F, 0x78, 0x01}},
    {"depth8_as_depth4", 8, {dark, light}, {0xF0}},
    {"depth24_rgb", 24, {0x123456FF, 0xABCDEFFF}, {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}},
};

class Packing : public DisplayTest, public testing::WithParamInterface<packing_case> {};

TEST_P(Packing, PixelsArePackedColumnByColumn) {
    const packing_case& c = GetParam();
    // With a width of 1, column order is simply top to bottom, so the table can list the pixels in
    // the order they are packed.
    owned_bitmap image(1, int(c.column.size()));
    for (size_t y = 0; y < c.column.size(); ++y) tovarine_set_pixel(&image.bitmap, 0, int(y), c.column[y]);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 5, 6, c.depth), 1) << last_error();

    auto sent = chunks();
    ASSERT_EQ(sent.size(), 1u);
    // The depth goes out as it was asked for, even at 8, where the pixels are packed as for 4.
    EXPECT_EQ(sent[0].depth, c.depth);
    EXPECT_EQ(sent[0].width, 1);
    EXPECT_EQ(sent[0].height, int(c.column.size()));
    Bytes graphic_start(sent[0].graphic.begin(), sent[0].graphic.begin() + c.graphic_start.size());
    EXPECT_EQ(graphic_start, c.graphic_start);
    // Every byte after the packed pixels is zero.
    for (size_t i = c.graphic_start.size(); i < sent[0].graphic.size(); ++i) ASSERT_EQ(sent[0].graphic[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, Packing, testing::ValuesIn(packing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A 240 x 64 image with a pattern that tells columns and rows apart.
owned_bitmap full_display_pattern() {
    owned_bitmap image(240, 64);
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 64; ++y)
            if ((x * 7 + y * 3) % 5 == 0 || x == y) tovarine_set_pixel(&image.bitmap, x, y, dark);
    // The image may be moved but not copied. A moved vector keeps its storage, which is the memory
    // the bitmap was initialised with, whereas a copy would have new storage that the bitmap knows
    // nothing of.
    return image;
}

struct split_case {
    int depth;
    // At depth 1 the image takes 240 x 64 = 15360 bits and fits in the 2039 x 8 = 16312 of one
    // report. At depth 4 a report holds 4078 pixels, which is 63 whole columns of 64, so 240
    // splits into 63 + 63 + 63 + 51.
    std::vector<std::pair<int, int>> x_and_width;  // every chunk is 64 rows high at y 0
};

class Splitting : public DisplayTest, public testing::WithParamInterface<split_case> {};

// Checks the split on the wire first, then that the pieces join without gaps or overlaps on the
// display.
TEST_P(Splitting, FullDisplayBitmapFillsReportsAndShowsWhole) {
    owned_bitmap image = full_display_pattern();
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, GetParam().depth), 1) << last_error();
    auto sent = chunks();
    ASSERT_EQ(sent.size(), GetParam().x_and_width.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].x, GetParam().x_and_width[i].first) << i;
        EXPECT_EQ(sent[i].width, GetParam().x_and_width[i].second) << i;
        EXPECT_EQ(sent[i].y, 0);
        EXPECT_EQ(sent[i].height, 64);
    }
    // Each chunk waited on the interlock: a status poll before every chunk.
    EXPECT_EQ(status_polls(), sent.size());
    // Taken once, after the last chunk, so the loop compares one state of the display.
    const virtual_pad::Framebuffer fb = pad_.framebuffer();
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 64; ++y)
            ASSERT_EQ(fb.pixel(x, y), tovarine_get_pixel(&image.bitmap, x, y) == dark ? black : white) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Depths, Splitting,
                         testing::Values(split_case{1, {{0, 240}}},
                                         split_case{4, {{0, 63}, {63, 63}, {126, 63}, {189, 51}}}),
                         [](const auto& info) { return "depth" + std::to_string(info.param.depth); });

TEST_F(ChunkOutput, TallBitmapGoesInFullWidthStrips) {
    // 10 x 2000 at depth 1: 20000 bits; 16312 / 10 = 1631 rows a strip.
    owned_bitmap image(10, 2000);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 1), 1) << last_error();
    auto sent = chunks();
    ASSERT_EQ(sent.size(), 2u);
    // The first strip uses 16310 of the 16312 bits. The second starts where it ends, at row 1631,
    // with the remaining 2000 - 1631 = 369 rows.
    EXPECT_EQ(std::make_tuple(sent[0].y, sent[0].width, sent[0].height), std::make_tuple(0, 10, 1631));
    EXPECT_EQ(std::make_tuple(sent[1].y, sent[1].width, sent[1].height), std::make_tuple(1631, 10, 369));
}

TEST_F(ChunkOutput, LargeBitmapGoesInSquaresOuterLoopOverColumns) {
    // 700 x 700 at 24 bits: neither a strip of full height nor of full width
    // fits; squares of sqrt(16312 / 24) = 26.
    owned_bitmap image(700, 700);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 24), 1) << last_error();
    auto sent = chunks();
    // A report holds 679 pixels at 24 bits, less than one row or column of 700. 700 is 26 x 26 +
    // 24, so each direction takes 26 full squares and one of 24.
    ASSERT_EQ(sent.size(), 27u * 27u);
    EXPECT_EQ(std::make_tuple(sent[0].x, sent[0].y, sent[0].width, sent[0].height), std::make_tuple(0, 0, 26, 26));
    // The second chunk lies below the first, not beside it. Chunk 26 ends the first column of
    // squares and chunk 27 starts the next at x = 26.
    EXPECT_EQ(std::make_tuple(sent[1].x, sent[1].y), std::make_tuple(0, 26));
    EXPECT_EQ(std::make_tuple(sent[26].x, sent[26].y, sent[26].height), std::make_tuple(0, 676, 24));
    EXPECT_EQ(std::make_tuple(sent[27].x, sent[27].y), std::make_tuple(26, 0));
    EXPECT_EQ(sent.back().width, 24);
}

TEST_F(ChunkOutput, UnusualDepthIsSizedForThreeBytesAPixel) {
    // A depth such as 0 is packed as red, green, blue; sized by its own value
    // a 30 x 30 bitmap would go in one chunk of 2700 bytes.
    owned_bitmap image(30, 30);
    tovarine_fill_rectangle(&image.bitmap, 0, 0, 29, 29, 0x102030FF);
    // The last pixel has a colour of its own, so that an error in the offset of the second strip
    // would show.
    tovarine_set_pixel(&image.bitmap, 29, 29, 0xA0B0C0FF);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 100, 10, 0), 1) << last_error();
    auto sent = chunks();
    ASSERT_EQ(sent.size(), 2u);
    // At three bytes a pixel, 30 rows allow 679 / 30 = 22 columns in a chunk, which leaves 8 for
    // the second.
    for (const received_chunk& c : sent) EXPECT_LE(c.width * c.height * 3, 2039);
    EXPECT_EQ(sent[1].graphic[3 * (30 * 8 - 1)], 0xA0);  // the last pixel of the second strip
    // The bitmap starts at (100, 10), so its pixel (29, 29) appears at (129, 39).
    EXPECT_EQ(pad_.framebuffer().pixel(129, 39), 0xA0B0C0u);
    EXPECT_EQ(pad_.framebuffer().pixel(100, 10), 0x102030u);
}

TEST_F(ChunkOutput, ChunkWaitsForTheDisplayBusyFlag) {
    // Raises bit 4 for three status reads. The fourth read finds it clear and lets the chunk go,
    // which makes five log entries.
    pad_.set_busy(4, 3);
    owned_bitmap image(2, 2);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 1), 1) << last_error();
    auto log = traffic();
    ASSERT_EQ(log.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(log[i].report_id, status_report);
    EXPECT_EQ(log[4].report_id, chunk_report);
}

TEST_F(ChunkOutput, OtherBusyFlagsDoNotHoldChunksUp) {
    // A count of -1 keeps a flag up for good. If the wait looked at any of these bits it would
    // time out.
    for (int bit : {0, 1, 2, 3, 5}) pad_.set_busy(bit, -1);
    owned_bitmap image(2, 2);
    EXPECT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 1), 1) << last_error();
    EXPECT_EQ(status_polls(), 1u);
}

TEST_F(ChunkOutput, InterlockTimeoutSendsNothing) {
    // The display flag never clears, so the wait ends in the timeout and the chunk is held back.
    pad_.set_busy(4, -1);
    owned_bitmap image(2, 2);
    EXPECT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 1), 0);
    EXPECT_EQ(last_error(), display_interlock_timeout);
    EXPECT_TRUE(exchanges().empty());
}

TEST_F(ChunkOutput, FailureAfterFirstChunkLeavesItOnTheDisplay) {
    // The firmware stays busy after the first chunk, so the second one times out.
    pad_.with_model([](virtual_pad::PadModel& m) { m.busy_after_set[0x67] = {0x10, -1}; });
    // 240 x 64 at depth 4 would take four chunks, so there is a second one to fail.
    owned_bitmap image(240, 64);
    tovarine_fill_rectangle(&image.bitmap, 0, 0, 239, 63, dark);
    EXPECT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 4), 0);
    EXPECT_EQ(last_error(), display_interlock_timeout);
    ASSERT_EQ(chunks().size(), 1u);
    // Column 62 is the last of the first chunk and column 63 would be the first of the second.
    EXPECT_EQ(pad_.framebuffer().pixel(62, 63), black);
    EXPECT_EQ(pad_.framebuffer().pixel(63, 0), white);
}

TEST_F(ChunkOutput, SendFailureFailsWithTheDriversText) {
    pad_.set_fault(0x67, virtual_pad::FaultOn::Set, EIO);
    owned_bitmap image(2, 2);
    EXPECT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 0, 0, 1), 0);
    // 103 is report 0x67 in decimal and 5 is EIO. The newline at the end belongs to the text.
    EXPECT_EQ(last_error(), "Problem sending HID report 103 (5): Input/output error\n");
}

TEST_F(ChunkOutput, NullArgumentsFailWithoutTraffic) {
    owned_bitmap image(2, 2);
    tovarine_hid_feature_pixels pixels{};
    // The calls have different parameters, so each is wrapped to look the same. The text of the
    // draw_text call names the encoded function, which is where its argument is checked.
    const std::pair<std::function<int()>, const char*> calls[] = {
        {[&] { return tovarine_transfer_bitmap_to_device(device_, nullptr, 0, 0, 1); },
         "Parameter passed into tovarine_transfer_bitmap_to_device was null."},
        {[&] { return tovarine_transfer_bitmap_to_device(nullptr, &image.bitmap, 0, 0, 1); },
         "Parameter passed into tovarine_transfer_bitmap_to_device was null."},
        {[&] { return tovarine_device_draw_text(nullptr, "A", 0, 0, 0, false); },
         "Parameter passed into tovarine_device_draw_text_encoded was null."},
        {[&] { return tovarine_clear_screen(nullptr); }, "Parameter passed into tovarine_clear_screen was null."},
        {[&] { return tovarine_get_pixels(device_, nullptr); }, "Parameter passed into tovarine_get_pixels was null."},
        {[&] { return tovarine_get_pixels(nullptr, &pixels); }, "Parameter passed into tovarine_get_pixels was null."},
    };
    for (const auto& call : calls) {
        EXPECT_EQ(call.first(), 0) << call.second;
        EXPECT_EQ(last_error(), call.second);
    }
    // This function returns a width and not a success flag, so it is checked apart from the table,
    // and for 0 only.
    EXPECT_EQ(tovarine_measure_text_width(nullptr, "A"), 0u);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(ChunkOutput, PrimaryRegionReport) {
    // The 0x99 stands in the report id's place and is replaced by 0x65 on the way out.
    tovarine_hid_feature_display_content content{0x99, 7};
    ASSERT_EQ(tovarine_set_display_content(device_, content), 1) << last_error();
    auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0x65, 7}));
    EXPECT_EQ(pad_.get_field("display_content.primary_region"), "7");

    // Removes the successful report, so that the last check sees only what the second attempt
    // sends.
    pad_.clear_log();
    pad_.set_busy(4, -1);
    EXPECT_EQ(tovarine_set_display_content(device_, content), 0);
    EXPECT_EQ(last_error(), display_interlock_timeout);
    EXPECT_TRUE(exchanges().empty());
}

}  // namespace
}  // namespace display_test
