/*
 * Tovarine graphics: bitmaps held as complete 24-bit BMP file images in a
 * buffer the caller owns, colour blending and drawing primitives.
 *
 * Coordinates have their origin at the top-left pixel, x to the right and y
 * downwards, and may be any int.  Every shape is drawn through
 * tovarine_set_pixel, so every shape is clipped to the bitmap and blended when
 * its colour is not opaque; a shape costs in proportion to the bitmap's size,
 * not to its coordinates, radii or widths.  No function allocates memory or
 * reports failures.
 */
#ifndef TOVARINE_GRAPHICS_H
#define TOVARINE_GRAPHICS_H

#include <stdint.h>

#ifndef TOVARINE_API
#define TOVARINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0xRRGGBBAA; alpha 255 is opaque. */
typedef uint32_t tovarine_gcolor;

#define TOVARINE_BMP_HEADER_SIZE 54

/*
 * A view of a BMP image in the caller's buffer, which must hold at least
 * totalSize bytes; the record never owns it.
 */
typedef struct tovarine_bitmap {
    unsigned char* bitmap; /* start of the BMP file image */
    unsigned char* raster; /* first pixel row in the buffer: bitmap + 54 */
    int width;
    int height;
    int headerSize; /* 54 */
    int arraySize;  /* rowSize * height */
    int totalSize;  /* arraySize + 54 */
    int rowSize;    /* bytes per row, padded to a multiple of 4 */
} tovarine_bitmap;

TOVARINE_API void tovarine_bitmap_write_header(unsigned char* bmp, int totalSize, int arraySize, int width, int height);
/*
 * The caller passes positive sizes; the buffer must hold the resulting
 * totalSize.  A bitmap whose rowSize or totalSize exceeds INT_MAX cannot be
 * described by the record: it is refused, the record left all zero (a bitmap
 * of no pixels, which every function accepts and leaves alone) and the buffer
 * untouched.
 */
TOVARINE_API void tovarine_bitmap_init(tovarine_bitmap* bmp, void* buffer, int width, int height);

TOVARINE_API tovarine_gcolor tovarine_color_blend(tovarine_gcolor fg, tovarine_gcolor bg);
TOVARINE_API void tovarine_set_pixel(tovarine_bitmap* bmp, int x, int y, tovarine_gcolor color);
/* Opaque white outside the bitmap. */
TOVARINE_API tovarine_gcolor tovarine_get_pixel(const tovarine_bitmap* bmp, int x, int y);

TOVARINE_API void tovarine_draw_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
TOVARINE_API void tovarine_draw_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
/*
 * Any width is accepted.  Below 1 the anti-aliased line's coverage falls
 * below 0 and its alpha is the low 8 bits of 255 times it; a NaN width draws
 * nothing.
 */
TOVARINE_API void tovarine_draw_thick_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                                           tovarine_gcolor color);
TOVARINE_API void tovarine_draw_thick_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                                              tovarine_gcolor color);
TOVARINE_API void tovarine_draw_circle(tovarine_bitmap* bmp, int xm, int ym, int r, tovarine_gcolor color);
/* The outline ellipse fits inside the rectangle (x0, y0)-(x1, y1). */
TOVARINE_API void tovarine_draw_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
TOVARINE_API void tovarine_draw_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
/* The border grows inwards from the rectangle's edges. */
TOVARINE_API void tovarine_draw_thick_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, int width,
                                                tovarine_gcolor color);
TOVARINE_API void tovarine_fill_rectangle(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
TOVARINE_API void tovarine_fill_circle(tovarine_bitmap* bmp, int x, int y, int r, tovarine_gcolor color);
/*
 * Unlike the outline, the filled ellipse takes the ordered (x0, y0) as its
 * centre and (x1 - x0, y1 - y0) as its half-axes.
 */
TOVARINE_API void tovarine_fill_ellipse(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, tovarine_gcolor color);
/* A translucent colour is blended over the image, not written as is. */
TOVARINE_API void tovarine_bitmap_clear(tovarine_bitmap* bmp, tovarine_gcolor color);
TOVARINE_API void tovarine_bitmap_copy(const tovarine_bitmap* src, tovarine_bitmap* dst, int srcX, int srcY, int dstX,
                                       int dstY, int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* TOVARINE_GRAPHICS_H */
