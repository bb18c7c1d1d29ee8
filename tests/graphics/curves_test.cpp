// Circles and ellipses of any size: the exact calls that used to walk for
// seconds, outlines far larger than the bitmap, and the shortcut walk against
// the full walk it replaces.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/hang_guard.h"
#include "graphics/reference_shapes.h"

namespace {

constexpr tovarine_gcolor kTranslucent = 0x20406080u;

TEST(HugeOutline, CircleOfRadiusIntMaxAroundTheBitmapDrawsNothing) {
    Canvas canvas(240, 64);
    guarded("draw_circle(0, 0, INT_MAX)", [&] { tovarine_draw_circle(&canvas.bmp, 0, 0, INT_MAX, kBlack); });
    EXPECT_TRUE(canvas.inked().empty());
}

TEST(HugeOutline, FlatEllipseOfWidthIntMaxIsItsTwoRowsAcrossTheBitmap) {
    Canvas canvas(240, 64);
    guarded("draw_ellipse(0, 0, INT_MAX, 1)", [&] { tovarine_draw_ellipse(&canvas.bmp, 0, 0, INT_MAX, 1, kBlack); });
    Points rows;
    for (int x = 0; x < 240; ++x) rows.insert({{x, 0}, {x, 1}});
    EXPECT_EQ(canvas.inked(), rows);
}

// The outline of the ellipse with centre (cx, cy) and half-axes (ax, ay)
// crosses the bitmap at angle t from its centre; every pixel drawn lies
// within 1.5 pixels of it (to first order |F| / |grad F| for
// F = (x/ax)^2 + (y/ay)^2 - 1), and the arc runs across the whole bitmap.
// An ellipse's box must fit in int: half-axes above 2^30 leave little room
// beside the centre.
struct ArcCase {
    const char* name;
    bool circle;
    int64_t ax, ay;  // half-axes; a circle's radius is ax
    double angle;
};

class HugeArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P(HugeArc, RunsAcrossTheBitmapAlongTheOutline) {
    const ArcCase& c = GetParam();
    const int w = 240, h = 64;
    const int64_t cx = std::llround(w / 2.0L - c.ax * std::cos(static_cast<long double>(c.angle)));
    const int64_t cy = std::llround(h / 2.0L - c.ay * std::sin(static_cast<long double>(c.angle)));
    const int64_t margin_x = c.circle ? 0 : c.ax, margin_y = c.circle ? 0 : c.ay;
    ASSERT_TRUE(cx - margin_x >= INT_MIN && cx + margin_x <= INT_MAX && cy - margin_y >= INT_MIN &&
                cy + margin_y <= INT_MAX);
    Canvas canvas(w, h);
    guarded(c.name, [&] {
        if (c.circle)
            tovarine_draw_circle(&canvas.bmp, static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(c.ax),
                                 kBlack);
        else
            tovarine_draw_ellipse(&canvas.bmp, static_cast<int>(cx - c.ax), static_cast<int>(cy - c.ay),
                                  static_cast<int>(cx + c.ax), static_cast<int>(cy + c.ay), kBlack);
    });
    const Points inked = canvas.inked();
    for (const auto& [x, y] : inked) {
        const long double ax = c.ax, ay = c.ay, u = (x - cx) / ax, v = (y - cy) / ay;
        const long double gradient = 2 * std::sqrt(u * u / (ax * ax) + v * v / (ay * ay));
        ASSERT_LE(std::fabs(u * u + v * v - 1) / gradient, 1.5L) << c.name << " at " << x << "," << y;
    }
    // An 8-connected arc across a w x h bitmap sets at least min(w, h) pixels.
    EXPECT_GE(inked.size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Outlines, HugeArc,
                         ::testing::Values(ArcCase{"CircleAtTheSide", true, INT_MAX, INT_MAX, 0.0},
                                           ArcCase{"CircleAtTheTop", true, INT_MAX - 1000, INT_MAX - 1000, M_PI / 2},
                                           ArcCase{"CircleAt45Degrees", true, 2000000000, 2000000000, M_PI / 4},
                                           ArcCase{"CircleAt30Degrees", true, 1500000000, 1500000000, M_PI / 6},
                                           ArcCase{"CircleAt240Degrees", true, 1500000000, 1500000000, M_PI / 3 + M_PI},
                                           ArcCase{"WidestEllipseAtItsFlattest", false, INT_MAX - 200, 1 << 30,
                                                   M_PI / 2},
                                           ArcCase{"WideEllipseNearItsTip", false, 1 << 30, 1000000, 0.01},
                                           ArcCase{"WideEllipseAtSlopeOne", false, 1 << 30, 50000000, 0.0465},
                                           ArcCase{"RoundEllipseAt45Degrees", false, 1 << 30, 1 << 30, M_PI / 4},
                                           ArcCase{"TallEllipseAt135Degrees", false, 3000000, 1 << 30, 3 * M_PI / 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the shortcut walk draws what the full walk drew ------------------------------

// Circles and ellipses whose outlines cross small bitmaps at any angle, in
// translucent colours so that a pixel set twice differs from one set once.
TEST(CurveWalk, CirclesSetThePixelsOfTheFullWalk) {
    std::mt19937 rng(7031);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int inked = 0;
    for (int n = 0; n < 3000; ++n) {
        const int w = integer(1, 40), h = integer(1, 40);
        const int r = n % 10 == 0 ? integer(1000, 200000) : n % 3 == 0 ? integer(-3, 40) : integer(0, 1500);
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        const int xm = static_cast<int>(std::lround(w / 2.0 - r * std::cos(angle))) + integer(-3, 3);
        const int ym = static_cast<int>(std::lround(h / 2.0 - r * std::sin(angle))) + integer(-3, 3);
        const tovarine_gcolor colour = n % 2 ? kTranslucent : kBlack;
        Canvas shortcut(w, h), full(w, h);
        tovarine_draw_circle(&shortcut.bmp, xm, ym, r, colour);
        reference::draw_circle(&full.bmp, xm, ym, r, colour);
        ASSERT_EQ(shortcut.buffer, full.buffer)
            << "circle (" << xm << ", " << ym << ") r " << r << " on " << w << " x " << h;
        inked += !full.inked().empty();
    }
    EXPECT_GT(inked, 2000) << "most outlines cross their bitmap";
}

TEST(CurveWalk, EllipsesSetThePixelsOfTheFullWalk) {
    std::mt19937 rng(1913);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto axis = [&](int n) {
        return n % 10 == 0 ? integer(1000, 400000) : n % 4 == 0 ? integer(0, 4) : integer(0, 1500);
    };
    int inked = 0;
    for (int n = 0; n < 3000; ++n) {
        const int w = integer(1, 40), h = integer(1, 40), a = axis(n), b = axis(n / 2 + 1);
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        int x0 = static_cast<int>(std::lround(w / 2.0 - a / 2.0 * std::cos(angle) - a / 2.0)) + integer(-2, 2);
        int y0 = static_cast<int>(std::lround(h / 2.0 - b / 2.0 * std::sin(angle) - b / 2.0)) + integer(-2, 2);
        int x1 = x0 + a, y1 = y0 + b;
        if (n % 3 == 0) std::swap(x0, x1);
        if (n % 5 == 0) std::swap(y0, y1);
        const tovarine_gcolor colour = n % 2 ? kTranslucent : kBlack;
        Canvas shortcut(w, h), full(w, h);
        tovarine_draw_ellipse(&shortcut.bmp, x0, y0, x1, y1, colour);
        reference::draw_ellipse(&full.bmp, x0, y0, x1, y1, colour);
        ASSERT_EQ(shortcut.buffer, full.buffer)
            << "ellipse (" << x0 << ", " << y0 << ")-(" << x1 << ", " << y1 << ") on " << w << " x " << h;
        inked += !full.inked().empty();
    }
    EXPECT_GT(inked, 2000) << "most outlines cross their bitmap";
}

}  // namespace
