/*
 * Tovarine shaped text: any script drawn through the host's own font stack,
 * beside the bitmap fonts of fonts.h.
 *
 * A text is laid out on one line the way a browser lays out one line of a
 * paragraph: the Unicode bidirectional algorithm (ICU's ubidi) puts its
 * right-to-left runs in visual order, every run of one script, direction and
 * font is shaped by HarfBuzz (Arabic joining, Indic conjuncts, Thai and
 * Vietnamese marks), and a character the font lacks is drawn from another
 * installed font that has it, found through fontconfig, run by run. Glyphs
 * are rasterised by FreeType at the size the font was opened with.
 *
 * Depth: drawing takes the bits per pixel of the display the text is meant
 * for. At 1 the glyphs are hinted and rendered for a one-bit display (each
 * pixel full ink or none, as the pad's threshold would make them anyway); at
 * any larger depth they are anti-aliased and blended over the bitmap, so the
 * pad's grey levels show the coverage. The layout uses the font's unhinted
 * advances, each glyph placed at the nearest whole pixel, so a text's width
 * is the same at every depth.
 *
 * Ownership: a font is made by one of the open calls and owned by the caller,
 * who releases it with tovarine_shaped_font_close; it keeps its own FreeType
 * instance, the font files it opened (the fallbacks among them) and their
 * shaping data until then. The text and the bitmap stay the caller's; no
 * call keeps a pointer to them. Unlike the rest of the graphics library the
 * calls here allocate memory, inside the font.
 *
 * Threads: the open calls may run on any threads at once (fontconfig is
 * asked under a lock of this library). One font is used by one thread at a
 * time: measuring and drawing add fallback fonts and shaping caches to it,
 * so calls on the same font must be serialised by the caller; different fonts
 * are independent.
 *
 * Text is UTF-8 of `length` bytes (it may contain no 0 byte before that);
 * bytes that are not UTF-8 are read as U+FFFD.
 */
#ifndef TOVARINE_SHAPED_TEXT_H
#define TOVARINE_SHAPED_TEXT_H

#include <stddef.h>

#include "tovarine/graphics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixels per em a font may be opened at. */
#define TOVARINE_SHAPED_SIZE_MIN 4
#define TOVARINE_SHAPED_SIZE_MAX 255

typedef enum tovarine_shaped_status {
    TOVARINE_SHAPED_OK = 0,
    TOVARINE_SHAPED_UNREADABLE_FILE = 1,      /* the file cannot be opened; errno tells why */
    TOVARINE_SHAPED_NOT_A_FONT = 2,           /* FreeType cannot read it as a scalable font */
    TOVARINE_SHAPED_FAMILY_NOT_INSTALLED = 3, /* no installed font has that family name */
    TOVARINE_SHAPED_BAD_SIZE = 4,             /* outside TOVARINE_SHAPED_SIZE_MIN to _MAX */
    TOVARINE_SHAPED_BAD_ARGUMENT = 5,         /* a null font, text, path or bitmap */
    TOVARINE_SHAPED_NO_MEMORY = 6
} tovarine_shaped_status;

typedef struct tovarine_shaped_font tovarine_shaped_font;

/*
 * Opens face 0 of a font file (TrueType, OpenType, a collection's first
 * face) at `pixels_per_em`. Null on failure, with the reason in *status
 * (which may be null); *status is TOVARINE_SHAPED_OK on success.
 */
TOVARINE_API tovarine_shaped_font* tovarine_shaped_font_open_file(const char* path, int pixels_per_em,
                                                                  tovarine_shaped_status* status);

/*
 * Opens the regular face of an installed family, as fontconfig names it
 * ("Noto Sans", "Noto Sans CJK JP"; compared without case and blanks), or of
 * the generic families "sans-serif", "serif" and "monospace". A name that no
 * installed font carries fails with TOVARINE_SHAPED_FAMILY_NOT_INSTALLED,
 * rather than silently giving fontconfig's best other match.
 */
TOVARINE_API tovarine_shaped_font* tovarine_shaped_font_open_family(const char* family, int pixels_per_em,
                                                                    tovarine_shaped_status* status);

/* Releases the font and every fallback it opened; null is ignored. */
TOVARINE_API void tovarine_shaped_font_close(tovarine_shaped_font* font);

/*
 * The box a text takes on one line. `ascent` is the baseline's distance from
 * the top, `descent` the rows below it; both are the largest among the fonts
 * the text is drawn from, so a line is as high as its tallest font's line
 * and does not change with the letters in it. `width` is the shaped advance
 * of the whole text, rounded to pixels. `missing` counts the characters that
 * no installed font has (drawn as their font's missing-glyph shape).
 */
typedef struct tovarine_shaped_extent {
    int width;
    int height; /* ascent + descent */
    int ascent;
    int descent;
    int missing;
} tovarine_shaped_extent;

TOVARINE_API tovarine_shaped_status tovarine_shaped_text_measure(tovarine_shaped_font* font, const char* text,
                                                                 size_t length, tovarine_shaped_extent* extent);

/*
 * Draws the text with the top-left corner of its box (the extent above) at
 * (x, y), in `color`, clipped to the bitmap; fills *extent when it is not
 * null. Pixels outside the glyphs' ink are left as they are.
 */
TOVARINE_API tovarine_shaped_status tovarine_shaped_text_draw(tovarine_shaped_font* font, tovarine_bitmap* bmp,
                                                              const char* text, size_t length, int x, int y,
                                                              int bits_per_pixel, tovarine_gcolor color,
                                                              tovarine_shaped_extent* extent);

#ifdef __cplusplus
}
#endif

#endif
