// Lines at the edges of int, and the clipped walks against the full walks
// they replace.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/hang_guard.h"
#include "graphics/reference_shapes.h"

namespace {

constexpr tovarine_gcolor kTranslucent = 0x20406080u;

// ---- end points anywhere in int --------------------------------------------

TEST(FarLine, VerticalLineOfIntMaxRowsEnds) {
    Canvas canvas(240, 64);
    guarded("draw_line(0, 0, 0, INT_MAX)", [&] { tovarine_draw_line(&canvas.bmp, 0, 0, 0, INT_MAX, kBlack); });
    Points column;
    for (int y = 0; y < 64; ++y) column.insert({0, y});
    EXPECT_EQ(canvas.inked(), column);
}

TEST(FarLine, LineAcrossTheWholeIntRangeSetsOnlyItsRow) {
    Canvas canvas(240, 64);
    guarded("draw_line(INT_MIN, 0, INT_MAX, 0)",
            [&] { tovarine_draw_line(&canvas.bmp, INT_MIN, 0, INT_MAX, 0, kBlack); });
    Points row;
    for (int x = 0; x < 240; ++x) row.insert({x, 0});
    EXPECT_EQ(canvas.inked(), row);
}

// The distance of pixel (x, y) from the segment (x0, y0)-(x1, y1).
long double distance_to_segment(int x, int y, int x0, int y0, int x1, int y1) {
    const long double dx = static_cast<long double>(x1) - x0, dy = static_cast<long double>(y1) - y0;
    const long double px = static_cast<long double>(x) - x0, py = static_cast<long double>(y) - y0;
    const long double length2 = dx * dx + dy * dy;
    long double t = length2 == 0 ? 0 : (px * dx + py * dy) / length2;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - t * dx, py - t * dy);
}

struct LineKind {
    const char* name;
    void (*draw)(tovarine_bitmap*, int, int, int, int);
    long double reach;  // how far from the ideal segment a pixel of the line may lie
};

const LineKind kLineKinds[] = {
    {"line", [](tovarine_bitmap* b, int x0, int y0, int x1, int y1) { tovarine_draw_line(b, x0, y0, x1, y1, kBlack); },
     1.0L},
    {"aa line",
     [](tovarine_bitmap* b, int x0, int y0, int x1, int y1) { tovarine_draw_aa_line(b, x0, y0, x1, y1, kBlack); },
     1.5L},
    {"thick line",
     [](tovarine_bitmap* b, int x0, int y0, int x1, int y1) {
         tovarine_draw_thick_line(b, x0, y0, x1, y1, 3.0f, kBlack);
     },
     3.0L},
    {"thick aa line",
     [](tovarine_bitmap* b, int x0, int y0, int x1, int y1) {
         tovarine_draw_thick_aa_line(b, x0, y0, x1, y1, 3.0f, kBlack);
     },
     3.5L},
};

TEST(FarLine, EveryPairOfExtremeEndPointsEndsNearTheIdealLine) {
    const int values[] = {INT_MIN, -1, 0, 1, INT_MAX};
    for (const LineKind& kind : kLineKinds) {
        test_support::Watchdog guard(std::chrono::seconds(5), std::string("625 ") + kind.name + "s");
        for (int x0 : values)
            for (int y0 : values)
                for (int x1 : values)
                    for (int y1 : values) {
                        Canvas canvas(16, 8);
                        kind.draw(&canvas.bmp, x0, y0, x1, y1);
                        for (const auto& [x, y] : canvas.inked())
                            ASSERT_LE(distance_to_segment(x, y, x0, y0, x1, y1), kind.reach)
                                << kind.name << " (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") at " << x
                                << "," << y;
                    }
    }
}

TEST(FarLine, DiagonalAcrossTheIntRangeIsTheDiagonal) {
    Canvas canvas(64, 64);
    tovarine_draw_line(&canvas.bmp, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kBlack);
    Points diagonal;
    for (int i = 0; i < 64; ++i) diagonal.insert({i, i});
    EXPECT_EQ(canvas.inked(), diagonal);
}

// ---- thick lines of any width ------------------------------------------------

TEST(FarLine, ThickLinesOfHugeWidthCoverTheBitmapInBoundedTime) {
    Canvas plain(240, 64), aa(240, 64);
    guarded("draw_thick_line(0, 0, 1, 100, 1e30)",
            [&] { tovarine_draw_thick_line(&plain.bmp, 0, 0, 1, 100, 1e30f, kBlack); });
    guarded("draw_thick_aa_line(0, 0, 1, 100, inf)",
            [&] { tovarine_draw_thick_aa_line(&aa.bmp, 0, 0, 1, 100, INFINITY, kBlack); });
    // Every row's run reaches from the line at x = 0 to the right edge.
    for (const Canvas* canvas : {&plain, &aa}) {
        for (tovarine_gcolor c : canvas->window(0, 0, 240, 64)) ASSERT_EQ(c, kBlack);
    }
}

struct WidthCase {
    const char* name;
    float width;
    unsigned main_alpha;  // the anti-aliased line's alpha on the line itself; 0 leaves it white
    bool plain_draws;
};

class OddWidth : public ::testing::TestWithParam<WidthCase> {};

// A horizontal line from (2, 5) to (10, 5): its pixels lie at error 0, where
// coverage is wd = (width + 1) / 2 for widths up to 1, and its band ed * wd
// reaches no error value of a run.
TEST_P(OddWidth, CoverageBelowZeroKeepsTheLowBitsOfItsProduct) {
    const WidthCase c = GetParam();
    Canvas plain(14, 10), aa(14, 10);
    tovarine_draw_thick_line(&plain.bmp, 2, 5, 10, 5, c.width, kBlack);
    tovarine_draw_thick_aa_line(&aa.bmp, 2, 5, 10, 5, c.width, kBlack);
    Points row;
    for (int x = 2; x <= 10; ++x) row.insert({x, 5});
    EXPECT_EQ(plain.inked(), c.plain_draws ? row : Points{});
    const tovarine_gcolor expected = tovarine_color_blend(c.main_alpha, kWhite);
    EXPECT_EQ(aa.inked(), expected == kWhite ? Points{} : row);
    for (int x = 2; x <= 10; ++x) EXPECT_EQ(aa.at(x, 5), expected) << x;
}

// Width -3 gives coverage -1 and alpha the low 8 bits of -255, which is 1.
// Products beyond 64 bits are multiples of 256; NaN is no coverage at all.
INSTANTIATE_TEST_SUITE_P(Widths, OddWidth,
                         ::testing::Values(WidthCase{"One", 1.0f, 255, true}, WidthCase{"Zero", 0.0f, 127, false},
                                           WidthCase{"MinusThree", -3.0f, 1, false},
                                           WidthCase{"HugeNegative", -1e30f, 0, false},
                                           WidthCase{"MinusInfinity", -INFINITY, 0, false},
                                           WidthCase{"NaN", NAN, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the clipped walks draw what the full walks drew ---------------------------

struct Segment {
    int x0, y0, x1, y1;
    float width;
    tovarine_gcolor color;
};

std::ostream& operator<<(std::ostream& os, const Segment& s) {
    return os << "(" << s.x0 << ", " << s.y0 << ")-(" << s.x1 << ", " << s.y1 << ") width " << s.width << " colour "
              << std::hex << s.color << std::dec;
}

// Segments through, near and past small bitmaps, in every direction, with
// translucent colours so that a pixel set twice differs from one set once.
std::vector<Segment> moderate_segments(int w, int h, int count, std::mt19937& rng) {
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const tovarine_gcolor colours[] = {kBlack, kTranslucent, 0xFF000010u};
    std::vector<Segment> segments;
    for (int n = 0; n < count; ++n) {
        const double px = real(-10, w + 10), py = real(-10, h + 10), angle = real(0, 2 * M_PI);
        const double back = real(0, 300), ahead = real(0, 300);
        Segment s{static_cast<int>(std::lround(px - back * std::cos(angle))),
                  static_cast<int>(std::lround(py - back * std::sin(angle))),
                  static_cast<int>(std::lround(px + ahead * std::cos(angle))),
                  static_cast<int>(std::lround(py + ahead * std::sin(angle))),
                  static_cast<float>(n % 4 == 0 ? real(1, 150) : real(1, 12)),
                  colours[n % 3]};
        if (n % 7 == 0) s.x1 = s.x0 + integer(-2, 2);
        if (n % 11 == 0) s.y1 = s.y0 + integer(-2, 2);
        if (n % 13 == 0) s.width = static_cast<float>(integer(1, 6));
        segments.push_back(s);
    }
    return segments;
}

struct WalkCase {
    const char* name;
    void (*library)(tovarine_bitmap*, const Segment&);
    void (*full_walk)(tovarine_bitmap*, const Segment&);
};

class ClippedWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ClippedWalk, SetsThePixelsOfTheFullWalk) {
    const WalkCase& c = GetParam();
    std::mt19937 rng(20240917);
    int inked = 0;
    for (int round = 0; round < 40; ++round) {
        const int w = std::uniform_int_distribution<int>(1, 40)(rng),
                  h = std::uniform_int_distribution<int>(1, 40)(rng);
        for (const Segment& s : moderate_segments(w, h, 50, rng)) {
            Canvas clipped(w, h), full(w, h);
            c.library(&clipped.bmp, s);
            c.full_walk(&full.bmp, s);
            ASSERT_EQ(clipped.buffer, full.buffer) << c.name << " " << s << " on " << w << " x " << h;
            inked += !full.inked().empty();
        }
    }
    EXPECT_GT(inked, 500) << "most segments cross their bitmap";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ClippedWalk,
    ::testing::Values(
        WalkCase{
            "Line",
            [](tovarine_bitmap* b, const Segment& s) { tovarine_draw_line(b, s.x0, s.y0, s.x1, s.y1, s.color); },
            [](tovarine_bitmap* b, const Segment& s) { reference::draw_line(b, s.x0, s.y0, s.x1, s.y1, s.color); }},
        WalkCase{
            "AaLine",
            [](tovarine_bitmap* b, const Segment& s) { tovarine_draw_aa_line(b, s.x0, s.y0, s.x1, s.y1, s.color); },
            [](tovarine_bitmap* b, const Segment& s) { reference::draw_aa_line(b, s.x0, s.y0, s.x1, s.y1, s.color); }},
        WalkCase{"ThickLine",
                 [](tovarine_bitmap* b, const Segment& s) {
                     tovarine_draw_thick_line(b, s.x0, s.y0, s.x1, s.y1, s.width, s.color);
                 },
                 [](tovarine_bitmap* b, const Segment& s) {
                     reference::draw_thick_line(b, s.x0, s.y0, s.x1, s.y1, s.width, s.color, false);
                 }},
        WalkCase{"ThickAaLine",
                 [](tovarine_bitmap* b, const Segment& s) {
                     tovarine_draw_thick_aa_line(b, s.x0, s.y0, s.x1, s.y1, s.width, s.color);
                 },
                 [](tovarine_bitmap* b, const Segment& s) {
                     reference::draw_thick_line(b, s.x0, s.y0, s.x1, s.y1, s.width, s.color, true);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
