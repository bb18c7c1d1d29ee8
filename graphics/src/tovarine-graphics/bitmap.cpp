// The BMP image in the caller's buffer, single pixels, blending, clear and copy.
#include <climits>
#include <cstddef>
#include <cstring>

#include "pixels.h"

using namespace tovarine_graphics;

namespace {

void put_le16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put_le32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Rows are stored bottom-up: y = 0 is the last row of the buffer.
unsigned char* pixel_at(const tovarine_bitmap* bmp, int x, int y) {
    return bmp->raster + static_cast<ptrdiff_t>(bmp->rowSize) * (bmp->height - 1 - y) + 3 * static_cast<ptrdiff_t>(x);
}

bool inside(const tovarine_bitmap* bmp, int x, int y) { return x >= 0 && x < bmp->width && y >= 0 && y < bmp->height; }

// The channel as a fraction: divided in double, kept in single precision.
float fraction(unsigned byte) { return static_cast<float>(byte / 255.0); }

unsigned blend_channel(float fg, float bg, float fgAlpha, float bgAlpha, float alpha) {
    float c = ((1.0f - fgAlpha) * (bg * bgAlpha)) / alpha + (fg * fgAlpha) / alpha;
    return static_cast<unsigned>(static_cast<int>(c * 255.0)) & 0xFFu;
}

}  // namespace

namespace tovarine_graphics {

void set_pixel_inside(tovarine_bitmap* bmp, int x, int y, tovarine_gcolor color) {
    if (alpha_of(color) != 0xFFu) color = tovarine_color_blend(color, tovarine_get_pixel(bmp, x, y));
    unsigned char* p = pixel_at(bmp, x, y);
    p[0] = static_cast<unsigned char>(color >> 8);   // blue
    p[1] = static_cast<unsigned char>(color >> 16);  // green
    p[2] = static_cast<unsigned char>(color >> 24);  // red
}

}  // namespace tovarine_graphics

extern "C" {

void tovarine_bitmap_write_header(unsigned char* bmp, int totalSize, int arraySize, int width, int height) {
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le32(bmp + 2, static_cast<uint32_t>(totalSize));
    put_le32(bmp + 10, TOVARINE_BMP_HEADER_SIZE);
    put_le32(bmp + 14, 40);  // size of the information header
    put_le32(bmp + 18, static_cast<uint32_t>(width));
    put_le32(bmp + 22, static_cast<uint32_t>(height));
    put_le16(bmp + 26, 1);   // planes
    put_le16(bmp + 28, 24);  // bits per pixel
    put_le32(bmp + 30, 0);   // no compression
    put_le32(bmp + 34, static_cast<uint32_t>(arraySize));
}

void tovarine_bitmap_init(tovarine_bitmap* bmp, void* buffer, int width, int height) {
    std::memset(bmp, 0, sizeof *bmp);
    // In 64 bits: 24 * width alone overflows int from a width of 89,478,486 on.
    const int64_t rowSize = ((24 * int64_t{width} + 31) / 32) * 4;
    const __int128 arraySize = __int128{rowSize} * height;
    // The record holds its sizes as ints: a bitmap they cannot describe is
    // refused, the record left empty and the buffer untouched.
    if (rowSize > INT_MAX || arraySize + TOVARINE_BMP_HEADER_SIZE > INT_MAX) return;
    bmp->rowSize = static_cast<int>(rowSize);
    bmp->arraySize = static_cast<int>(arraySize);
    bmp->totalSize = bmp->arraySize + TOVARINE_BMP_HEADER_SIZE;
    bmp->width = width;
    bmp->height = height;
    bmp->headerSize = TOVARINE_BMP_HEADER_SIZE;
    bmp->bitmap = static_cast<unsigned char*>(buffer);
    std::memset(bmp->bitmap, 0, TOVARINE_BMP_HEADER_SIZE);
    bmp->raster = bmp->bitmap + TOVARINE_BMP_HEADER_SIZE;
    std::memset(bmp->raster, 0xFF, static_cast<size_t>(bmp->arraySize));
    tovarine_bitmap_write_header(bmp->bitmap, bmp->totalSize, bmp->arraySize, width, height);
}

tovarine_gcolor tovarine_color_blend(tovarine_gcolor fg, tovarine_gcolor bg) {
    float fgAlpha = fraction(alpha_of(fg));
    float bgAlpha = fraction(alpha_of(bg));
    if (fgAlpha == 1.0f) return fg;
    if (static_cast<double>(fgAlpha) < 0.000001) return bg;
    // The resulting alpha only divides: the bitmap has no alpha channel to store it in.
    float alpha = 1.0f - (1.0f - bgAlpha) * (1.0f - fgAlpha);
    tovarine_gcolor result = 0xFFu;
    for (int shift = 24; shift >= 8; shift -= 8) {
        unsigned c =
            blend_channel(fraction((fg >> shift) & 0xFFu), fraction((bg >> shift) & 0xFFu), fgAlpha, bgAlpha, alpha);
        result |= static_cast<tovarine_gcolor>(c) << shift;
    }
    return result;
}

void tovarine_set_pixel(tovarine_bitmap* bmp, int x, int y, tovarine_gcolor color) {
    if (inside(bmp, x, y)) set_pixel_inside(bmp, x, y, color);
}

tovarine_gcolor tovarine_get_pixel(const tovarine_bitmap* bmp, int x, int y) {
    if (!inside(bmp, x, y)) return kOpaqueWhite;
    const unsigned char* p = pixel_at(bmp, x, y);
    return static_cast<tovarine_gcolor>(p[2]) << 24 | static_cast<tovarine_gcolor>(p[1]) << 16 |
           static_cast<tovarine_gcolor>(p[0]) << 8 | 0xFFu;
}

void tovarine_bitmap_clear(tovarine_bitmap* bmp, tovarine_gcolor color) {
    for (int y = 0; y < bmp->height; ++y)
        for (int x = 0; x < bmp->width; ++x) tovarine_set_pixel(bmp, x, y, color);
}

void tovarine_bitmap_copy(const tovarine_bitmap* src, tovarine_bitmap* dst, int srcX, int srcY, int dstX, int dstY,
                          int width, int height) {
    // Only offsets that land inside the destination can change a pixel; source
    // coordinates beyond int's range lie outside the source and read as white.
    auto source = [src](int64_t x, int64_t y) {
        if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return kOpaqueWhite;
        return tovarine_get_pixel(src, static_cast<int>(x), static_cast<int>(y));
    };
    for_clipped(0, int64_t{width} - 1, -int64_t{dstX}, int64_t{dst->width} - 1 - dstX, [&](int64_t x) {
        for_clipped(0, int64_t{height} - 1, -int64_t{dstY}, int64_t{dst->height} - 1 - dstY,
                    [&](int64_t y) { set_pixel64(dst, dstX + x, dstY + y, source(srcX + x, srcY + y)); });
    });
}

}  // extern "C"
