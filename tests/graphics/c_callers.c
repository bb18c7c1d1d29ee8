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
