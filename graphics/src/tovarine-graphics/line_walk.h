// The Bresenham walks of the lines, turn by turn.
//
// Both error forms below step the major axis (x when |dx| >= |dy|, else y) on
// every turn, so turn k lies at major offset k, and its minor offset has a
// closed form.  A walk can therefore start at any turn with the state it
// would have reached there, which lets the drawing functions skip the turns
// that lie outside the bitmap.  All terms are 64 bits or wider: spans reach
// 2^32 - 1 and the doubled error terms twice that; the closed forms' products
// need 128.
#ifndef TOVARINE_GRAPHICS_LINE_WALK_H
#define TOVARINE_GRAPHICS_LINE_WALK_H

#include <cmath>
#include <cstdint>

#include "pixels.h"

namespace tovarine_graphics {

using wide = __int128;

// The length of (dx, dy): squares and sum in single precision, root in double.
inline double line_length(int64_t dx, int64_t dy) {
    float sum = static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy);
    return std::sqrt(static_cast<double>(sum));
}

// The inclusive range [first, last]; empty when first > last.
struct Span {
    int64_t first, last;
    bool empty() const { return first > last; }
};

// Offsets n >= 0 for which origin + step * n lies in [lo, hi], as a span of n
// within [0, limit]: `first` is limit + 1 when every offset falls short of
// [lo, hi], 0 when the coordinate starts inside or beyond it.
inline Span offsets_inside(int64_t origin, int step, int64_t lo, int64_t hi, int64_t limit) {
    int64_t first = step > 0 ? lo - origin : origin - hi;
    int64_t last = step > 0 ? hi - origin : origin - lo;
    if (first < 0) first = 0;
    if (first > limit) first = limit + 1;
    if (last > limit) last = limit;
    return {first, last};
}

struct LineWalk {
    // The midpoint form of the plain line decides the minor step by 2 * err <= major;
    // the form of the anti-aliased and thick lines by 2 * err <= minor.
    enum Form { kMidpoint, kSymmetric };

    struct Turn {
        int64_t x, y;
        int64_t err;  // (ny + 1) * dx - (nx + 1) * dy after nx, ny steps in x and y, in either form
    };

    int64_t x0, y0, x1, y1;
    int64_t dx, dy;  // |x1 - x0| and |y1 - y0|
    int sx, sy;
    bool x_major;
    int64_t major, minor;
    int64_t turns;  // the index of the last turn

    LineWalk(int ax0, int ay0, int ax1, int ay1)
        : x0(ax0),
          y0(ay0),
          x1(ax1),
          y1(ay1),
          dx(x1 > x0 ? x1 - x0 : x0 - x1),
          dy(y1 > y0 ? y1 - y0 : y0 - y1),
          sx(x0 < x1 ? 1 : -1),
          sy(y0 < y1 ? 1 : -1),
          x_major(dx >= dy),
          major(x_major ? dx : dy),
          minor(x_major ? dy : dx),
          turns(major) {}

    // The minor offset of turn k.
    int64_t minor_at(int64_t k, Form form) const {
        if (major == 0) return 0;
        wide m = major, n = minor;
        wide q = form == kMidpoint ? (2 * k * n + m) / (2 * m) : ((2 * wide{k} + 1) * n) / (2 * m);
        return static_cast<int64_t>(q);
    }

    // The last turn of the symmetric form at minor offset n, for 0 <= n < minor:
    // the turn that steps the minor axis on to n + 1.
    int64_t last_turn_at_minor(int64_t n) const {
        wide q = (2 * wide{major} * (n + 1) - 1) / minor;
        return static_cast<int64_t>((q - 1) / 2);
    }

    Turn at(int64_t k, Form form) const {
        int64_t n = minor_at(k, form);
        int64_t nx = x_major ? k : n, ny = x_major ? n : k;
        // The walk keeps the term within dx + dy of 0, though its products do not fit 64 bits.
        return {x0 + sx * nx, y0 + sy * ny, static_cast<int64_t>((wide{ny} + 1) * dx - (wide{nx} + 1) * dy)};
    }

    // The turns whose major coordinate lies in the bitmap, widened by `margin` on both sides.
    Span turns_inside(const tovarine_bitmap* bmp, int64_t margin) const {
        int64_t size = x_major ? bmp->width : bmp->height;
        return offsets_inside(x_major ? x0 : y0, x_major ? sx : sy, -margin, size - 1 + margin, turns);
    }

    // The minor offsets whose minor coordinate lies in the bitmap.
    Span minors_inside(const tovarine_bitmap* bmp) const {
        int64_t size = x_major ? bmp->height : bmp->width;
        return offsets_inside(x_major ? y0 : x0, x_major ? sy : sx, 0, size - 1, minor);
    }
};

}  // namespace tovarine_graphics

#endif
