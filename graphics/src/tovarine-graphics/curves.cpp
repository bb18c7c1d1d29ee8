// Circles and ellipses: one quadrant walk (quadrant_walk.h) drawn four times,
// mirrored.  Each mirror image is drawn only where the walk's points land in
// the bitmap; the points of one image that do form one unbroken part of the
// walk, since the walk moves monotonically along both axes.  A pixel is set
// as many times as the full walk sets it, so translucent colours blend alike.
#include <cstdlib>

#include "line_walk.h"
#include "quadrant_walk.h"

using namespace tovarine_graphics;

namespace {

// One mirror image of the walk: the pixel of point (i, j) is
// (x + x_di * i + x_dj * j, y + y_di * i + y_dj * j), each coordinate
// following one of i and j.
struct Image {
    int64_t x, y;
    int x_di, x_dj, y_di, y_dj;
};

void draw_image(tovarine_bitmap* bmp, const QuadrantWalk& walk, const Image& m, tovarine_gcolor color) {
    const int64_t last_i = walk.last_column(), last_j = walk.row_bound();
    const Span along_x = offsets_inside(m.x, m.x_di + m.x_dj, 0, int64_t{bmp->width} - 1, m.x_di ? last_i : last_j);
    const Span along_y = offsets_inside(m.y, m.y_di + m.y_dj, 0, int64_t{bmp->height} - 1, m.y_di ? last_i : last_j);
    const Span& is = m.x_di ? along_x : along_y;
    const Span& js = m.x_di ? along_y : along_x;
    if (is.empty() || js.empty()) return;
    QuadrantWalk::Point p;
    if (!walk.first_from(is.first, js.first, p)) return;
    for (; p.i <= is.last && p.j <= js.last && p.i <= last_i; p = walk.step(p))
        tovarine_set_pixel(bmp, static_cast<int>(m.x + m.x_di * p.i + m.x_dj * p.j),
                           static_cast<int>(m.y + m.y_di * p.i + m.y_dj * p.j), color);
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
    const QuadrantWalk walk(2 * static_cast<uint64_t>(r), 2 * static_cast<uint64_t>(r), radius - 1);
    const Image images[] = {{xm + radius, ym, -1, 0, 0, 1},
                            {xm, ym + radius, 0, -1, -1, 0},
                            {xm - radius, ym, 1, 0, 0, -1},
                            {xm, ym - radius, 0, 1, 1, 0}};
    for (const Image& image : images) draw_image(bmp, walk, image, color);
}

void tovarine_draw_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    const uint64_t a = static_cast<uint64_t>(std::llabs(int64_t{x1} - x0));
    const uint64_t b = static_cast<uint64_t>(std::llabs(int64_t{y1} - y0));
    const int64_t left = x0 < x1 ? x0 : x1, right = left + static_cast<int64_t>(a);
    const int64_t top = (y0 < y1 ? y0 : y1) + static_cast<int64_t>((b + 1) / 2);
    const int64_t bottom = top - static_cast<int64_t>(b & 1);
    // Points are drawn while left + i <= right - i.
    const QuadrantWalk walk(a, b, static_cast<int64_t>(a / 2));
    const Image images[] = {{right, top, -1, 0, 0, 1},
                            {left, top, 1, 0, 0, 1},
                            {left, bottom, 1, 0, 0, -1},
                            {right, bottom, -1, 0, 0, -1}};
    for (const Image& image : images) draw_image(bmp, walk, image, color);
    // A flat ellipse ends before its tips are drawn: the columns beside the
    // walk's end run on until the outline is b rows high.
    const QuadrantWalk::Point end = walk.end();
    const int64_t tips = (static_cast<int64_t>(b - (b & 1))) / 2 - end.j;
    draw_tips(bmp, left + end.i - 1, right - end.i + 1, top + end.j, bottom - end.j, tips, color);
}

}  // extern "C"
