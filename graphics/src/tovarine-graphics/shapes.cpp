// Rectangles and fills.  Each loop is clipped to the bitmap before it runs,
// and offsets from a corner or centre are 64 bits: from a coordinate near
// INT_MIN the bitmap lies more than 2^31 away.
//
// The two fills are computed in wide integers: their terms grow with the
// fourth power of the size and 32 bits overflow from half-axes of a few
// hundred pixels.  Below that the results equal 32-bit arithmetic.
#include "pixels.h"

using namespace tovarine_graphics;

namespace {

int64_t x_max(const tovarine_bitmap* bmp) { return int64_t{bmp->width} - 1; }
int64_t y_max(const tovarine_bitmap* bmp) { return int64_t{bmp->height} - 1; }

// The pixels (x + cx, y + cy) of the box [-w, w] x [-h, h] around (x, y) for which
// inside(cx, cy) holds, row by row; the box is clipped to the bitmap first.
template <typename Inside>
void fill_around(tovarine_bitmap* bmp, int x, int y, int64_t w, int64_t h, tovarine_gcolor color, Inside inside) {
    for_clipped(-h, h, -int64_t{y}, y_max(bmp) - y, [&](int64_t cy) {
        for_clipped(-w, w, -int64_t{x}, x_max(bmp) - x, [&](int64_t cx) {
            if (inside(cx, cy)) set_pixel64(bmp, x + cx, y + cy, color);
        });
    });
}

}  // namespace

extern "C" {

void tovarine_draw_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    // Corners are set by both passes, so a translucent colour is blended twice there.
    for_clipped(x0, x1, 0, x_max(bmp), [&](int64_t x) {
        set_pixel64(bmp, x, y0, color);
        set_pixel64(bmp, x, y1, color);
    });
    for_clipped(y0, y1, 0, y_max(bmp), [&](int64_t y) {
        set_pixel64(bmp, x0, y, color);
        set_pixel64(bmp, x1, y, color);
    });
}

void tovarine_draw_thick_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, int width,
                                   tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    // Each border line i steps inwards from its edge; only steps that stay inside the
    // bitmap are walked, which keeps every pixel's count of blends.
    const int64_t w = width;
    for_clipped(x0, x1, 0, x_max(bmp), [&](int64_t x) {
        for_clipped(0, w - 1, -int64_t{y0}, y_max(bmp) - y0, [&](int64_t i) { set_pixel64(bmp, x, y0 + i, color); });
        for_clipped(0, w - 1, int64_t{y1} - y_max(bmp), y1, [&](int64_t i) { set_pixel64(bmp, x, y1 - i, color); });
    });
    for_clipped(y0, y1, 0, y_max(bmp), [&](int64_t y) {
        for_clipped(0, w - 1, -int64_t{x0}, x_max(bmp) - x0, [&](int64_t i) { set_pixel64(bmp, x0 + i, y, color); });
        for_clipped(0, w - 1, int64_t{x1} - x_max(bmp), x1, [&](int64_t i) { set_pixel64(bmp, x1 - i, y, color); });
    });
}

void tovarine_fill_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    for_clipped(x0, x1, 0, x_max(bmp), [&](int64_t x) {
        for_clipped(y0, y1, 0, y_max(bmp), [&](int64_t y) { set_pixel64(bmp, x, y, color); });
    });
}

void tovarine_fill_circle(tovarine_bitmap* bmp, int x, int y, int r, tovarine_gcolor color) {
    const __int128 rr = __int128{r} * r;
    fill_around(bmp, x, y, r, r, color, [rr](__int128 cx, __int128 cy) { return cx * cx + cy * cy <= rr; });
}

void tovarine_fill_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    const int64_t w = int64_t{x1} - x0, h = int64_t{y1} - y0;
    // cx^2 h^2 + cy^2 w^2 <= h^2 w^2, whose terms fit 128 bits for half-axes
    // below 2^31 and reach 2^128 beyond.
    if (w < (int64_t{1} << 31) && h < (int64_t{1} << 31)) {
        const __int128 ww = __int128{w} * w, hh = __int128{h} * h;
        fill_around(bmp, x0, y0, w, h, color,
                    [ww, hh](__int128 cx, __int128 cy) { return cx * cx * hh + cy * cy * ww <= hh * ww; });
        return;
    }
    const unsigned __int128 ww = square(w), hh = square(h);
    fill_around(bmp, x0, y0, w, h, color,
                [ww, hh](int64_t cx, int64_t cy) { return sign_of_sum(square(cx), hh, square(cy), ww, hh, ww) <= 0; });
}

}  // extern "C"
