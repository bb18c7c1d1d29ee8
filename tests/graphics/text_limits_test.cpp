// Text at the edges of int, and alignments as C callers pass them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "graphics/canvas.h"

extern "C" {
// Checks how text drawing behaves when coordinates or alignments reach the limits of int, for the
// plain and the enhanced font calls alike. Where ink is expected, a test draws the same text
// twice, once aligned and once at a start worked out by hand, and compares the two canvas buffers.
// The aligned calls declared here take hAlign and vAlign as int, so a test can hand over values
// that are not enumerators, as a C caller can.
void c_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int x0, int y0, int x1,
                           int y1, int hAlign, int vAlign, tovarine_gcolor color);
void c_enhanced_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string,
                                    int x0, int y0, int x1, int y1, int hAlign, int vAlign, tovarine_gcolor color);
}

namespace {

// The closing 0 ends the string. 0x416 does not fit in one byte, so wide characters are covered
// too.
const UChar32 kWide[] = {'W', 0x416, 'g', 'M', 0};

TEST(TextLimits, TextRunningPastIntMaxDrawsNothing) {
    Canvas canvas(240, 64);
    // "MMMM" is 24 wide in the 12 pt font, 6 per glyph. From INT_MAX - 7 the first glyph still has
    // int coordinates and the second runs past the end; from INT_MAX the first one already does.
    const int near_end[] = {INT_MAX, INT_MAX - 1, INT_MAX - 7};
    for (int edge : near_end) {
        tovarine_draw_string(&canvas.bmp, &ubuntu_mono_12pt, "MMMM", edge, 10, kBlack);
        tovarine_draw_string(&canvas.bmp, &ubuntu_mono_30pt_aa, "MMMM", 10, edge, kBlack);
        tovarine_draw_char(&canvas.bmp, &ubuntu_mono_24pt, 'M', edge, edge, kBlack);
        enhanced_draw_string(&canvas.bmp, &ubuntu_mono_e_16pt, kWide, edge, 10, kBlack);
        enhanced_draw_string(&canvas.bmp, &tovarine_default, kWide, 10, edge, kBlack);
        enhanced_draw_char(&canvas.bmp, &ubuntu_mono_e_30pt, 'M', edge, edge, kBlack);
    }
    // One canvas gathers the draws of every pass, so a stray pixel from a single call fails here.
    EXPECT_TRUE(canvas.inked().empty());
}

// Centred in the box of all of int, text starts at -1 - size / 2: the box's
// middle is INT_MIN + (2^32 - 1) / 2 = -1.
TEST(TextLimits, CentredInTheWholeIntRangeStartsBesideTheOrigin) {
    Canvas aligned(64, 32), expected(64, 32);
    tovarine_draw_string_aligned(&aligned.bmp, &ubuntu_mono_12pt, "MMMM", INT_MIN, INT_MIN, INT_MAX, INT_MAX,
                                 TOVARINE_ALIGN_MIDDLE, TOVARINE_ALIGN_MIDDLE, kBlack);
    // The start is (-13, -7), so the text is cut at the left and top edges but still leaves ink on
    // the canvas.
    tovarine_draw_string(&expected.bmp, &ubuntu_mono_12pt, "MMMM", -1 - 24 / 2, -1 - 12 / 2, kBlack);
    // Without this, two blank canvases would compare equal and prove nothing.
    EXPECT_FALSE(expected.inked().empty());
    EXPECT_EQ(aligned.buffer, expected.buffer);

    Canvas enhanced(64, 32), enhanced_expected(64, 32);
    const int width = static_cast<int>(enhanced_get_string_width(&ubuntu_mono_e_16pt, kWide));
    const int height = static_cast<int>(enhanced_get_string_height(&ubuntu_mono_e_16pt, kWide));
    // The corners are swapped here, INT_MAX first, yet the expected start is the same: the order
    // of the corners must not matter.
    enhanced_draw_string_aligned(&enhanced.bmp, &ubuntu_mono_e_16pt, kWide, INT_MAX, INT_MAX, INT_MIN, INT_MIN,
                                 TOVARINE_ALIGN_MIDDLE, TOVARINE_ALIGN_MIDDLE, kBlack);
    enhanced_draw_string(&enhanced_expected.bmp, &ubuntu_mono_e_16pt, kWide, -1 - width / 2, -1 - height / 2, kBlack);
    EXPECT_FALSE(enhanced_expected.inked().empty());
    EXPECT_EQ(enhanced.buffer, enhanced_expected.buffer);
}

// Any int that is not one of the three alignments aligns at the beginning.
TEST(TextLimits, AlignmentsOutsideTheEnumerationFromCAlignAtTheBeginning) {
    // 256 has a zero low byte, so it would turn into 0 if the value were cut to one byte on the
    // way.
    const int unknown[] = {3, 7, 255, 256, -1, INT_MAX, INT_MIN};
    for (int value : unknown) {
        Canvas plain(60, 40), plain_expected(60, 40), enhanced(60, 40), enhanced_expected(60, 40);
        // The box is far wider than the 12 columns of "MM", so centred or end-aligned text would
        // not start at (5, 6).
        c_draw_string_aligned(&plain.bmp, &ubuntu_mono_12pt, "MM", 5, 6, 50, 35, value, value, kBlack);
        tovarine_draw_string(&plain_expected.bmp, &ubuntu_mono_12pt, "MM", 5, 6, kBlack);
        EXPECT_EQ(plain.buffer, plain_expected.buffer) << value;
        c_enhanced_draw_string_aligned(&enhanced.bmp, &tovarine_default, kWide, 5, 6, 50, 35, value, value, kBlack);
        enhanced_draw_string(&enhanced_expected.bmp, &tovarine_default, kWide, 5, 6, kBlack);
        EXPECT_EQ(enhanced.buffer, enhanced_expected.buffer) << value;
        EXPECT_FALSE(plain.inked().empty());
    }
}

}  // namespace
