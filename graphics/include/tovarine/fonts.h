/*
 * Tovarine graphics: bitmap fonts and text.
 *
 * Plain fonts have one cell size and single-byte characters; enhanced fonts
 * give every glyph its own size and descent and take Unicode code points.
 * (x, y) is always the top-left corner of what is drawn.  Fonts are constant
 * tables searched linearly; nothing allocates.
 */
#ifndef TOVARINE_FONTS_H
#define TOVARINE_FONTS_H

#include <stdint.h>

#include "tovarine/graphics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A code point, as ICU's UChar32; strings of them end with a 0 element. */
#ifndef U_MACHINE_H
typedef int32_t UChar32;
#endif

/*
 * Glyph images: with one bit per pixel, rows from the top, left to right,
 * most significant bit first, rows packed without padding; a set bit is ink.
 * With one byte per pixel, 0xFF leaves the pixel alone and any other value v
 * draws the colour with alpha 255 - v.
 */
typedef struct tovarine_font {
    int charWidth; /* cell width, also the advance */
    int charHeight;
    int bitDepth; /* 1, or one byte per pixel for anything else */
    int glyphCount;
    int charByteLen;              /* bytes per glyph image */
    const unsigned char* indexes; /* the character of each glyph */
    const unsigned char* glyphs;  /* glyphCount * charByteLen bytes */
} tovarine_font;

typedef struct tovarine_font_char {
    uint8_t width;
    uint8_t height;
    uint8_t decent;     /* rows below the baseline */
    uint8_t combine;    /* marks the two spacing diacritics of the default font */
    uint32_t rasterLen; /* bytes of raster in use */
    uint8_t raster[200];
} tovarine_font_char;

typedef struct tovarine_enhanced_font {
    int bitDepth;
    int glyphCount;
    const int* indexes; /* code points, ascending */
    const tovarine_font_char* glyphs;
} tovarine_enhanced_font;

/*
 * Any other value, which a C caller may pass, aligns as TOVARINE_ALIGN_BEGIN.
 * In C++ the enumeration is based on int so that such values are valid too.
 */
typedef enum tovarine_string_alignment
#ifdef __cplusplus
    : int
#endif
{ TOVARINE_ALIGN_BEGIN = 0,
  TOVARINE_ALIGN_MIDDLE = 1,
  TOVARINE_ALIGN_END = 2 } tovarine_string_alignment;

/* Printable ASCII in 6 x 12, 8 x 17, 12 x 25 and 15 x 31 cells (Ubuntu Mono derivative Tovarine). */
TOVARINE_API extern const tovarine_font ubuntu_mono_12pt;
TOVARINE_API extern const tovarine_font ubuntu_mono_16pt;
TOVARINE_API extern const tovarine_font ubuntu_mono_24pt;
TOVARINE_API extern const tovarine_font ubuntu_mono_30pt;
TOVARINE_API extern const tovarine_font ubuntu_mono_30pt_aa; /* one byte per pixel */

/* The small proportional font; its glyph for code point 0 stands in for missing characters. */
TOVARINE_API extern const tovarine_enhanced_font tovarine_default;
/* Monospaced Latin and Cyrillic; characters they lack are skipped. */
TOVARINE_API extern const tovarine_enhanced_font ubuntu_mono_e_12pt;
TOVARINE_API extern const tovarine_enhanced_font ubuntu_mono_e_16pt;
TOVARINE_API extern const tovarine_enhanced_font ubuntu_mono_e_24pt;
TOVARINE_API extern const tovarine_enhanced_font ubuntu_mono_e_30pt;

/* Plain fonts: characters 0x80 to 0xFF never match. */
TOVARINE_API const unsigned char* tovarine_font_char_lookup(const tovarine_font* font, char c);
TOVARINE_API void tovarine_draw_char(tovarine_bitmap* bmp, const tovarine_font* font, char chr, int x, int y,
                                     tovarine_gcolor color);
/* Every byte advances by one cell, whether or not the font has it. */
TOVARINE_API void tovarine_draw_string(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int x,
                                       int y, tovarine_gcolor color);
/* The box (x0, y0)-(x1, y1) positions the text but does not clip it. */
TOVARINE_API void tovarine_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_font* font, const char* string,
                                               int x0, int y0, int x1, int y1, tovarine_string_alignment hAlign,
                                               tovarine_string_alignment vAlign, tovarine_gcolor color);

/* The glyph, else the font's glyph for code point 0, else none. */
TOVARINE_API const tovarine_font_char* enhanced_get_font_character(const tovarine_enhanced_font* font,
                                                                   UChar32 character);
TOVARINE_API int u_strlen32(const UChar32* string);
/* Every character, the last included, is followed by one blank column. */
TOVARINE_API unsigned enhanced_get_string_width(const tovarine_enhanced_font* font, const UChar32* string);
TOVARINE_API unsigned enhanced_get_string_height(const tovarine_enhanced_font* font, const UChar32* string);
TOVARINE_API void enhanced_draw_char(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, UChar32 chr, int x,
                                     int y, tovarine_gcolor color);
/* All glyphs share one baseline; the string fills exactly the measured width and height. */
TOVARINE_API void enhanced_draw_string(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string,
                                       int x, int y, tovarine_gcolor color);
TOVARINE_API void enhanced_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_enhanced_font* font,
                                               const UChar32* string, int x0, int y0, int x1, int y1,
                                               tovarine_string_alignment hAlign, tovarine_string_alignment vAlign,
                                               tovarine_gcolor color);

#ifdef __cplusplus
}
#endif

#endif /* TOVARINE_FONTS_H */
