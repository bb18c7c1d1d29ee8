// The plain and the anti-aliased line, Bresenham's walks.  Each walks only
// the turns that can set a pixel of the bitmap: a turn of the plain line sets
// one pixel at its own major coordinate, one of the anti-aliased line pixels
// at most one step further along the major axis.  The walk starts from the
// state it has at its first such turn (line_walk.h) and takes the same steps
// from there as a walk from the first end point.
#include "line_walk.h"

using namespace tovarine_graphics;

extern "C" {

void tovarine_draw_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    const LineWalk w(x0, y0, x1, y1);
    const Span visible = w.turns_inside(bmp, 0);
    if (visible.empty()) return;
    LineWalk::Turn t = w.at(visible.first, LineWalk::kMidpoint);
    for (int64_t k = visible.first;; ++k) {
        set_pixel64(bmp, t.x, t.y, color);
        if (k == visible.last) break;
        const int64_t e2 = 2 * t.err;
        if (e2 >= -w.dy) {
            t.err -= w.dy;
            t.x += w.sx;
        }
        if (e2 <= w.dx) {
            t.err += w.dx;
            t.y += w.sy;
        }
    }
}

void tovarine_draw_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    const LineWalk w(x0, y0, x1, y1);
    const Span visible = w.turns_inside(bmp, 1);
    if (visible.empty()) return;
    const int64_t dx = w.dx, dy = w.dy;
    const int64_t ed = dx + dy == 0 ? 1 : static_cast<int64_t>(line_length(dx, dy));
    const tovarine_gcolor rgb = rgb_of(color);
    auto alpha = [ed](int64_t n) { return static_cast<unsigned>(255 - (255 * n) / ed) & 0xFFu; };
    LineWalk::Turn t = w.at(visible.first, LineWalk::kSymmetric);
    for (int64_t k = visible.first; k <= visible.last; ++k) {
        const int64_t distance = t.err - dx + dy;
        set_pixel64(bmp, t.x, t.y, rgb | alpha(distance < 0 ? -distance : distance));
        const int64_t e2 = t.err, x2 = t.x;
        if (2 * e2 >= -dx) {
            if (t.x == w.x1) break;
            if (e2 + dy < ed) set_pixel64(bmp, t.x, t.y + w.sy, rgb | alpha(e2 + dy));
            t.err -= dy;
            t.x += w.sx;
        }
        if (2 * e2 <= dy) {
            if (t.y == w.y1) break;
            if (dx - e2 < ed) set_pixel64(bmp, x2 + w.sx, t.y, rgb | alpha(dx - e2));
            t.err += dx;
            t.y += w.sy;
        }
    }
}

}  // extern "C"
