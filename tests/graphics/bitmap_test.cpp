// The BMP image in memory, single pixels, blending, clear and copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/canvas.h"

namespace {

// Checks a 24-bit BMP held in memory: the header and record that initialising writes, pixel
// access, blending, clearing, copying, and sizes near the limit of int. Most tests draw on a
// Canvas, whose buffer the bitmap record points into, and then read back either colours through
// at() or raw bytes of the raster. Colours are written as red, green, blue, alpha from the highest
// byte down, while the raster stores blue, green, red. The limit tests use a bare record over a
// buffer of their own, filled with 0xAB so that stray writes show. Header fields are put together
// byte by byte, so the checks do not depend on host byte order or alignment.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }

struct SizeCase {
    // The row size is written out by hand: three bytes a pixel, rounded up to a multiple of four.
    // Five pixels take 15 bytes and so 16; four take 12 and need no padding.
    int width, height, rowSize;
};

class BitmapSize : public ::testing::TestWithParam<SizeCase> {};

// Checks the record and the header against the same figures. For 3 x 2 the raster is 12 * 2 = 24
// bytes and the file 24 + 54 = 78.
TEST_P(BitmapSize, RecordAndHeaderDescribeTheImage) {
    const SizeCase c = GetParam();
    Canvas canvas(c.width, c.height);
    const tovarine_bitmap& b = canvas.bmp;
    const int arraySize = c.rowSize * c.height;
    EXPECT_EQ(b.rowSize, c.rowSize);
    EXPECT_EQ(b.arraySize, arraySize);
    EXPECT_EQ(b.totalSize, arraySize + 54);
    EXPECT_EQ(b.headerSize, 54);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ(b.bitmap, canvas.buffer.data());
    // Header and raster share one buffer; the raster pointer is not an allocation of its own.
    EXPECT_EQ(b.raster, canvas.buffer.data() + 54);

    const unsigned char* h = b.bitmap;
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(le32(h + 2), static_cast<uint32_t>(arraySize + 54));
    EXPECT_EQ(le32(h + 6), 0u);
    EXPECT_EQ(le32(h + 10), 54u);
    EXPECT_EQ(le32(h + 14), 40u);
    EXPECT_EQ(le32(h + 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(le32(h + 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(le16(h + 26), 1u);
    EXPECT_EQ(le16(h + 28), 24u);
    EXPECT_EQ(le32(h + 30), 0u);
    EXPECT_EQ(le32(h + 34), static_cast<uint32_t>(arraySize));
    // The header writer leaves these bytes as it finds them, as BitmapHeader below shows, so their
    // zeros have to be in place by other means.
    for (int i = 38; i < 54; ++i) EXPECT_EQ(h[i], 0) << "header byte " << i;
    // Pixels and row padding alike start white.
    for (int i = 0; i < arraySize; ++i) ASSERT_EQ(b.raster[i], 0xFF) << "raster byte " << i;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(canvas.at(x, y), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSize,
                         ::testing::Values(SizeCase{1, 1, 4}, SizeCase{3, 2, 12}, SizeCase{4, 3, 12},
                                           SizeCase{5, 1, 16}, SizeCase{240, 64, 720}));

TEST(BitmapHeader, WritesOnlyItsFieldsAndLeavesTheRest) {
    // Six bytes longer than the header, so that a write past byte 53 is seen.
    unsigned char header[60];
    std::memset(header, 0xAB, sizeof header);
    // The two sizes are the file's and the raster's, 1000 - 54 = 946. The values are stored as
    // given: the negative width ends up as 0xFFFFFFF9.
    tovarine_bitmap_write_header(header, 1000, 946, -7, 9);
    EXPECT_EQ(le32(header + 2), 1000u);
    EXPECT_EQ(le32(header + 18), static_cast<uint32_t>(-7));
    EXPECT_EQ(le32(header + 22), 9u);
    EXPECT_EQ(le32(header + 30), 0u);
    EXPECT_EQ(le32(header + 34), 946u);
    // Bytes 6 to 9 and those from 38 on are the caller's to set; 54 and 59 lie behind the header.
    for (int i : {6, 7, 8, 9, 38, 45, 53, 54, 59}) EXPECT_EQ(header[i], 0xAB) << "byte " << i;
}

TEST(BitmapPixels, RowsAreStoredBottomUpInBlueGreenRedOrder) {
    // Three pixels take 9 bytes and 3 of padding, so the rows begin at 0 and 12. Pixel (2, 1) is
    // in the bottom row, stored first, at 2 * 3 = 6.
    Canvas canvas(3, 2);
    tovarine_set_pixel(&canvas.bmp, 0, 0, 0x112233FFu);
    tovarine_set_pixel(&canvas.bmp, 2, 1, 0x445566FFu);
    const unsigned char* r = canvas.bmp.raster;
    // (0, 0) is the first pixel of the last row.
    EXPECT_EQ(r[12], 0x33);
    EXPECT_EQ(r[13], 0x22);
    EXPECT_EQ(r[14], 0x11);
    EXPECT_EQ(r[6], 0x66);
    EXPECT_EQ(r[7], 0x55);
    EXPECT_EQ(r[8], 0x44);
    EXPECT_EQ(r[9], 0xFF) << "padding stays white";
    EXPECT_EQ(canvas.at(0, 0), 0x112233FFu);
    EXPECT_EQ(canvas.at(2, 1), 0x445566FFu);
}

struct BlendCase {
    const char* name;
    tovarine_gcolor fg, bg, expected;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

// Results must match exactly, rounding included. Half red over white gives green 127 in exact
// arithmetic, but single precision falls just short and truncation leaves 126, or 0x7E. Whatever
// is really blended comes out with alpha 0xFF; a foreground of alpha 0 instead returns the
// background untouched, its alpha included.
TEST_P(Blend, MatchesTheSinglePrecisionFormula) {
    const BlendCase c = GetParam();
    EXPECT_EQ(tovarine_color_blend(c.fg, c.bg), c.expected) << std::hex << c.fg << " over " << c.bg;
}

// Expected values worked out independently of the library with IEEE single rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, Blend,
    ::testing::Values(BlendCase{"HalfRedOverWhiteTruncates", 0xFF000080u, kWhite, 0xFF7E7EFFu},
                      BlendCase{"AlmostOpaqueBlackIsBlack", 0x000000FEu, kWhite, 0x000000FFu},
                      BlendCase{"TransparentReturnsBackgroundAsIs", 0x12345600u, 0xABCDEF77u, 0xABCDEF77u},
                      BlendCase{"OpaqueReturnsForegroundAsIs", 0x123456FFu, 0xABCDEF00u, 0x123456FFu},
                      BlendCase{"TranslucentOverTranslucent", 0x0000FF80u, 0xFF000080u, 0x5400AAFFu},
                      BlendCase{"MixedChannels", 0x80C0407Fu, 0x204060FFu, 0x4F7F50FFu},
                      BlendCase{"OverTransparentBackgroundIsForeground", 0x00000001u, 0xFFFFFF00u, 0x000000FFu},
                      BlendCase{"HalfWhiteOverBlack", 0xFFFFFF80u, kBlack, 0x808080FFu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapPixels, TranslucentColourIsBlendedOverThePixel) {
    Canvas canvas(2, 2);
    tovarine_set_pixel(&canvas.bmp, 1, 1, 0xFF000080u);
    EXPECT_EQ(canvas.at(1, 1), 0xFF7E7EFFu);
    // Blends over the result of the previous write, not over white. Red keeps about 255 * 1/255,
    // which falls just below 1 and truncates to 0.
    tovarine_set_pixel(&canvas.bmp, 1, 1, 0x000000FEu);
    EXPECT_EQ(canvas.at(1, 1), kBlack);
    // Alpha 0 is not black: the pixel keeps its white.
    tovarine_set_pixel(&canvas.bmp, 0, 0, 0x00000000u);
    EXPECT_EQ(canvas.at(0, 0), kWhite);
}

TEST(BitmapPixels, OutsideWritesAreDroppedAndReadWhite) {
    Canvas canvas(4, 3);
    // Black makes the reads below meaningful: a coordinate pulled back to the nearest pixel would
    // return black, not white.
    tovarine_bitmap_clear(&canvas.bmp, kBlack);
    const std::vector<unsigned char> before = canvas.buffer;
    // Width 4 and height 3 are themselves the first coordinates outside. The values near 2^30
    // would overflow int if the byte offset were computed before the bounds check, since 3 * 2^30
    // is beyond 2^31.
    const Point outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-1, -1}, {4, 3}, {1 << 30, 1}, {1, -(1 << 30)}};
    for (const auto& [x, y] : outside) {
        tovarine_set_pixel(&canvas.bmp, x, y, 0x123456FFu);
        EXPECT_EQ(canvas.at(x, y), kWhite) << x << "," << y;
    }
    // Compares the header and the row padding too, not only the pixels.
    EXPECT_EQ(canvas.buffer, before);
}

TEST(BitmapClear, OpaqueColourFillsTranslucentColourBlends) {
    Canvas canvas(3, 2);
    tovarine_bitmap_clear(&canvas.bmp, kBlack);
    for (tovarine_gcolor c : canvas.window(0, 0, 3, 2)) EXPECT_EQ(c, kBlack);
    // Clearing with a translucent colour depends on what is there: half white over the black from
    // before gives 0x80 in each channel.
    tovarine_bitmap_clear(&canvas.bmp, 0xFFFFFF80u);
    for (tovarine_gcolor c : canvas.window(0, 0, 3, 2)) EXPECT_EQ(c, 0x808080FFu);
    // Three pixels fill bytes 0 to 8, so byte 9 is the first of padding and keeps its initial
    // white through both clears.
    EXPECT_EQ(canvas.bmp.raster[9], 0xFF) << "padding is not a pixel";
}

TEST(BitmapCopy, CopiesTheWindowReadsWhiteOutsideAndClipsTheDestination) {
    Canvas src(4, 4), dst(5, 5);
    // Each source pixel carries its own position, x in red and y in green, so a mix-up of rows,
    // columns or offsets yields a wrong colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tovarine_set_pixel(&src.bmp, x, y, static_cast<tovarine_gcolor>(x << 24 | y << 16 | 0xFF));
    // No pixel in the copied window is black, so black afterwards means untouched.
    tovarine_bitmap_clear(&dst.bmp, kBlack);
    // Source (2..4, 1..3) to destination (3..5, 2..4): source column 4 is outside
    // the source, destination column 5 outside the destination.
    tovarine_bitmap_copy(&src.bmp, &dst.bmp, 2, 1, 3, 2, 3, 3);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            tovarine_gcolor expected = kBlack;
            if (x >= 3 && y >= 2) {
                // Walks the copy backwards from the destination: (4, 3) must hold source pixel (3,
                // 2).
                int sx = x - 3 + 2, sy = y - 2 + 1;
                expected = sx < 4 ? static_cast<tovarine_gcolor>(sx << 24 | sy << 16 | 0xFF) : kWhite;
            }
            EXPECT_EQ(dst.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(BitmapCopy, HugeOffsetsChangeNothing) {
    Canvas src(2, 2), dst(2, 2);
    tovarine_bitmap_clear(&dst.bmp, kBlack);
    const std::vector<unsigned char> before = dst.buffer;
    // Adding the width to the x offset passes INT_MAX after 47 columns, so the clipping must not
    // rely on a sum that fits in int. The source is white and the destination black, so even one
    // stray pixel would change the buffer.
    tovarine_bitmap_copy(&src.bmp, &dst.bmp, 0, 0, 2147483600, -2147483600, 1000, 1000);
    EXPECT_EQ(dst.buffer, before);
}

// ---- sizes at the edge of int ------------------------------------------------

TEST(BitmapLimits, RowOfNinetyMillionPixelsFitsItsDocumentedBuffer) {
    // 24 * width is beyond int here, the sizes themselves are not.
    const int width = 90000000;
    // 90,000,000 * 3 bytes, already a multiple of four, and 54 for the header.
    const size_t total = 270000054;
    // The last 16 bytes are a guard area behind the image.
    std::vector<unsigned char> buffer(total + 16, 0xAB);
    tovarine_bitmap bmp;
    tovarine_bitmap_init(&bmp, buffer.data(), width, 1);
    EXPECT_EQ(bmp.rowSize, 270000000);
    EXPECT_EQ(bmp.arraySize, 270000000);
    EXPECT_EQ(bmp.totalSize, 270000054);
    EXPECT_EQ(le32(bmp.bitmap + 2), 270000054u);
    EXPECT_EQ(le32(bmp.bitmap + 18), static_cast<uint32_t>(width));
    EXPECT_EQ(le32(bmp.bitmap + 34), 270000000u);
    const unsigned char* raster = buffer.data() + 54;
    // One search in place of 270 million separate expectations.
    EXPECT_EQ(std::find_if(raster, raster + 270000000, [](unsigned char b) { return b != 0xFF; }), raster + 270000000)
        << "the whole raster starts white";
    for (size_t i = total; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB) << "byte " << i << " past the image";
    // The far end of the row, where an offset computed with too few bits would miss. Without
    // padding, the red byte of this pixel is the last byte of the image.
    tovarine_set_pixel(&bmp, width - 1, 0, 0x112233FFu);
    EXPECT_EQ(tovarine_get_pixel(&bmp, width - 1, 0), 0x112233FFu);
    EXPECT_EQ(buffer[total - 1], 0x11);
}

// A size is refused when the row, the raster or the raster with its header exceeds INT_MAX. For
// 715,827,865 pixels the row is padded to 2,147,483,596 bytes, which still fits, but the header
// brings it to 2,147,483,650, three too many. The case with no rows has an empty raster and is
// refused for its row size alone.
struct RefusedSize {
    const char* name;
    int width, height;
};

class BitmapRefused : public ::testing::TestWithParam<RefusedSize> {};

TEST_P(BitmapRefused, LeavesTheRecordEmptyAndTheBufferAlone) {
    const RefusedSize c = GetParam();
    std::vector<unsigned char> buffer(256, 0xAB);
    tovarine_bitmap bmp;
    // Starts from a record full of junk, so the zeros compared below must have been written by the
    // call.
    std::memset(&bmp, 0x5A, sizeof bmp);
    tovarine_bitmap_init(&bmp, buffer.data(), c.width, c.height);
    tovarine_bitmap empty;
    // Cleared with memset because memcmp also compares any padding between the fields.
    std::memset(&empty, 0, sizeof empty);
    EXPECT_EQ(std::memcmp(&bmp, &empty, sizeof bmp), 0);
    // The buffer is far smaller than the sizes asked for; it must not be touched before they have
    // been checked.
    EXPECT_EQ(buffer, std::vector<unsigned char>(256, 0xAB));
    // An empty record is a bitmap of no pixels.
    tovarine_set_pixel(&bmp, 0, 0, kBlack);
    // Drawing on a refused bitmap does nothing: with width and height zero each coordinate is
    // outside, so the null raster is not reached.
    tovarine_fill_rectangle(&bmp, 0, 0, 10, 10, kBlack);
    EXPECT_EQ(tovarine_get_pixel(&bmp, 0, 0), kWhite);
}

// The largest images that fit: 715,827,864 pixels a row (2,147,483,592 bytes
// and the header) and 536,870,898 rows of one pixel (4 bytes each).
INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapRefused,
    ::testing::Values(RefusedSize{"WidestRow", INT_MAX, 1}, RefusedSize{"OneRowTooWide", 715827865, 1},
                      RefusedSize{"OneRowTooMany", 1, 536870899}, RefusedSize{"LargestBoth", INT_MAX, INT_MAX},
                      RefusedSize{"ArrayBeyondInt", 1000, 3000000}, RefusedSize{"RowBeyondIntOfNoRows", INT_MAX, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
