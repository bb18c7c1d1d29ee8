// Text in plain fonts (one cell size, single-byte characters) and enhanced
// fonts (a size and descent per glyph, code points).  Fonts are constant
// tables searched linearly for every character.  Positions are 64 bits
// inside: a string that starts near INT_MAX runs on past int's range, where
// its characters simply fall outside the bitmap.
#include <cstddef>
#include <cstring>

#include "pixels.h"
#include "tovarine/fonts.h"

using namespace tovarine_graphics;

namespace {

// Draws one glyph image whose top-left pixel is (x, y).  The image is read
// row by row with the bit (or byte) position running on across rows; it is
// never read past `capacity` bytes, whatever size the glyph claims.
void draw_glyph(tovarine_bitmap* bmp, const unsigned char* image, size_t capacity, int bitDepth, int width, int height,
                int64_t x, int64_t y, tovarine_gcolor color) {
    // A glyph that reaches into the bitmap lies within 255 pixels of it, so
    // its pixels' coordinates are ints again.
    if (x >= bmp->width || y >= bmp->height || x + width <= 0 || y + height <= 0) return;
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    size_t index = 0;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col, ++index) {
            if (bitDepth == 1) {
                if (index / 8 >= capacity) return;
                if ((image[index / 8] >> (7 - index % 8)) & 1u) tovarine_set_pixel(bmp, left + col, top + row, color);
            } else {
                if (index >= capacity) return;
                unsigned v = image[index];
                if (v != 0xFFu) tovarine_set_pixel(bmp, left + col, top + row, rgb_of(color) | (255u - v));
            }
        }
    }
}

size_t plain_capacity(const tovarine_font* font) { return static_cast<size_t>(font->charByteLen); }

int rise(const tovarine_font_char* glyph) { return glyph->height - glyph->decent; }

void draw_plain_char(tovarine_bitmap* bmp, const tovarine_font* font, char chr, int64_t x, int64_t y,
                     tovarine_gcolor color) {
    const unsigned char* image = tovarine_font_char_lookup(font, chr);
    if (!image) return;
    draw_glyph(bmp, image, plain_capacity(font), font->bitDepth, font->charWidth, font->charHeight, x, y, color);
}

void draw_plain_string(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int64_t x, int64_t y,
                       tovarine_gcolor color) {
    for (; *string; ++string, x += font->charWidth) draw_plain_char(bmp, font, *string, x, y, color);
}

void draw_enhanced_glyph(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const tovarine_font_char* glyph,
                         int64_t x, int64_t y, tovarine_gcolor color) {
    size_t capacity = glyph->rasterLen < sizeof glyph->raster ? glyph->rasterLen : sizeof glyph->raster;
    draw_glyph(bmp, glyph->raster, capacity, font->bitDepth, glyph->width, glyph->height, x, y, color);
}

struct Extent {
    unsigned width = 0;
    int ceiling = 0;  // the largest rise above the baseline
    int descent = 0;  // the largest drop below it
};

Extent measure(const tovarine_enhanced_font* font, const UChar32* string) {
    Extent e;
    for (; *string; ++string) {
        const tovarine_font_char* glyph = enhanced_get_font_character(font, *string);
        if (!glyph) continue;
        e.width += glyph->width + 1u;
        if (rise(glyph) > e.ceiling) e.ceiling = rise(glyph);
        if (glyph->decent > e.descent) e.descent = glyph->decent;
    }
    return e;
}

void draw_enhanced_string(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string, int64_t x,
                          int64_t y, tovarine_gcolor color) {
    // Every glyph sits on one baseline, `ceiling` rows below y.
    const int ceiling = measure(font, string).ceiling;
    for (; *string; ++string) {
        const tovarine_font_char* glyph = enhanced_get_font_character(font, *string);
        if (!glyph) continue;
        draw_enhanced_glyph(bmp, font, glyph, x, y + ceiling - rise(glyph), color);
        x += glyph->width + 1;
    }
}

// The start of a text of `size` pixels aligned in [lo, hi] (already ordered).
// Any value besides the three of the enumeration aligns at the beginning.
int64_t align(tovarine_string_alignment alignment, int64_t lo, int64_t hi, int64_t size) {
    switch (alignment) {
        case TOVARINE_ALIGN_MIDDLE: return lo + (hi - lo) / 2 - size / 2;
        case TOVARINE_ALIGN_END: return hi - size;
        default: return lo;  // TOVARINE_ALIGN_BEGIN and unknown values
    }
}

}  // namespace

extern "C" {

const unsigned char* tovarine_font_char_lookup(const tovarine_font* font, char c) {
    // The index bytes are unsigned and the character signed, so 0x80-0xFF never match.
    const int wanted = static_cast<signed char>(c);
    for (int i = 0; i < font->glyphCount; ++i)
        if (font->indexes[i] == wanted) return font->glyphs + static_cast<size_t>(i) * font->charByteLen;
    return nullptr;
}

void tovarine_draw_char(tovarine_bitmap* bmp, const tovarine_font* font, char chr, int x, int y,
                        tovarine_gcolor color) {
    draw_plain_char(bmp, font, chr, x, y, color);
}

void tovarine_draw_string(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int x, int y,
                          tovarine_gcolor color) {
    draw_plain_string(bmp, font, string, x, y, color);
}

void tovarine_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int x0, int y0,
                                  int x1, int y1, tovarine_string_alignment hAlign, tovarine_string_alignment vAlign,
                                  tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    const int64_t width = static_cast<int64_t>(std::strlen(string)) * font->charWidth;
    draw_plain_string(bmp, font, string, align(hAlign, x0, x1, width), align(vAlign, y0, y1, font->charHeight), color);
}

const tovarine_font_char* enhanced_get_font_character(const tovarine_enhanced_font* font, UChar32 character) {
    const tovarine_font_char* replacement = nullptr;
    for (int i = 0; i < font->glyphCount; ++i) {
        if (font->indexes[i] == character) return &font->glyphs[i];
        if (font->indexes[i] == 0) replacement = &font->glyphs[i];
    }
    return replacement;
}

int u_strlen32(const UChar32* string) {
    int n = 0;
    while (string[n]) ++n;
    return n;
}

unsigned enhanced_get_string_width(const tovarine_enhanced_font* font, const UChar32* string) {
    return measure(font, string).width;
}

unsigned enhanced_get_string_height(const tovarine_enhanced_font* font, const UChar32* string) {
    Extent e = measure(font, string);
    return static_cast<unsigned>(e.ceiling + e.descent);
}

void enhanced_draw_char(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, UChar32 chr, int x, int y,
                        tovarine_gcolor color) {
    const tovarine_font_char* glyph = enhanced_get_font_character(font, chr);
    if (glyph) draw_enhanced_glyph(bmp, font, glyph, x, y, color);
}

void enhanced_draw_string(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string, int x, int y,
                          tovarine_gcolor color) {
    draw_enhanced_string(bmp, font, string, x, y, color);
}

void enhanced_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string,
                                  int x0, int y0, int x1, int y1, tovarine_string_alignment hAlign,
                                  tovarine_string_alignment vAlign, tovarine_gcolor color) {
    order(x0, x1);
    order(y0, y1);
    Extent e = measure(font, string);
    const int64_t width = e.width, height = e.ceiling + e.descent;
    draw_enhanced_string(bmp, font, string, align(hAlign, x0, x1, width), align(vAlign, y0, y1, height), color);
}

}  // extern "C"
