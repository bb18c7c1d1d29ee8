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
    for (int64_t v = from; v <= to; ++v) set(v);
}

// tovarine_set_pixel without its bounds test, for a pixel of the bitmap.
void set_pixel_inside(tovarine_bitmap* bmp, int x, int y, tovarine_gcolor color);

// tovarine_set_pixel for coordinates computed in 64 bits, which would wrap as ints.
inline void set_pixel64(tovarine_bitmap* bmp, int64_t x, int64_t y, tovarine_gcolor color) {
    if (x >= 0 && x < bmp->width && y >= 0 && y < bmp->height)
        set_pixel_inside(bmp, static_cast<int>(x), static_cast<int>(y), color);
}

// The sign of A * P + B * Q - C * D for factors below 2^70, whose products
// reach 2^140.  Far from zero the double estimate (off by less than 2^92)
// decides; near zero the value fits 128 bits, so its remainder modulo 2^128
// is exact.
inline double to_double(unsigned __int128 v) {  // within a part in 2^52, without a library call
    return static_cast<double>(static_cast<uint64_t>(v >> 64)) * 0x1p64 + static_cast<double>(static_cast<uint64_t>(v));
}

inline int sign_of_sum(unsigned __int128 A, unsigned __int128 P, unsigned __int128 B, unsigned __int128 Q,
                       unsigned __int128 C, unsigned __int128 D) {
    double estimate = to_double(A) * to_double(P) + to_double(B) * to_double(Q) - to_double(C) * to_double(D);
    if (estimate > 0x1p100) return 1;
    if (estimate < -0x1p100) return -1;
    __int128 exact = static_cast<__int128>(A * P + B * Q - C * D);
    return exact > 0 ? 1 : exact < 0 ? -1 : 0;
}

// v * v for |v| below 2^70.
inline unsigned __int128 square(__int128 v) {
    unsigned __int128 m = static_cast<unsigned __int128>(v < 0 ? -v : v);
    return m * m;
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
