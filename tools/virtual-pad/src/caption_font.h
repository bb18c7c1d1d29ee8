// The bitmap font the firmware draws button captions with (caption_font.cpp).
#ifndef VIRTUAL_PAD_CAPTION_FONT_H
#define VIRTUAL_PAD_CAPTION_FONT_H

#include <cstdint>

namespace virtual_pad {

// A glyph is 5 pixels wide; letters take rows 0-6 of its 8, tails row 7.
// Characters follow each other 6 pixels apart.
constexpr int kGlyphWidth = 5, kGlyphRows = 8, kGlyphLetterRows = 7, kGlyphAdvance = 6;

// Whether the glyph of byte `code` has ink at (column, row).
bool glyph_ink(uint8_t code, int column, int row);

}  // namespace virtual_pad

#endif
