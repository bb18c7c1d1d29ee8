/*
 * Calls made the way a C program makes them: an alignment is any int there,
 * values outside the enumeration included.
 */
#include "tovarine/fonts.h"

void c_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_font* font, const char* string, int x0, int y0, int x1,
                           int y1, int hAlign, int vAlign, tovarine_gcolor color) {
    tovarine_draw_string_aligned(bmp, font, string, x0, y0, x1, y1, hAlign, vAlign, color);
}

void c_enhanced_draw_string_aligned(tovarine_bitmap* bmp, const tovarine_enhanced_font* font, const UChar32* string,
                                    int x0, int y0, int x1, int y1, int hAlign, int vAlign, tovarine_gcolor color) {
    enhanced_draw_string_aligned(bmp, font, string, x0, y0, x1, y1, hAlign, vAlign, color);
}

/* The shaped-text interface from C: a font opened, measured and closed. */
#include "tovarine/shaped_text.h"

int c_shaped_text_width(const char* family, int size, const char* text, size_t length) {
    tovarine_shaped_status status = TOVARINE_SHAPED_OK;
    tovarine_shaped_font* font = tovarine_shaped_font_open_family(family, size, &status);
    tovarine_shaped_extent extent = {0, 0, 0, 0, 0};
    if (!font) return -1;
    if (tovarine_shaped_text_measure(font, text, length, &extent) != TOVARINE_SHAPED_OK) extent.width = -1;
    tovarine_shaped_font_close(font);
    return extent.width;
}
