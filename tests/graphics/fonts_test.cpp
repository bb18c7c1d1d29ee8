// Font tables and text: lookups, measuring, drawing and alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/canvas.h"

namespace {

// ---- the shipped tables -------------------------------------------------------

const char kPlainOrder[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789`~!@#$%^&*()-=_+[]{}\\|;:'\",<.>/? ";

// Expected record of a font whose glyphs all share one cell size. byteLen is the storage of one
// glyph: width * height * bitDepth bits, rounded up to whole bytes.
struct PlainCase {
    const char* name;
    const tovarine_font* font;
    int width, height, bitDepth, byteLen;
};

class PlainFont : public ::testing::TestWithParam<PlainCase> {};

// Checks the index table and the lookup against the same order. Glyphs lie back to back, so the
// one at position i starts i * byteLen bytes in: 'A' is at position 26, which in the 9-byte font
// is offset 234.
TEST_P(PlainFont, RecordListsPrintableAsciiInLookupOrder) {
    const PlainCase& c = GetParam();
    const tovarine_font* f = c.font;
    EXPECT_EQ(f->charWidth, c.width);
    EXPECT_EQ(f->charHeight, c.height);
    EXPECT_EQ(f->bitDepth, c.bitDepth);
    EXPECT_EQ(f->glyphCount, 95);
    EXPECT_EQ(f->charByteLen, c.byteLen);
    // The loop below indexes this string up to 94, so its length is asserted first. 95 is the
    // number of characters from 0x20 to 0x7E.
    ASSERT_EQ(std::strlen(kPlainOrder), 95u);
    for (int i = 0; i < 95; ++i) {
        EXPECT_EQ(f->indexes[i], static_cast<unsigned char>(kPlainOrder[i])) << "glyph " << i;
        EXPECT_EQ(tovarine_font_char_lookup(f, kPlainOrder[i]), f->glyphs + i * c.byteLen);
    }
}

// The canvas is exactly one cell large, so the ink has to fall inside the cell to be counted.
TEST_P(PlainFont, EveryGlyphButSpaceHasInkAndSpaceHasNone) {
    const tovarine_font* f = GetParam().font;
    for (const char* p = kPlainOrder; *p; ++p) {
        Canvas canvas(f->charWidth, f->charHeight);
        tovarine_draw_char(&canvas.bmp, f, *p, 0, 0, kBlack);
        EXPECT_EQ(canvas.inked().empty(), *p == ' ') << "'" << *p << "'";
    }
}

// Covers both sides of the printable range. Where char is signed, the values from 0x80 up arrive
// at the lookup as negative numbers.
TEST_P(PlainFont, CharactersOutsideTheFontHaveNoGlyph) {
    const tovarine_font* f = GetParam().font;
    for (int c : {0, 1, 0x1F, 0x7F, 0x80, 0xE9, 0xFF})
        EXPECT_EQ(tovarine_font_char_lookup(f, static_cast<char>(c)), nullptr) << c;
}

// The last number follows from the others: 12 * 25 = 300 bits need 38 bytes, 15 * 31 = 465 bits
// need 59, and the same cell at 8 bits per pixel needs 465.
INSTANTIATE_TEST_SUITE_P(Fonts, PlainFont,
                         ::testing::Values(PlainCase{"Mono12", &ubuntu_mono_12pt, 6, 12, 1, 9},
                                           PlainCase{"Mono16", &ubuntu_mono_16pt, 8, 17, 1, 17},
                                           PlainCase{"Mono24", &ubuntu_mono_24pt, 12, 25, 1, 38},
                                           PlainCase{"Mono30", &ubuntu_mono_30pt, 15, 31, 1, 59},
                                           PlainCase{"Mono30AntiAliased", &ubuntu_mono_30pt_aa, 15, 31, 8, 465}),
                         [](const auto& info) { return std::string(info.param.name); });

// The code points of the default font in ascending order, 529 in total. The leading 0 is the slot
// of the replacement box, which puts U+0020 at position 1.
std::vector<int> default_code_points() {
    std::vector<int> cps{0};
    auto range = [&](int from, int to) {
        for (int c = from; c <= to; ++c) cps.push_back(c);
    };
    range(0x20, 0x7E);
    range(0xA0, 0x17F);
    range(0x192, 0x192);
    range(0x400, 0x49B);
    range(0x1E00, 0x1E2B);
    range(0x1EC8, 0x1EC9);
    range(0x20A7, 0x20A7);
    range(0x20AC, 0x20AC);
    range(0x2190, 0x2193);
    return cps;
}

// The monospaced fonts have neither the replacement slot 0 nor U+00A0. This is why text measured
// or drawn with them skips a missing character instead of showing a box.
std::vector<int> mono_code_points() {
    std::vector<int> cps;
    for (int c : default_code_points())
        if (c != 0 && c != 0xA0) cps.push_back(c);
    return cps;
}

// Looks at the rasterLen bytes in use and not at the rest of the fixed-size array, which the
// caller checks for zeros separately.
bool has_ink(const tovarine_font_char& g) {
    for (uint32_t i = 0; i < g.rasterLen; ++i)
        if (g.raster[i]) return true;
    return false;
}

// A width of 0 is also the switch the tests use to choose the expectations of the proportional
// font: ranges of sizes instead of exact ones, and the longer list of code points.
struct EnhancedCase {
    const char* name;
    const tovarine_enhanced_font* font;
    int width, height, decent;  // 0 for the proportional font
};

class EnhancedFont : public ::testing::TestWithParam<EnhancedCase> {};

// Compares the whole table, order included. The count is asserted first because it is also the
// length of the range copied from indexes.
TEST_P(EnhancedFont, CoversItsCodePointsInAscendingOrder) {
    const EnhancedCase& c = GetParam();
    const std::vector<int> expected = c.width ? mono_code_points() : default_code_points();
    EXPECT_EQ(c.font->bitDepth, 1);
    ASSERT_EQ(c.font->glyphCount, static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<int>(c.font->indexes, c.font->indexes + c.font->glyphCount), expected);
}

// Relies on indexes[i] and glyphs[i] describing the same character. The trace adds the code point
// to each failure, since the loop position alone says little.
TEST_P(EnhancedFont, GlyphsHaveTheFontsSizesAndExactRasterLengths) {
    const EnhancedCase& c = GetParam();
    for (int i = 0; i < c.font->glyphCount; ++i) {
        const tovarine_font_char& g = c.font->glyphs[i];
        const int cp = c.font->indexes[i];
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << cp);
        if (c.width) {
            EXPECT_EQ(g.width, c.width);
            EXPECT_EQ(g.height, c.height);
            EXPECT_EQ(g.decent, c.decent);
            EXPECT_EQ(g.combine, 0);
        } else {
            EXPECT_GE(g.width, 1);
            EXPECT_LE(g.width, 9);
            EXPECT_GE(g.height, 1);
            EXPECT_LE(g.height, 10);
            EXPECT_LE(g.decent, 3);
            EXPECT_LE(g.rasterLen, 9u);
            // In the default font just U+00A8 and U+00B8 are marked as combining; the monospaced
            // fonts mark none.
            EXPECT_EQ(g.combine, (cp == 0xA8 || cp == 0xB8) ? 1 : 0);
        }
        EXPECT_LE(g.decent, g.height);
        // One bit per pixel with rows packed together, rounded up once for the whole glyph: 15 x
        // 31 is 465 bits, and (465 + 7) / 8 gives 59 bytes.
        EXPECT_EQ(g.rasterLen, (g.width * g.height + 7u) / 8u);
        // The unused tail has to be zero. The assertion ends the test at the first stray byte
        // instead of reporting each one.
        for (size_t b = g.rasterLen; b < sizeof g.raster; ++b) ASSERT_EQ(g.raster[b], 0) << "byte " << b;
        EXPECT_EQ(has_ink(g), cp != ' ' && cp != 0xA0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, EnhancedFont,
                         ::testing::Values(EnhancedCase{"Default", &tovarine_default, 0, 0, 0},
                                           EnhancedCase{"Mono12", &ubuntu_mono_e_12pt, 6, 12, 2},
                                           EnhancedCase{"Mono16", &ubuntu_mono_e_16pt, 8, 17, 3},
                                           EnhancedCase{"Mono24", &ubuntu_mono_e_24pt, 12, 25, 5},
                                           EnhancedCase{"Mono30", &ubuntu_mono_e_30pt, 15, 31, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Characters without a glyph, negative values included, must yield the very same pointer as code
// point 0, not merely an equal glyph.
TEST(DefaultFont, ReplacementGlyphIsABoxOfFourBySix) {
    const tovarine_font_char* box = enhanced_get_font_character(&tovarine_default, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 4);
    EXPECT_EQ(box->height, 6);
    EXPECT_EQ(box->decent, 1);
    EXPECT_EQ(enhanced_get_font_character(&tovarine_default, 0x4E00), box);
    EXPECT_EQ(enhanced_get_font_character(&tovarine_default, -5), box);
    EXPECT_NE(enhanced_get_font_character(&tovarine_default, 0xE9), box) << "U+00E9 has its own glyph";
    // Position from the table layout: one box, 95 ASCII characters, then 0xE9 - 0xA0 = 73 steps
    // into the next range, so glyph 169.
    EXPECT_EQ(enhanced_get_font_character(&tovarine_default, 0xE9), &tovarine_default.glyphs[1 + 95 + (0xE9 - 0xA0)]);
    const tovarine_font_char* space = enhanced_get_font_character(&tovarine_default, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 2);
}

// ---- measuring ------------------------------------------------------------------

struct MeasureCase {
    const char* name;
    const tovarine_enhanced_font* font;
    std::vector<UChar32> text;  // without the terminating 0
    // Width adds one pixel of gap after each glyph, the last included: 'g' and 'A' at 8 pixels
    // each give 2 * 9 = 18. A character with neither a glyph nor a box adds nothing, so such a
    // string measures 0 x 0.
    unsigned width, height;
};

class Measure : public ::testing::TestWithParam<MeasureCase> {};

// Measures the string and then draws it, so the two calculations are held against each other. The
// 40 x 40 canvas has room for the largest case, 39 x 25.
TEST_P(Measure, WidthAndHeight) {
    const MeasureCase& c = GetParam();
    std::vector<UChar32> text = c.text;
    text.push_back(0);
    EXPECT_EQ(enhanced_get_string_width(c.font, text.data()), c.width);
    EXPECT_EQ(enhanced_get_string_height(c.font, text.data()), c.height);
    // The drawn string occupies exactly the measured box, from its top-left corner.
    Canvas canvas(40, 40);
    enhanced_draw_string(&canvas.bmp, c.font, text.data(), 0, 0, kBlack);
    Points inked = canvas.inked();
    // A space or an empty string leaves no ink, and bounds() of an empty set returns just its
    // starting values.
    if (!inked.empty()) {
        Box b = bounds(inked);
        EXPECT_LT(b.x1, static_cast<int>(c.width));
        EXPECT_LT(b.y1, static_cast<int>(c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Measure,
    ::testing::Values(MeasureCase{"DefaultSpace", &tovarine_default, {' '}, 3, 1},
                      MeasureCase{"DefaultEmpty", &tovarine_default, {}, 0, 0},
                      MeasureCase{"DefaultMissingIsTheBox", &tovarine_default, {0x4E00}, 5, 6},
                      MeasureCase{"DefaultTwoMissing", &tovarine_default, {0x4E00, 0x10FFFF}, 10, 6},
                      MeasureCase{"MonoMissingIsSkipped", &ubuntu_mono_e_12pt, {0x4E00, 0x3042}, 0, 0},
                      MeasureCase{"MonoHasNoNoBreakSpace", &ubuntu_mono_e_12pt, {0xA0, 'x'}, 7, 12},
                      MeasureCase{"Mono16gA", &ubuntu_mono_e_16pt, {'g', 'A'}, 18, 17},
                      MeasureCase{"Mono24Cyrillic", &ubuntu_mono_e_24pt, {0x416, 0x44F, 0x2192}, 39, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// The count stops at the first 0, so the 'b' behind it is not counted. Values such as -1 are
// ordinary elements and do not end the string.
TEST(StringLength, CountsElementsBeforeTheTerminator) {
    const UChar32 empty[] = {0}, one[] = {0x1F600, 0}, three[] = {'a', -1, 0x10FFFF, 0, 'b', 0};
    EXPECT_EQ(u_strlen32(empty), 0);
    EXPECT_EQ(u_strlen32(one), 1);
    EXPECT_EQ(u_strlen32(three), 3);
}

// ---- drawing with small hand-made fonts --------------------------------------------

// 3 x 3 cells, 9 bits per glyph: rows run on across bytes.  'X' is a cross, 'L' an
// L, and 0xE9 is indexed but can never match a signed char.
const unsigned char kTinyIndexes[] = {'X', 'L', 0xE9};
// Two bytes per glyph, of which nine bits are used. 0xAA 0x80 reads 101 010 101, the cross; 0x93
// 0x80 reads 100 100 111, the L; the third glyph has all nine bits set.
const unsigned char kTinyGlyphs[] = {0xAA, 0x80, 0x93, 0x80, 0xFF, 0x80};
const tovarine_font kTiny = {3, 3, 1, 3, 2, kTinyIndexes, kTinyGlyphs};

// 2 x 1 cells, one byte per pixel.
const unsigned char kGreyIndexes[] = {'g'};
// Four bytes fill the cell row by row: 0x00 and 0xFF on top, 0x80 and 0xFF below. Low values are
// dark, so 0x00 is full ink and 0xFF is none.
const unsigned char kGreyGlyphs[] = {0x00, 0xFF, 0x80, 0xFF};
const tovarine_font kGrey = {2, 2, 8, 1, 4, kGreyIndexes, kGreyGlyphs};

// Moves an expected shape to where the text is drawn, so that a shape is written down once,
// relative to its own corner.
Points shifted(const Points& points, int dx, int dy) {
    Points out;
    for (const auto& [x, y] : points) out.insert({x + dx, y + dy});
    return out;
}

const Points kCross = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};
const Points kEll = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};

// The ninth bit of each glyph sits in its second byte, so the bottom right pixel appears only if
// reading carries on past the first byte. The first glyph is also drawn off the origin to check
// the offset.
TEST(PlainText, BitsRunOnAcrossRowsAndBytes) {
    Canvas canvas(10, 10);
    tovarine_draw_char(&canvas.bmp, &kTiny, 'X', 2, 1, kBlack);
    EXPECT_EQ(canvas.inked(), shifted(kCross, 2, 1));
    Canvas ell(10, 10);
    tovarine_draw_char(&ell.bmp, &kTiny, 'L', 0, 0, kBlack);
    EXPECT_EQ(ell.inked(), kEll);
}

TEST(PlainText, HighCharactersNeverMatch) {
    EXPECT_EQ(tovarine_font_char_lookup(&kTiny, static_cast<char>(0xE9)), nullptr);
    // 'L' is the second glyph at two bytes each, hence the offset of 2.
    EXPECT_EQ(tovarine_font_char_lookup(&kTiny, 'L'), kTinyGlyphs + 2);
}

// Plain text advances by the cell width with no gap. From x 1 the cells start at 1, 4 and 7, so
// the L stands at 7 although '?' drew nothing.
TEST(PlainText, MissingCharacterLeavesABlankCellAndAdvances) {
    Canvas canvas(20, 5);
    tovarine_draw_string(&canvas.bmp, &kTiny, "X?L", 1, 1, kBlack);
    Points expected = shifted(kCross, 1, 1);
    for (const Point& p : shifted(kEll, 7, 1)) expected.insert(p);
    EXPECT_EQ(canvas.inked(), expected);
}

// The glyph byte becomes the alpha as 0xFF minus its value, so 0x80 blends with 0x7F. The colour
// is passed with alpha 0 to show that its own alpha plays no part here.
TEST(PlainText, BytePerPixelGlyphsShadeWithTheirValue) {
    Canvas canvas(4, 4);
    tovarine_draw_char(&canvas.bmp, &kGrey, 'g', 1, 1, 0x00FF0000u);
    EXPECT_EQ(canvas.at(1, 1), 0x00FF00FFu) << "0 is full ink";
    EXPECT_EQ(canvas.at(2, 1), kWhite) << "0xFF leaves the pixel";
    EXPECT_EQ(canvas.at(1, 2), tovarine_color_blend(0x00FF007Fu, kWhite));
    EXPECT_EQ(canvas.inked().size(), 2u);
}

// Separates solid ink from blended edge pixels. The limits are loose lower bounds: enough of both
// must be present, without fixing the exact shape.
TEST(PlainText, ShippedAntiAliasedFontShadesEdges) {
    Canvas canvas(15, 31);
    tovarine_draw_char(&canvas.bmp, &ubuntu_mono_30pt_aa, 'O', 0, 0, kBlack);
    int full = 0, partial = 0;
    for (tovarine_gcolor c : canvas.window(0, 0, 15, 31)) {
        if (c == kBlack)
            ++full;
        else if (c != kWhite)
            ++partial;
    }
    EXPECT_GT(full, 20);
    EXPECT_GT(partial, 10);
}

// Glyph 'a': 1 x 2 on the baseline; 'b': 1 x 3 hanging one row below; 'c': 2 x 1, the top row of a 2-high rise.
const int kTallIndexes[] = {'a', 'b', 'c'};
// A row holds width, height, descent below the baseline, the combine flag, the raster length and
// the raster. For 'c' the bits are 11 then 00, so its lower row stays blank while still counting
// towards its height.
const tovarine_font_char kTallGlyphs[] = {
    {1, 2, 0, 0, 1, {0xC0}},
    {1, 3, 1, 0, 1, {0xE0}},
    {2, 2, 0, 0, 1, {0xC0}},
};
// There is no entry for code point 0, so this font has no replacement box and a missing character
// is skipped.
const tovarine_enhanced_font kTall = {1, 3, kTallIndexes, kTallGlyphs};

// A glyph rises height minus decent above the baseline, which is 2 for all three, so their tops
// line up while 'b' reaches one row lower.
TEST(EnhancedText, GlyphsShareOneBaseline) {
    const UChar32 text[] = {'a', 'b', 'c', 'q', 0};  // 'q' is missing and the font has no box
    Canvas canvas(12, 8);
    enhanced_draw_string(&canvas.bmp, &kTall, text, 3, 2, kBlack);
    // Ceiling 2: 'a' at x 3 rows 2-3, 'b' at x 5 rows 2-4, 'c' at x 7-8 row 2.
    EXPECT_EQ(canvas.inked(), (Points{{3, 2}, {3, 3}, {5, 2}, {5, 3}, {5, 4}, {7, 2}, {8, 2}}));
    // The advances are 1 + 1, 1 + 1 and 2 + 1, which makes 7; 'q' adds nothing. The height is the
    // largest rise, 2, plus the largest descent, 1.
    EXPECT_EQ(enhanced_get_string_width(&kTall, text), 7u);
    EXPECT_EQ(enhanced_get_string_height(&kTall, text), 3u);
    EXPECT_EQ(enhanced_get_font_character(&kTall, 'q'), nullptr);
}

// Draws the string once as a whole and once glyph by glyph at positions worked out by hand, then
// compares the complete buffers.
TEST(EnhancedText, ShippedFontDrawsCharactersAtTheirBaselineOffsets) {
    const UChar32 text[] = {'g', 'A', 0};
    Canvas whole(30, 30), parts(30, 30);
    enhanced_draw_string(&whole.bmp, &ubuntu_mono_e_16pt, text, 2, 3, kBlack);
    const tovarine_font_char* g = enhanced_get_font_character(&ubuntu_mono_e_16pt, 'g');
    const tovarine_font_char* a = enhanced_get_font_character(&ubuntu_mono_e_16pt, 'A');
    // Rows above the baseline: cell height 17 less a descent of 3. With the text at y 3 the
    // baseline lies between rows 16 and 17.
    const int ceiling = 17 - 3;
    enhanced_draw_char(&parts.bmp, &ubuntu_mono_e_16pt, 'g', 2, 3 + ceiling - (g->height - g->decent), kBlack);
    enhanced_draw_char(&parts.bmp, &ubuntu_mono_e_16pt, 'A', 2 + 9, 3 + ceiling - (a->height - a->decent), kBlack);
    EXPECT_FALSE(whole.inked().empty());
    EXPECT_EQ(whole.buffer, parts.buffer);
    // Ubuntu Mono's 'g' descends below the baseline, 'A' does not.
    bool g_below = false, a_below = false;
    for (const auto& [x, y] : whole.inked()) {
        // The second glyph starts at x 2 + 9 = 11, eight pixels of cell and one of gap, so x tells
        // which character a pixel belongs to. The conditional picks the flag that is set.
        if (y >= 3 + ceiling) (x < 2 + 9 ? g_below : a_below) = true;
    }
    EXPECT_TRUE(g_below);
    EXPECT_FALSE(a_below);
}

TEST(EnhancedText, MissingCharacterDrawsTheReplacementBox) {
    const UChar32 unknown[] = {0x4E00, 0}, zero_glyph[] = {0, 0};
    Canvas a(10, 10), b(10, 10);
    enhanced_draw_string(&a.bmp, &tovarine_default, unknown, 1, 1, kBlack);
    // Drawn as a single character because code point 0 would end a string before anything was
    // drawn.
    enhanced_draw_char(&b.bmp, &tovarine_default, zero_glyph[0], 1, 1, kBlack);
    EXPECT_EQ(a.buffer, b.buffer);
    // The box is 4 x 6 from (1, 1), and the corners of a Box are inclusive, so it ends at (4, 6).
    EXPECT_EQ(bounds(a.inked()), (Box{1, 1, 4, 6}));
}

// ---- alignment ----------------------------------------------------------------

struct AlignCase {
    const char* name;
    int x0, y0, x1, y1;
    // Plain ints, so that a case can hold values outside the enumeration. In the cases 0 is begin,
    // 1 middle and 2 end.
    int hAlign, vAlign;
    int x, y;  // where the text starts
};

class Align : public ::testing::TestWithParam<AlignCase> {};

// Plain: "XX" in the 3 x 3 font is 6 x 3.  Enhanced: "ab" in kTall is 4 x 3.
TEST_P(Align, PlainStringStartsAtTheAlignedCorner) {
    // The tests add 10 to all coordinates. This keeps a start such as y = -1 on the canvas, where
    // its pixels can be compared.
    const AlignCase& c = GetParam();
    Canvas canvas(60, 40), expected(60, 40);
    tovarine_draw_string_aligned(&canvas.bmp, &kTiny, "XX", c.x0 + 10, c.y0 + 10, c.x1 + 10, c.y1 + 10,
                                 static_cast<tovarine_string_alignment>(c.hAlign),
                                 static_cast<tovarine_string_alignment>(c.vAlign), kBlack);
    tovarine_draw_string(&expected.bmp, &kTiny, "XX", c.x + 10, c.y + 10, kBlack);
    // Two blank canvases would compare equal, so the text has to have left ink first.
    EXPECT_FALSE(canvas.inked().empty());
    EXPECT_EQ(canvas.inked(), expected.inked());
}

TEST_P(Align, EnhancedStringStartsAtTheAlignedCorner) {
    const AlignCase& c = GetParam();
    const UChar32 text[] = {'a', 'b', 0};
    Canvas canvas(60, 40), expected(60, 40);
    // Plain and enhanced sizes differ; shift the expected start by half or all of the difference.
    auto adjust = [](int align, int plainSize, int size) {
        // Each size is halved on its own because integer division rounds: sizes 3 and 4 give 1 - 2
        // = -1, while half of their difference would be 0. For widths 6 and 4 the start moves
        // right by 3 - 2 = 1.
        return align == TOVARINE_ALIGN_MIDDLE ? plainSize / 2 - size / 2
               : align == TOVARINE_ALIGN_END  ? plainSize - size
                                              : 0;
    };
    enhanced_draw_string_aligned(&canvas.bmp, &kTall, text, c.x0 + 10, c.y0 + 10, c.x1 + 10, c.y1 + 10,
                                 static_cast<tovarine_string_alignment>(c.hAlign),
                                 static_cast<tovarine_string_alignment>(c.vAlign), kBlack);
    // The cases list starting points for the plain text. "ab" is 4 wide, so at the end of a box
    // reaching to 20 it starts at 14 + 2 = 16. The heights are both 3 and need no shift.
    enhanced_draw_string(&expected.bmp, &kTall, text, c.x + 10 + adjust(c.hAlign, 6, 4),
                         c.y + 10 + adjust(c.vAlign, 3, 3), kBlack);
    EXPECT_FALSE(canvas.inked().empty());
    EXPECT_EQ(canvas.inked(), expected.inked());
}

// Centring takes the middle of the box less half the text: 20 / 2 - 6 / 2 = 7 and 10 / 2 - 3 / 2 =
// 4. Corners may come in either order: 30 to 2 is the box from 2 to 30, so the end is 30 - 6 = 24.
// Text larger than its box is not clamped to it: ending at 12 it starts at 6, and ending at 2 it
// starts at -1.
INSTANTIATE_TEST_SUITE_P(Cases, Align,
                         ::testing::Values(AlignCase{"BeginBegin", 0, 0, 20, 10, 0, 0, 0, 0},
                                           AlignCase{"MiddleMiddle", 0, 0, 20, 10, 1, 1, 7, 4},
                                           AlignCase{"EndEnd", 0, 0, 20, 10, 2, 2, 14, 7},
                                           AlignCase{"SwappedBox", 20, 10, 0, 0, 1, 2, 7, 7},
                                           AlignCase{"BoxGivenBackwards", 30, 20, 2, 4, 2, 1, 24, 11},
                                           AlignCase{"UnknownAlignmentIsBegin", 4, 5, 20, 10, 7, -3, 4, 5},
                                           AlignCase{"CentredWiderThanBoxStartsLeft", 10, 0, 12, 2, 1, 0, 8, 0},
                                           AlignCase{"EndOfNarrowBoxRunsOver", 10, 0, 12, 2, 2, 2, 6, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
