// Circles and ellipses: one quadrant walk (quadrant_walk.h) drawn four times,
// mirrored.  An outline not much longer than the bitmap is walked whole.  Of
// a longer one, each mirror image is drawn only where the walk's points land
// in the bitmap; the points of one image that do form one unbroken part of
// the walk, since the walk moves monotonically along both axes.  A pixel is
// set as many times as the full walk sets it, so translucent colours blend
// alike.
#include <cstdlib>

#include "line_walk.h"
#include "quadrant_walk.h"

using namespace tovarine_graphics;

namespace {

struct Pixel {
    int64_t x, y;
};

// One coordinate of a mirror image: base + i, base - i, base + j or base - j.
struct Axis {
    int64_t base;
    bool along_i;
    bool backwards;
    int64_t at(int64_t i, int64_t j) const {
        const int64_t t = along_i ? i : j;
        return backwards ? base - t : base + t;
    }
    int step() const { return backwards ? -1 : 1; }
};

// Mirror image k of the walk, mirror(k, i, j) being the pixel of point (i, j),
// as two axes: each coordinate follows one of i and j, forwards or backwards.
template <typename Mirror>
void image_axes(const Mirror& mirror, int k, Axis& x, Axis& y) {
    const Pixel origin = mirror(k, 0, 0), along_i = mirror(k, 1, 0);
    x.base = origin.x;
    y.base = origin.y;
    x.along_i = along_i.x != origin.x;
    y.along_i = !x.along_i;
    const Pixel along_x = x.along_i ? along_i : mirror(k, 0, 1), along_y = y.along_i ? along_i : mirror(k, 0, 1);
    x.backwards = along_x.x < origin.x;
    y.backwards = along_y.y < origin.y;
}

// Mirror image k, entered where it reaches the bitmap.
template <typename Mirror>
void draw_image(tovarine_bitmap* bmp, const QuadrantWalk& walk, const Mirror& mirror, int k, tovarine_gcolor color) {
    Axis x, y;
    image_axes(mirror, k, x, y);
    const int64_t last_i = walk.last_column(), last_j = walk.row_bound();
    const Span along_x = offsets_inside(x.base, x.step(), 0, int64_t{bmp->width} - 1, x.along_i ? last_i : last_j);
    const Span along_y = offsets_inside(y.base, y.step(), 0, int64_t{bmp->height} - 1, y.along_i ? last_i : last_j);
    const Span& is = x.along_i ? along_x : along_y;
    const Span& js = x.along_i ? along_y : along_x;
    if (is.empty() || js.empty()) return;
    QuadrantWalk::Point p;
    if (!walk.first_from(is.first, js.first, p)) return;
    for (; p.i <= is.last && p.j <= js.last && p.i <= last_i; p = walk.step(p))
        set_pixel_inside(bmp, static_cast<int>(x.at(p.i, p.j)), static_cast<int>(y.at(p.i, p.j)), color);
}

// Outlines whose walk is at most this many times the bitmap's width and
// height long are walked whole; longer ones are entered where they reach it.
constexpr int64_t kWholeWalkFactor = 8;

// The walk's four mirror images, point by point in the walk's order; returns
// the first point past the last drawn column.
template <typename Mirror>
QuadrantWalk::Point draw_outline(tovarine_bitmap* bmp, uint64_t a, uint64_t b, int64_t last_column,
                                 const Mirror& mirror, tovarine_gcolor color) {
    if ((a + b) / 2 <= static_cast<uint64_t>(kWholeWalkFactor * (int64_t{bmp->width} + bmp->height))) {
        auto set = [bmp, color](Pixel p) { set_pixel64(bmp, p.x, p.y, color); };
        return walk_quadrant(a, b, last_column, [&](int64_t i, int64_t j) {
            set(mirror(0, i, j));
            set(mirror(1, i, j));
            set(mirror(2, i, j));
            set(mirror(3, i, j));
        });
    }
    const QuadrantWalk walk(a, b, last_column);
    for (int k = 0; k < 4; ++k) draw_image(bmp, walk, mirror, k, color);
    return walk.end();
}

// Pixels x_left and x_right on rows y_top + t and y_bottom - t, for t from 0 while t < count.
void draw_tips(tovarine_bitmap* bmp, int64_t x_left, int64_t x_right, int64_t y_top, int64_t y_bottom, int64_t count,
               tovarine_gcolor color) {
    if (count <= 0) return;
    const int64_t y_max = int64_t{bmp->height} - 1;
    const Span down = offsets_inside(y_top, 1, 0, y_max, count - 1);
    for (int64_t t = down.first; t <= down.last; ++t) {
        set_pixel64(bmp, x_left, y_top + t, color);
        set_pixel64(bmp, x_right, y_top + t, color);
    }
    const Span up = offsets_inside(y_bottom, -1, 0, y_max, count - 1);
    for (int64_t t = up.first; t <= up.last; ++t) {
        set_pixel64(bmp, x_left, y_bottom - t, color);
        set_pixel64(bmp, x_right, y_bottom - t, color);
    }
}

}  // namespace

extern "C" {

void tovarine_draw_circle(tovarine_bitmap* bmp, int xm, int ym, int r, tovarine_gcolor color) {
    if (r <= 0) {  // the walk's first point only, where x = -r
        const int64_t x = -int64_t{r};
        set_pixel64(bmp, xm - x, ym, color);
        set_pixel64(bmp, xm, ym - x, color);
        set_pixel64(bmp, xm + x, ym, color);
        set_pixel64(bmp, xm, ym + x, color);
        return;
    }
    // The circle's point (x, y) = (i - r, j) is drawn while x < 0.
    const int64_t radius = r;
    // The point (x, y) = (i - r, j) draws (xm - x, ym + y), (xm - y, ym - x),
    // (xm + x, ym - y) and (xm + y, ym + x).
    const int64_t cx = xm, cy = ym;
    auto mirror = [=](int k, int64_t i, int64_t j) -> Pixel {
        switch (k) {
            case 0: return {cx + radius - i, cy + j};
            case 1: return {cx - j, cy + radius - i};
            case 2: return {cx - radius + i, cy - j};
            default: return {cx + j, cy - radius + i};
        }
    };
    draw_outline(bmp, 2 * static_cast<uint64_t>(r), 2 * static_cast<uint64_t>(r), radius - 1, mirror, color);
}

void tovarine_draw_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    const uint64_t a = static_cast<uint64_t>(std::llabs(int64_t{x1} - x0));
    const uint64_t b = static_cast<uint64_t>(std::llabs(int64_t{y1} - y0));
    const int64_t left = x0 < x1 ? x0 : x1, right = left + static_cast<int64_t>(a);
    const int64_t top = (y0 < y1 ? y0 : y1) + static_cast<int64_t>((b + 1) / 2);
    const int64_t bottom = top - static_cast<int64_t>(b & 1);
    auto mirror = [=](int k, int64_t i, int64_t j) -> Pixel {
        switch (k) {
            case 0: return {right - i, top + j};
            case 1: return {left + i, top + j};
            case 2: return {left + i, bottom - j};
            default: return {right - i, bottom - j};
        }
    };
    // Points are drawn while left + i <= right - i.
    const QuadrantWalk::Point end = draw_outline(bmp, a, b, static_cast<int64_t>(a / 2), mirror, color);
    // A flat ellipse ends before its tips are drawn: the columns beside the
    // walk's end run on until the outline is b rows high.
    const int64_t tips = (static_cast<int64_t>(b - (b & 1))) / 2 - end.j;
    draw_tips(bmp, left + end.i - 1, right - end.i + 1, top + end.j, bottom - end.j, tips, color);
}

}  // extern "C"
