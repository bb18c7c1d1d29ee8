/*
 * Text and bitmap output to the pad's display.
 *
 * Text in any encoding ICU knows is turned into code points, rendered with the
 * device's font into a bitmap exactly as large as the text, checked against
 * the display size and sent in display chunks (report 0x67) of at most 2039
 * data bytes. Also: the primary region (0x65), text measurement, clearing the
 * display and reading pixels back (0x68 / 0x69).
 *
 * Every call needs an open device whose display information was read at open;
 * all run on the caller's thread and take no lock except where clearing
 * rewrites the region cache.
 */
#ifndef TOVARINE_DISPLAY_H
#define TOVARINE_DISPLAY_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core.h"
#include "tovarine/fonts.h"
#include "tovarine/graphics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Report IDs of display output. */
#define TOVARINE_REPORT_DISPLAY_CONTENT 0x65u
#define TOVARINE_REPORT_DISPLAY_CHUNK 0x67u
#define TOVARINE_REPORT_PIXEL_REQUEST 0x68u
#define TOVARINE_REPORT_PIXELS 0x69u

/* Data bytes of one display chunk. */
#define TOVARINE_DISPLAY_CHUNK_GRAPHIC_SIZE 2039
/* Pixel values of one read-back report. */
#define TOVARINE_PIXELS_MAX 256

/* Report 0x65: which region is the primary region. */
typedef struct tovarine_hid_feature_display_content {
    uint8_t report_id; /* ignored on sending */
    uint8_t primary_region;
} tovarine_hid_feature_display_content;

/*
 * Report 0x67: one rectangle of pixels. Its 16-bit fields go out most
 * significant byte first. The graphic holds the pixels column by column
 * (leftmost column first, each from top to bottom) with no padding between
 * columns: at 1 bit per pixel most significant bit first, 1 = dark; at 4 or
 * 8 bits per pixel one 4-bit grey level per pixel (0 black, 15 white), the
 * first pixel in the low nibble; at any other depth red, green, blue bytes.
 */
typedef struct tovarine_hid_feature_display_chunk {
    uint8_t report_id; /* ignored on sending */
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint8_t bits_per_pixel;
    uint8_t graphic[TOVARINE_DISPLAY_CHUNK_GRAPHIC_SIZE];
} tovarine_hid_feature_display_chunk;

/*
 * Reports 0x68 / 0x69: pixels read back from (x, y). The first `count`
 * values are valid and the rest are 0; each holds the pad's four bytes in
 * wire order. `count` is the pad's count, but at most TOVARINE_PIXELS_MAX,
 * the values the record holds, even when the pad claims more.
 */
typedef struct tovarine_hid_feature_pixels {
    uint8_t report_id;
    uint16_t x;
    uint16_t y;
    uint16_t count;
    uint32_t pixels[TOVARINE_PIXELS_MAX];
} tovarine_hid_feature_pixels;

/* Alignment of drawn text (not the values of tovarine_string_alignment). */
#define TOVARINE_TEXT_ALIGN_LEFT 0   /* x is the text's left edge */
#define TOVARINE_TEXT_ALIGN_RIGHT 1  /* x is its right edge */
#define TOVARINE_TEXT_ALIGN_CENTER 2 /* x is its centre; other values act as left */

/*
 * New 0-terminated array of the text's code points (free with free()), their
 * number in *count; null when the encoding is unknown, the text is empty or
 * cannot be converted. The text ends at its first 0 character. The encoding
 * name goes to ICU only.
 */
TOVARINE_API UChar32* parse_string_encoding(const char* text, unsigned length, const char* encoding, size_t* count);

/* Text in UTF-8 up to its first 0 byte. */
TOVARINE_API int tovarine_device_draw_text(tovarine_device* device, const char* text, int x, int y, int alignment,
                                           bool invert);
TOVARINE_API int tovarine_device_draw_text_encoded(tovarine_device* device, const char* text, unsigned length, int x,
                                                   int y, int alignment, bool invert, const char* encoding);

/*
 * Sends the bitmap to the display at (x, y) in chunks; chunks already sent
 * stay on the display when a later one fails.
 */
TOVARINE_API int tovarine_transfer_bitmap_to_device(tovarine_device* device, tovarine_bitmap* bitmap, int x, int y,
                                                    int bits_per_pixel);
TOVARINE_API int tovarine_set_display_chunk(tovarine_device* device, tovarine_hid_feature_display_chunk chunk);
TOVARINE_API int tovarine_set_display_content(tovarine_device* device, tovarine_hid_feature_display_content content);

/* Pixels the text takes with the device's font; 0 when it cannot be converted. */
TOVARINE_API unsigned tovarine_measure_text_width(tovarine_device* device, const char* text);
TOVARINE_API unsigned tovarine_measure_text_height(tovarine_device* device, const char* text);
TOVARINE_API unsigned tovarine_measure_text_width_encoding(tovarine_device* device, const char* text, unsigned length,
                                                           const char* encoding);
TOVARINE_API unsigned tovarine_measure_text_height_encoding(tovarine_device* device, const char* text, unsigned length,
                                                            const char* encoding);

/*
 * A font of the host for the device's text output: a font file, or an
 * installed family as fontconfig names it (or "sans-serif", "serif",
 * "monospace"), at `size` pixels per em, from TOVARINE_SHAPED_SIZE_MIN to
 * TOVARINE_SHAPED_SIZE_MAX (shaped_text.h). Exactly one of `file` and
 * `family` is given.
 */
typedef struct tovarine_text_font_choice {
    const char* file;
    const char* family;
    int size;
} tovarine_text_font_choice;

/*
 * Selects the font that tovarine_device_draw_text(_encoded) and the
 * measuring calls use, or with a null choice the built-in font again. While
 * a font is set, text is shaped, put in visual order and rendered through
 * the host's font stack (characters the font lacks come from other installed
 * fonts): the width is the shaped advance, the height the font's line
 * height (ink a glyph sets beyond that box, a rare overhang, is cut), and
 * at a display depth above 1 the glyphs are anti-aliased into the pad's
 * grey levels; placement, alignment, invert and the chunked
 * transfer are those of the built-in font. Sends nothing to the pad and
 * works on a closed device too; the font stays with the record until it is
 * replaced or the record is freed. On failure (a file that cannot be read
 * or is no font, a family that is not installed, a size out of range) the
 * device keeps the font it had. Safe against measuring and drawing on other
 * threads: a font in use is released only once that call is done with it.
 */
TOVARINE_API int tovarine_device_set_text_font(tovarine_device* device, const tovarine_text_font_choice* choice);

/*
 * Re-activates the active screen; on pads without screens shows and hides a
 * full-display container in the last region slot (rewriting that entry of
 * the region cache).
 */
TOVARINE_API int tovarine_clear_screen(tovarine_device* device);
/* Reads pixels from the record's x and y; fills the record. */
TOVARINE_API int tovarine_get_pixels(tovarine_device* device, tovarine_hid_feature_pixels* pixels);

#ifdef __cplusplus
}
#endif

#endif
