// The outline walks as the library first drew them: every turn of every walk,
// unclipped, with no shortcut.  The library now starts its walks where they
// reach the bitmap and stops them where they leave it; on inputs these plain
// walks finish in reasonable time, both must set the same pixels the same
// number of times.  Plain int arithmetic is kept where the first version had
// it, so only moderate coordinates may be given here.
#ifndef TOVARINE_TESTS_GRAPHICS_REFERENCE_SHAPES_H
#define TOVARINE_TESTS_GRAPHICS_REFERENCE_SHAPES_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tovarine/graphics.h"

namespace reference {

// Walks the outlines of lines, circles and ellipses pixel by pixel, with an error term deciding
// which coordinate steps next. The line walks use int and hand points outside the bitmap to
// tovarine_set_pixel as they are. The circle and ellipse walks use wider types and go through
// set_pixel64, which tests the bounds before narrowing; otherwise x = 2^32 + 3 could turn into
// column 3. For thick lines, walk() sets the scale that coverage() needs, and put() and
// put_stepping() turn coverage into pixels.
inline void set_pixel64(tovarine_bitmap* bmp, int64_t x, int64_t y, tovarine_gcolor color) {
    if (x >= 0 && x < bmp->width && y >= 0 && y < bmp->height)
        tovarine_set_pixel(bmp, static_cast<int>(x), static_cast<int>(y), color);
}

inline double length(int dx, int dy) {
    // The sum is rounded to float's 24 significant bits before the root is taken; summing in
    // double could change ed, and with it the shades.
    float sum = static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy);
    return std::sqrt(static_cast<double>(sum));
}

inline void draw_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    // dy is kept negative, so both steps add to err and the two tests below compare with dy and dx
    // directly.
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        tovarine_set_pixel(bmp, x0, y0, color);
        if (x0 == x1 && y0 == y1) break;
        // Taken once for both tests, so one turn can step diagonally. For (0, 0)-(4, 2) err starts
        // at 2: e2 = 4 passes both tests and gives (1, 1), then e2 = 8 steps x alone to (2, 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

inline void draw_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    // A point has no length, and 1 avoids dividing by zero. The root is truncated: for dx = 4, dy
    // = 1 it is 4.12 and ed is 4.
    int ed = dx + dy == 0 ? 1 : static_cast<int>(length(dx, dy));
    tovarine_gcolor rgb = color & 0xFFFFFF00u;
    // Integer division comes before the subtraction: n = 1 and ed = 4 give 255 - 63 = 192.
    auto alpha = [ed](int n) { return static_cast<unsigned>(255 - (255 * n) / ed) & 0xFFu; };
    for (;;) {
        tovarine_set_pixel(bmp, x0, y0, rgb | alpha(std::abs(err - dx + dy)));
        // Keeps the error and column from before the x step, because the y branch shades the
        // neighbour of the pixel just set.
        int e2 = err, x2 = x0;
        if (2 * e2 >= -dx) {
            if (x0 == x1) break;
            if (e2 + dy < ed) tovarine_set_pixel(bmp, x0, y0 + sy, rgb | alpha(e2 + dy));
            err -= dy;
            x0 += sx;
        }
        if (2 * e2 <= dy) {
            if (y0 == y1) break;
            if (dx - e2 < ed) tovarine_set_pixel(bmp, x2 + sx, y0, rgb | alpha(dx - e2));
            err += dx;
            y0 += sy;
        }
    }
}

// Widths of 1 or more only: the first version converted negative coverage to
// int without a bound, and stopped the band at INT_MAX / 2.
struct ThickLine {
    tovarine_bitmap* bmp;
    tovarine_gcolor color;
    bool antialiased;
    // walk() sets ed and wd before its first call of coverage(), which divides by ed.
    float ed = 0.0f;
    float wd = 0.0f;

    // Full coverage inside the band, falling linearly at its edge. With ed = 4, wd = 1.5 and e =
    // 4, v is 0.5 and so is the coverage.
    float coverage(int e) const {
        float v = std::fabs(static_cast<float>(e)) / ed - wd + 1.0f;
        return v < 0.0f ? 1.0f : 1.0f - v;
    }

    // Returns whether a pixel was set. Plain lines skip coverage below 0.9, while anti-aliased
    // ones set the pixel whatever its alpha.
    bool put(int x, int y, float c) const {
        if (antialiased) {
            unsigned alpha = static_cast<unsigned>(static_cast<int>(255.0 * c)) & 0xFFu;
            tovarine_set_pixel(bmp, x, y, (color & 0xFFFFFF00u) | alpha);
            return true;
        }
        if (static_cast<double>(c) < 0.9) return false;
        tovarine_set_pixel(bmp, x, y, color);
        return true;
    }

    // An anti-aliased run advances in any case, but a plain run advances only past a pixel it has
    // set. The caller's loop condition reads the new position through the reference.
    void put_stepping(int& along, int step, int x_of_along, bool along_is_y, float c) const {
        if (antialiased) {
            along += step;
            put(along_is_y ? x_of_along : along, along_is_y ? along : x_of_along, c);
            return;
        }
        int next = along + step;
        if (put(along_is_y ? x_of_along : next, along_is_y ? next : x_of_along, c)) along = next;
    }

    void walk(int x0, int y0, int x1, int y1, float width) {
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        int dy = std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx - dy;
        ed = dx + dy == 0 ? 1.0f : static_cast<float>(length(dx, dy));
        wd = (width + 1.0f) / 2.0f;
        float band = ed * wd;
        const float band_limit = static_cast<float>(INT_MAX / 2);
        // Written with a negation so that NaN enters too; it stays NaN, and then no run starts.
        // Other large bands are capped to keep the int error from growing until it overflows.
        if (!(band <= band_limit)) band = std::isnan(band) ? band : band_limit;
        for (;;) {
            put(x0, y0, coverage(err - dx + dy));
            int e2 = err, x2 = x0;
            if (2 * e2 >= -dx) {
                e2 += dy;
                int y2 = y0;
                // Steep lines end the run at y1, while flatter ones may go beyond it. A point gets
                // no run, since y2 equals y1 and dx equals dy.
                while (static_cast<float>(e2) < band && (y2 != y1 || dx > dy)) {
                    put_stepping(y2, sy, x0, true, coverage(e2));
                    e2 += dx;
                }
                if (x0 == x1) break;
                // The run used e2 as its counter, so the error from before the x step is restored
                // for the y test.
                e2 = err;
                err -= dy;
                x0 += sx;
            }
            if (2 * e2 <= dy) {
                for (e2 = dx - e2; static_cast<float>(e2) < band && (x2 != x1 || dx < dy); e2 += dy)
                    put_stepping(x2, sx, y0, false, coverage(e2));
                if (y0 == y1) break;
                err += dx;
                y0 += sy;
            }
        }
    }
};

inline void draw_thick_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width, tovarine_gcolor color,
                            bool antialiased) {
    ThickLine{bmp, color, antialiased}.walk(x0, y0, x1, y1, width);
}

inline void draw_circle(tovarine_bitmap* bmp, int xm, int ym, int r, tovarine_gcolor color) {
    // One quarter arc from x = -r up to x = 0; each turn sets its point and three quarter-turn
    // copies. Radius 0 still takes one turn and sets the centre four times.
    int64_t x = -int64_t{r}, y = 0, err = 2 - 2 * int64_t{r};
    do {
        set_pixel64(bmp, xm - x, ym + y, color);
        set_pixel64(bmp, xm - y, ym - x, color);
        set_pixel64(bmp, xm + x, ym - y, color);
        set_pixel64(bmp, xm + y, ym + x, color);
        int64_t previous = err;
        if (previous <= y) {
            y += 1;
            err += 2 * y + 1;
        }
        if (previous > x || err > y) {
            x += 1;
            err += 2 * x + 1;
        }
    } while (x < 0);
}

inline void draw_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    using wide = __int128;
    // The terms grow with the third power of the size, about 2^98 for a box across all of int,
    // hence the 128-bit type.
    wide a = std::llabs(int64_t{x1} - x0), b = std::llabs(int64_t{y1} - y0), b1 = b & 1;
    wide dx = 4 * (1 - a) * b * b, dy = 4 * (b1 + 1) * a * a;
    wide err = dx + dy + b1 * a * a;
    int64_t left = x0, right = x1, top = y0, bottom;
    if (left > right) {
        left = x1;
        right = left + static_cast<int64_t>(a);
    }
    if (top > y1) top = y1;
    top += static_cast<int64_t>((b + 1) / 2);
    // An odd height has two middle rows: rows 3 to 10 give top = 7 and bottom = 6, while rows 3 to
    // 9 start with both at 6.
    bottom = top - b1;
    // From here a and b1 hold the increments of dy and dx; b remains the height for the last loop.
    a = 8 * a * a;
    b1 = 8 * b * b;
    auto set = [&](int64_t x, int64_t y) { set_pixel64(bmp, x, y, color); };
    do {
        set(right, top);
        set(left, top);
        set(left, bottom);
        set(right, bottom);
        wide e2 = 2 * err;
        if (e2 <= dy) {
            top += 1;
            bottom -= 1;
            dy += a;
            err += dy;
        }
        if (e2 >= dx || 2 * err > dy) {
            left += 1;
            right -= 1;
            dx += b1;
            err += dx;
        }
    } while (left <= right);
    // On narrow ellipses the columns can cross before the rows are b apart. Stepping back by one
    // returns to the last columns drawn.
    while (top - bottom < b) {
        set(left - 1, top);
        set(right + 1, top);
        top += 1;
        set(left - 1, bottom);
        set(right + 1, bottom);
        bottom -= 1;
    }
}

}  // namespace reference

#endif
