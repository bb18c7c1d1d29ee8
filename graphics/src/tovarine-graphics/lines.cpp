// Lines: Bresenham, anti-aliased, and the thick walk shared by the plain and
// anti-aliased thick lines.  The precision of each step (integer, single or
// double) is part of the result: it decides which pixels are drawn and how
// dark, so the arithmetic below keeps the types it is written with.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "pixels.h"

using namespace tovarine_graphics;

namespace {

// The length of (dx, dy): squares and sum in single precision, root in double.
double length(int dx, int dy) {
    float sum = static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy);
    return std::sqrt(static_cast<double>(sum));
}

// Pixels closer to the ideal line than alphaCutoff are drawn by the plain thick line.
constexpr double kAlphaCutoff = 0.9;

struct ThickLine {
    tovarine_bitmap* bmp;
    tovarine_gcolor color;
    bool antialiased;
    float ed;
    float wd;

    float coverage(int e) const {
        float v = std::fabs(static_cast<float>(e)) / ed - wd + 1.0f;
        return v < 0.0f ? 1.0f : 1.0f - v;
    }

    // Returns whether the pixel was set.
    bool put(int x, int y, float c) const {
        if (antialiased) {
            unsigned alpha = static_cast<unsigned>(static_cast<int>(255.0 * c)) & 0xFFu;
            tovarine_set_pixel(bmp, x, y, rgb_of(color) | alpha);
            return true;
        }
        if (static_cast<double>(c) < kAlphaCutoff) return false;
        tovarine_set_pixel(bmp, x, y, color);
        return true;
    }

    // The anti-aliased line moves on before every pixel; the plain one only past
    // a drawn pixel, so its loop condition sees the last drawn row or column.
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
        // The error terms are ints: a width whose band exceeds their range would
        // overflow them, and no bitmap is that large, so the band stops there.
        float band = ed * wd;
        const float band_limit = static_cast<float>(INT_MAX / 2);
        if (!(band <= band_limit)) band = std::isnan(band) ? band : band_limit;
        for (;;) {
            put(x0, y0, coverage(err - dx + dy));
            int e2 = err, x2 = x0;
            if (2 * e2 >= -dx) {  // x step
                e2 += dy;
                int y2 = y0;
                while (static_cast<float>(e2) < band && (y2 != y1 || dx > dy)) {
                    put_stepping(y2, sy, x0, true, coverage(e2));
                    e2 += dx;
                }
                if (x0 == x1) break;
                e2 = err;
                err -= dy;
                x0 += sx;
            }
            if (2 * e2 <= dy) {  // y step
                for (e2 = dx - e2; static_cast<float>(e2) < band && (x2 != x1 || dx < dy); e2 += dy)
                    put_stepping(x2, sx, y0, false, coverage(e2));
                if (y0 == y1) break;
                err += dx;
                y0 += sy;
            }
        }
    }
};

}  // namespace

extern "C" {

void tovarine_draw_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        tovarine_set_pixel(bmp, x0, y0, color);
        if (x0 == x1 && y0 == y1) break;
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

void tovarine_draw_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int ed = dx + dy == 0 ? 1 : static_cast<int>(length(dx, dy));
    tovarine_gcolor rgb = rgb_of(color);
    auto alpha = [ed](int n) { return static_cast<unsigned>(255 - (255 * n) / ed) & 0xFFu; };
    for (;;) {
        tovarine_set_pixel(bmp, x0, y0, rgb | alpha(std::abs(err - dx + dy)));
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

void tovarine_draw_thick_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                              tovarine_gcolor color) {
    ThickLine{bmp, color, false, 0.0f, 0.0f}.walk(x0, y0, x1, y1, width);
}

void tovarine_draw_thick_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                                 tovarine_gcolor color) {
    ThickLine{bmp, color, true, 0.0f, 0.0f}.walk(x0, y0, x1, y1, width);
}

}  // extern "C"
