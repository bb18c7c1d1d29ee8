// Helpers shared by the drawing files; not part of the library's interface.
#ifndef TOVARINE_GRAPHICS_PIXELS_H
#define TOVARINE_GRAPHICS_PIXELS_H

#include <cstdint>

#include "tovarine/graphics.h"

namespace tovarine_graphics {

constexpr tovarine_gcolor kOpaqueWhite = 0xFFFFFFFFu;

inline tovarine_gcolor rgb_of(tovarine_gcolor color) { return color & 0xFFFFFF00u; }
inline unsigned alpha_of(tovarine_gcolor color) { return color & 0xFFu; }

// Calls set(v) for every v of the inclusive range [from, to] that lies in [lo, hi], in
// ascending order.  Values outside the bitmap would be dropped by tovarine_set_pixel
// anyway, so clipping the loop changes no pixel; it keeps huge coordinates from
// spinning through billions of dropped pixels or overflowing the counter.
template <typename F>
inline void for_clipped(int64_t from, int64_t to, int64_t lo, int64_t hi, F&& set) {
    if (from < lo) from = lo;
    if (to > hi) to = hi;
    for (int64_t v = from; v <= to; ++v) set(static_cast<int>(v));
}

// tovarine_set_pixel for coordinates computed in 64 bits, which would wrap as ints.
inline void set_pixel64(tovarine_bitmap* bmp, int64_t x, int64_t y, tovarine_gcolor color) {
    if (x >= 0 && x < bmp->width && y >= 0 && y < bmp->height)
        tovarine_set_pixel(bmp, static_cast<int>(x), static_cast<int>(y), color);
}

template <typename T>
inline void order(T& a, T& b) {
    if (b < a) {
        T t = a;
        a = b;
        b = t;
    }
}

}  // namespace tovarine_graphics

#endif
