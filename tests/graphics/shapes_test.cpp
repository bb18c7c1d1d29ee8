// Lines, circles, ellipses, rectangles and fills.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "graphics/canvas.h"

namespace {

// Draws each kind of shape on small canvases and compares the ink with sets written out or
// computed from a formula. Translucent colours reveal how often a pixel was set, since every
// further blend changes its shade. The clipping cases take an offset, so that one drawing can go
// into a small bitmap and into the middle of a large one, and the two windows are compared. The
// last tests use coordinates near the limits of int, where products need more than 64 bits.
struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Points expected;
};

class Line : public ::testing::TestWithParam<LineCase> {};

// The comparison is by set, so the order in which the walk visits the pixels does not matter here.
TEST_P(Line, SetsTheBresenhamPixels) {
    const LineCase& c = GetParam();
    Canvas canvas(8, 8);
    tovarine_draw_line(&canvas.bmp, c.x0, c.y0, c.x1, c.y1, kBlack);
    EXPECT_EQ(canvas.inked(), c.expected);
}

// At x = 1 the ideal line between (0, 0) and (4, 2) lies at y = 0.5, a tie: the forward walk takes
// row 1 and the reversed one row 0. Swapping end points is therefore not a harmless change for a
// caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, Line,
    ::testing::Values(LineCase{"PointToItself", 3, 3, 3, 3, {{3, 3}}},
                      LineCase{"Horizontal", 1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                      LineCase{"Vertical", 2, 5, 2, 2, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
                      LineCase{"Diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      LineCase{"Shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
                      // Walked from (4, 2) towards (0, 0), the ties fall the other way.
                      LineCase{"ShallowReversed", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels of a black line drawn with the given alpha over white.
tovarine_gcolor black_at(unsigned alpha) { return tovarine_color_blend(alpha, kWhite); }

// A line of length zero must not divide by its length. The exact comparison with black requires
// alpha 255.
TEST(AntiAliasedLine, PointIsOneFullPixel) {
    Canvas canvas(5, 5);
    tovarine_draw_aa_line(&canvas.bmp, 2, 2, 2, 2, kBlack);
    EXPECT_EQ(canvas.inked(), (Points{{2, 2}}));
    EXPECT_EQ(canvas.at(2, 2), kBlack);
}

// The length 4.12 is truncated to 4. In column 1 the errors are 1 and 3, giving 255 - 63 = 192 on
// row 0 and 255 - 191 = 64 on row 1.
TEST(AntiAliasedLine, ShallowLineSharesInkBetweenRows) {
    Canvas canvas(6, 3);
    tovarine_draw_aa_line(&canvas.bmp, 0, 0, 4, 1, 0x000000FFu);
    // ed = 4; each pixel's alpha is 255 - 255 * distance / 4.
    const struct {
        int x, y;
        unsigned alpha;
    } expected[] = {{0, 0, 255}, {1, 0, 192}, {1, 1, 64},  {2, 0, 128},
                    {2, 1, 128}, {3, 0, 64},  {3, 1, 192}, {4, 1, 255}};
    Points points;
    for (const auto& e : expected) {
        EXPECT_EQ(canvas.at(e.x, e.y), black_at(e.alpha)) << e.x << "," << e.y;
        points.insert({e.x, e.y});
    }
    // The loop looks only at the listed pixels; this finds ink anywhere else.
    EXPECT_EQ(canvas.inked(), points);
}

TEST(AntiAliasedLine, KeepsTheColourAndReplacesItsAlpha) {
    Canvas canvas(6, 3);
    // The alpha byte is 0, so a line that used it would leave the canvas white.
    tovarine_draw_aa_line(&canvas.bmp, 0, 0, 4, 1, 0xFF000000u);
    EXPECT_EQ(canvas.at(0, 0), 0xFF0000FFu) << "alpha byte of the argument is ignored";
    EXPECT_EQ(canvas.at(2, 1), tovarine_color_blend(0xFF000080u, kWhite));
}

// An extra row is drawn while its error is below 8 * (width + 1) / 2, and each row adds 8. Width 3
// has the limit 16 and admits error 8 only, so the top is row 4; width 5 has the limit 24 and
// admits 8 and 16, so the top is row 3.
TEST(ThickLine, HorizontalBandGrowsAgainstTheWalk) {
    // The band's extra rows lie on the side the (zero) vertical step points to: upwards.
    const struct {
        float width;
        int top;
    } cases[] = {{1.0f, 5}, {3.0f, 4}, {5.0f, 3}};
    for (const auto& c : cases) {
        Canvas canvas(14, 10);
        tovarine_draw_thick_line(&canvas.bmp, 2, 5, 10, 5, c.width, kBlack);
        Points expected;
        for (int x = 2; x <= 10; ++x)
            for (int y = c.top; y <= 5; ++y) expected.insert({x, y});
        EXPECT_EQ(canvas.inked(), expected) << "width " << c.width;
        // Whole odd widths give full coverage on each row of the band, so no shade may appear.
        for (const Point& p : expected) EXPECT_EQ(canvas.at(p.first, p.second), kBlack);
    }
}

// Width 2 gives row 4 the coverage 1 - (4/4 - 1.5 + 1) = 0.5. That is under the plain line's
// threshold of 0.9, while the anti-aliased line turns it into alpha 127, which is 127.5 truncated.
TEST(ThickLine, PlainDropsPartialPixelsAntiAliasedShadesThem) {
    Canvas plain(6, 8), aa(6, 8);
    tovarine_draw_thick_line(&plain.bmp, 0, 5, 4, 5, 2.0f, kBlack);
    tovarine_draw_thick_aa_line(&aa.bmp, 0, 5, 4, 5, 2.0f, kBlack);
    Points row5, rows45;
    for (int x = 0; x <= 4; ++x) {
        row5.insert({x, 5});
        rows45.insert({x, 5});
        rows45.insert({x, 4});
    }
    EXPECT_EQ(plain.inked(), row5);
    EXPECT_EQ(aa.inked(), rows45);
    for (int x = 0; x <= 4; ++x) {
        EXPECT_EQ(aa.at(x, 5), kBlack);
        EXPECT_EQ(aa.at(x, 4), black_at(127)) << "coverage 0.5";
    }
}

// With no length there is no direction for the band to grow in, so the width has no effect.
TEST(ThickLine, PointIsOnePixelAtAnyWidth) {
    for (float width : {1.0f, 4.0f}) {
        Canvas plain(9, 9), aa(9, 9);
        tovarine_draw_thick_line(&plain.bmp, 4, 4, 4, 4, width, kBlack);
        tovarine_draw_thick_aa_line(&aa.bmp, 4, 4, 4, 4, width, kBlack);
        EXPECT_EQ(plain.inked(), (Points{{4, 4}})) << width;
        EXPECT_EQ(aa.inked(), (Points{{4, 4}})) << width;
    }
}

TEST(ThickLine, DiagonalReachesBothEndsAndStaysSymmetric) {
    Canvas canvas(20, 20);
    tovarine_draw_thick_line(&canvas.bmp, 3, 3, 16, 16, 3.0f, kBlack);
    Points inked = canvas.inked();
    EXPECT_TRUE(inked.count({3, 3}) && inked.count({16, 16}));
    // The same bound holds on both sides of the diagonal; the two sides are not compared with each
    // other.
    for (const auto& [x, y] : inked) EXPECT_LE(std::abs(x - y), 2) << x << "," << y;
}

TEST(Circle, RadiusZeroSetsTheCentreFourTimes) {
    Canvas canvas(5, 5);
    const tovarine_gcolor grey = 0x00000040u;
    tovarine_draw_circle(&canvas.bmp, 2, 2, 0, grey);
    EXPECT_EQ(canvas.inked(), (Points{{2, 2}}));
    tovarine_gcolor expected = kWhite;
    // The four quarter-turn points fall together at radius 0, so the expected shade is four blends
    // one after the other.
    for (int i = 0; i < 4; ++i) expected = tovarine_color_blend(grey, expected);
    EXPECT_EQ(canvas.at(2, 2), expected);
}

// The arc visits the offsets (-2, 0), (-2, 1) and (-1, 2), and each gives four pixels by quarter
// turns. The list below is in that order, four at a time.
TEST(Circle, RadiusTwoIsTheMidpointRing) {
    Canvas canvas(11, 11);
    tovarine_draw_circle(&canvas.bmp, 5, 5, 2, kBlack);
    EXPECT_EQ(canvas.inked(),
              (Points{{7, 5}, {5, 7}, {3, 5}, {5, 3}, {7, 6}, {4, 7}, {3, 4}, {6, 3}, {6, 7}, {3, 6}, {4, 3}, {7, 4}}));
}

TEST(Ellipse, FitsInsideItsRectangleWhicheverCornerComesFirst) {
    // The boxes cover even spans (10 x 6), odd spans (11 x 7), a single row, and one taller than
    // wide, because the middle rows are set up differently for even and odd heights.
    const struct { int x0, y0, x1, y1; } boxes[] = {{2, 3, 12, 9}, {2, 3, 13, 10}, {1, 5, 15, 5}, {0, 0, 5, 11}};
    for (const auto& b : boxes) {
        Canvas forward(20, 14), reversed(20, 14);
        tovarine_draw_ellipse(&forward.bmp, b.x0, b.y0, b.x1, b.y1, kBlack);
        tovarine_draw_ellipse(&reversed.bmp, b.x1, b.y1, b.x0, b.y0, kBlack);
        Points inked = forward.inked();
        // Equal bounds mean that the outline touches all four sides and does not pass them.
        EXPECT_EQ(bounds(inked), (Box{b.x0, b.y0, b.x1, b.y1}));
        EXPECT_EQ(reversed.inked(), inked);
        for (const auto& [x, y] : inked) {
            // The mirror of column x is x0 + x1 - x: in the box from 2 to 12, column 3 pairs with
            // column 11.
            EXPECT_TRUE(inked.count({b.x0 + b.x1 - x, y})) << "mirror of " << x << "," << y;
            EXPECT_TRUE(inked.count({x, b.y0 + b.y1 - y})) << "mirror of " << x << "," << y;
        }
    }
}

TEST(Rectangle, OutlineInEitherCornerOrderBlendsCornersTwice) {
    // Half-transparent, so the corners, which belong to two sides, come out darker than the rest
    // of the outline.
    const tovarine_gcolor grey = 0x00000080u;
    Canvas a(16, 16), b(16, 16);
    tovarine_draw_rectangle(&a.bmp, 5, 5, 10, 10, grey);
    tovarine_draw_rectangle(&b.bmp, 10, 10, 5, 5, grey);
    EXPECT_EQ(a.buffer, b.buffer);
    Points expected;
    // Both ends are included, so i = 5 and i = 10 name each corner twice; the set keeps one copy.
    for (int i = 5; i <= 10; ++i) expected.insert({{i, 5}, {i, 10}, {5, i}, {10, i}});
    EXPECT_EQ(a.inked(), expected);
    const tovarine_gcolor once = tovarine_color_blend(grey, kWhite), twice = tovarine_color_blend(grey, once);
    EXPECT_EQ(a.at(7, 5), once);
    EXPECT_EQ(a.at(10, 8), once);
    for (const Point& corner : {Point{5, 5}, Point{10, 5}, Point{5, 10}, Point{10, 10}})
        EXPECT_EQ(a.at(corner.first, corner.second), twice);
}

// The given corners are the outer edge. With thickness 2 the hole runs over columns 2 + 2 = 4 to 9
// - 2 = 7 and rows 1 + 2 = 3 to 8 - 2 = 6.
TEST(Rectangle, ThickBorderGrowsInwards) {
    Canvas canvas(12, 10), swapped(12, 10);
    tovarine_draw_thick_rectangle(&canvas.bmp, 2, 1, 9, 8, 2, kBlack);
    tovarine_draw_thick_rectangle(&swapped.bmp, 9, 8, 2, 1, 2, kBlack);
    Points expected;
    for (int y = 1; y <= 8; ++y)
        for (int x = 2; x <= 9; ++x)
            if (!(x >= 4 && x <= 7 && y >= 3 && y <= 6)) expected.insert({x, y});
    EXPECT_EQ(canvas.inked(), expected);
    EXPECT_EQ(swapped.buffer, canvas.buffer);
}

TEST(Rectangle, FillCoversItsBoundsInclusive) {
    Canvas canvas(10, 10), swapped(10, 10);
    tovarine_fill_rectangle(&canvas.bmp, 2, 3, 6, 4, kBlack);
    tovarine_fill_rectangle(&swapped.bmp, 6, 4, 2, 3, kBlack);
    Points inked = canvas.inked();
    // Five columns by two rows. Ten inked pixels within bounds of that size leave no room for a
    // gap.
    EXPECT_EQ(inked.size(), 10u);
    EXPECT_EQ(bounds(inked), (Box{2, 3, 6, 4}));
    EXPECT_EQ(swapped.buffer, canvas.buffer);
}

// The disc holds the points with cx² + cy² <= 4. The outline of the same radius also sets (7, 6),
// where the sum is 5, so outline and fill do not match pixel for pixel.
TEST(FilledCircle, CoversTheDisc) {
    Canvas canvas(11, 11);
    tovarine_fill_circle(&canvas.bmp, 5, 5, 2, kBlack);
    Points expected;
    for (int cy = -2; cy <= 2; ++cy)
        for (int cx = -2; cx <= 2; ++cx)
            if (cx * cx + cy * cy <= 4) expected.insert({5 + cx, 5 + cy});
    // Checks the formula itself, so that a mistake in the loop above does not pass as a wrong
    // drawing.
    EXPECT_EQ(expected.size(), 13u);
    EXPECT_EQ(canvas.inked(), expected);
}

// The half-axes are 13 - 10 = 3 and 12 - 10 = 2, so the shape reaches back to (7, 8), beyond the
// given corners. The swapped call gives the same buffer, so here the smaller corner is the centre,
// whichever is passed first.
TEST(FilledEllipse, FirstCornerIsTheCentre) {
    Canvas canvas(20, 20), swapped(20, 20);
    tovarine_fill_ellipse(&canvas.bmp, 10, 10, 13, 12, kBlack);
    tovarine_fill_ellipse(&swapped.bmp, 13, 12, 10, 10, kBlack);
    Points inked = canvas.inked();
    EXPECT_EQ(bounds(inked), (Box{7, 8, 13, 12}));
    EXPECT_TRUE(inked.count({10, 10}) && inked.count({7, 10}) && inked.count({10, 8}));
    EXPECT_FALSE(inked.count({7, 8})) << "the corners of the box lie outside the ellipse";
    EXPECT_EQ(swapped.buffer, canvas.buffer);
}

TEST(FilledEllipse, LargeHalfAxesStillGiveAnEllipse) {
    // 400 x 300 half-axes: the products exceed 32 bits.
    Canvas canvas(10, 10);
    // The canvas covers offsets 0 to 9 from the centre, far inside both half-axes, so all 10 x 10
    // pixels are filled.
    tovarine_fill_ellipse(&canvas.bmp, 0, 0, 400, 300, kBlack);
    EXPECT_EQ(canvas.inked().size(), 100u);
    Canvas edge(10, 10);
    // Centre (404, 5) with half-axis 404 puts the left tip exactly on column 0 of row 5. Five rows
    // higher the same column is already outside.
    tovarine_fill_ellipse(&edge.bmp, 404, 5, 808, 305, kBlack);
    EXPECT_TRUE(edge.inked().count({0, 5})) << "the left tip of the ellipse";
    EXPECT_FALSE(edge.inked().count({0, 0}));
}

// Drawing into a small bitmap must give exactly the pixels that the same
// drawing leaves in the matching window of a bitmap large enough to hold it.
struct ClipCase {
    // The draw function must add dx and dy to all its coordinates, since the test shifts the shape
    // with them.
    const char* name;
    std::function<void(tovarine_bitmap*, int dx, int dy)> draw;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, DrawsOnlyTheInsidePart) {
    constexpr int kSize = 13, kMargin = 20;  // 13 pixels leave one padding byte per row
    // The margin must exceed how far a case reaches outside the small bitmap, or the large picture
    // would be clipped as well and prove nothing.
    Canvas small(kSize, kSize), large(kSize + 2 * kMargin, kSize + 2 * kMargin);
    GetParam().draw(&small.bmp, 0, 0);
    GetParam().draw(&large.bmp, kMargin, kMargin);
    EXPECT_EQ(small.window(0, 0, kSize, kSize), large.window(kMargin, kMargin, kSize, kSize));
    // Two empty windows would be equal, so a case has to leave some ink.
    EXPECT_FALSE(small.inked().empty());
    EXPECT_EQ(small.bmp.raster[small.bmp.rowSize - 1], 0xFF) << "row padding untouched";
}

// Alpha 0x80 makes a pixel set twice differ from one set once, so clipping that repeats or skips a
// blend is noticed.
constexpr tovarine_gcolor kGrey = 0x20406080u;

// The shapes each cross at least one edge of the 13 x 13 bitmap. FillEllipse, for example, has its
// centre at (1, 6) and half-axis 8, so it spans columns -7 to 9.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Clipping,
    ::testing::Values(
        ClipCase{"Line", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_line(b, dx - 5, dy + 3, dx + 17, dy + 9, kBlack); }},
        ClipCase{"LineUpwards", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_line(b, dx + 4, dy + 16, dx + 8, dy - 6, kBlack); }},
        ClipCase{"AaLine", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_aa_line(b, dx - 7, dy - 2, dx + 15, dy + 14, kBlack); }},
        ClipCase{"ThickLine", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_thick_line(b, dx - 4, dy + 13, dx + 16, dy - 3, 4.0f, kBlack); }},
        ClipCase{"ThickAaLine", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_thick_aa_line(b, dx - 3, dy - 4, dx + 15, dy + 17, 3.5f, kBlack); }},
        ClipCase{"CircleOnCorner", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_circle(b, dx, dy, 6, kBlack); }},
        ClipCase{"CircleOverAllEdges", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_circle(b, dx + 6, dy + 6, 8, kBlack); }},
        ClipCase{"Ellipse", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_ellipse(b, dx - 3, dy - 2, dx + 10, dy + 9, kBlack); }},
        ClipCase{"Rectangle", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_rectangle(b, dx - 3, dy + 2, dx + 14, dy + 15, kGrey); }},
        ClipCase{"ThickRectangle", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_thick_rectangle(b, dx - 2, dy - 2, dx + 13, dy + 13, 4, kGrey); }},
        ClipCase{"FillRectangle", [](tovarine_bitmap* b, int dx, int dy) { tovarine_fill_rectangle(b, dx + 8, dy - 5, dx + 19, dy + 4, kGrey); }},
        ClipCase{"FillCircle", [](tovarine_bitmap* b, int dx, int dy) { tovarine_fill_circle(b, dx + 11, dy + 11, 5, kGrey); }},
        ClipCase{"FillEllipse", [](tovarine_bitmap* b, int dx, int dy) { tovarine_fill_ellipse(b, dx + 1, dy + 6, dx + 9, dy + 10, kGrey); }},
        ClipCase{"Text", [](tovarine_bitmap* b, int dx, int dy) { tovarine_draw_string(b, &ubuntu_mono_12pt, "Wg@", dx - 3, dy + 4, kBlack); }},
        ClipCase{"EnhancedText", [](tovarine_bitmap* b, int dx, int dy) {
                     // The text is an array of code points ending in 0; 0x416 does not fit in a
                     // single byte, unlike its neighbours.
                     static const UChar32 text[] = {'g', 0x416, 'Q', 0};
                     enhanced_draw_string(b, &ubuntu_mono_e_16pt, text, dx + 2, dy - 5, kBlack);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clipping, FarOutsideShapesFinishAndDrawNothing) {
    Canvas canvas(8, 8);
    const std::vector<unsigned char> before = canvas.buffer;
    tovarine_fill_rectangle(&canvas.bmp, -2000000000, -2000000000, -1000000000, 2000000000, kBlack);
    // The right edge is at -1000000 + 999990 = -10, so the circle comes close to the canvas
    // without touching it.
    tovarine_fill_circle(&canvas.bmp, -1000000, 4, 999990, kBlack);
    tovarine_fill_ellipse(&canvas.bmp, 2000000000, 4, 2100000000, 100000, kBlack);
    // Twenty columns inwards from -100 and from -50 stay left of column 0, although the sides pass
    // all the rows of the canvas.
    tovarine_draw_thick_rectangle(&canvas.bmp, -100, -100, -50, 2000000000, 20, kBlack);
    EXPECT_EQ(canvas.buffer, before);
    // A border wider than the bitmap from far outside covers all of it.
    tovarine_draw_thick_rectangle(&canvas.bmp, -100, -100, -50, 2000000000, 2000000000, kBlack);
    EXPECT_EQ(canvas.inked().size(), 64u);
}

TEST(FilledEllipse, WholeIntRangeCoversTheBitmap) {
    // Centre (INT_MIN, INT_MIN), half-axes 2^32 - 1: the bitmap lies 2^31 from
    // the centre along both axes, well inside; the products reach 2^128.
    Canvas canvas(240, 64);
    // The squared offsets add up to about 2^62 + 2^62 = 2^63, half of the squared half-axis of
    // nearly 2^64.
    tovarine_fill_ellipse(&canvas.bmp, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kBlack);
    EXPECT_EQ(canvas.inked().size(), 240u * 64u);
}

TEST(FilledEllipse, EdgeMoreThan2To31FromTheCentreCrossesTheBitmap) {
    // Half-axes w = h just above 2^31 * sqrt(2): the edge runs through the
    // bitmap, whose pixels lie 2^31 + x and 2^31 + y from the centre.
    const int64_t w = 3037000600;
    Canvas canvas(240, 64);
    // The sum is computed in 64 bits, since w is int64_t, and gives 889516952, which fits int.
    tovarine_fill_ellipse(&canvas.bmp, INT_MIN, INT_MIN, static_cast<int>(INT_MIN + w), static_cast<int>(INT_MIN + w),
                          kBlack);
    Points expected;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 240; ++x) {
            // Each square is at least 2^62, so their sum no longer fits a signed 64-bit integer.
            // The test amounts to x + y <= 141: row 0 is filled up to column 141 and row 63 up to
            // column 78.
            const __int128 cx = (int64_t{1} << 31) + x, cy = (int64_t{1} << 31) + y;
            if (cx * cx + cy * cy <= __int128{w} * w) expected.insert({x, y});
        }
    // Neither empty nor full: this and the next line make sure that the edge really crosses the
    // canvas, so a change of w cannot make the comparison trivial.
    EXPECT_FALSE(expected.empty());
    EXPECT_LT(expected.size(), 240u * 64u);
    EXPECT_EQ(canvas.inked(), expected);
}

}  // namespace
