// Positions at the ends of int: the alignment shift of text output and the
// chunk positions of a bitmap must not overflow (run under UBSan with
// halt_on_error=1 to see the fault), and give what the wire asks for.

#include <climits>

#include "display_fixture.h"

namespace display_test {
namespace {

using PositionAtIntLimits = DisplayTest;

const char* const off_horizontally = "Requested coordinate is off the screen in the horizontal direction.";

struct shifted_text_case {
    const char* name;
    int x;
    int alignment;
};

const shifted_text_case shifted_text_cases[] = {
    {"right_of_int_min", INT_MIN, TOVARINE_TEXT_ALIGN_RIGHT},
    {"center_of_int_min", INT_MIN, TOVARINE_TEXT_ALIGN_CENTER},
    {"right_of_int_min_plus_one", INT_MIN + 1, TOVARINE_TEXT_ALIGN_RIGHT},
};

TEST_F(PositionAtIntLimits, TextShiftedBelowIntMinIsOffTheScreen) {
    for (const shifted_text_case& c : shifted_text_cases) {
        SCOPED_TRACE(c.name);
        pad_.clear_log();
        EXPECT_EQ(tovarine_device_draw_text(device_, "Wide text", c.x, 0, c.alignment, false), 0);
        EXPECT_EQ(last_error(), off_horizontally);
        EXPECT_TRUE(chunks().empty());
    }
}

TEST_F(PositionAtIntLimits, ChunkPositionsAreTheLow16BitsOfTheSum) {
    // 700 x 1 at 24 bits: chunks of 679 and 21 pixels, the second at x + 679.
    owned_bitmap image(700, 1);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, INT_MAX, INT_MAX - 1, 24), 1) << last_error();
    const auto got = chunks();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 0xFFFF);
    EXPECT_EQ(got[0].y, 0xFFFE);
    EXPECT_EQ(got[0].width, 679);
    EXPECT_EQ(got[1].x, static_cast<int>((0x7FFFFFFFu + 679u) & 0xFFFFu));
    EXPECT_EQ(got[1].y, 0xFFFE);
    EXPECT_EQ(got[1].width, 21);
}

}  // namespace
}  // namespace display_test
