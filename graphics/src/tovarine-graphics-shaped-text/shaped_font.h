// The inside of a tovarine_shaped_font, shared by the files of the shaped
// text renderer.
//
// Who owns what: the font owns its FreeType instance; every face (the
// primary at index 0, then the fallbacks in the order they were first
// needed) belongs to that instance and is released with it; each face's
// HarfBuzz fonts hold a reference to their FT_Face and are destroyed before
// it. Nothing here is shared between fonts, so two fonts never meet on two
// threads.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unicode/umachine.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tovarine/shaped_text.h"

namespace tovarine_shaped {

// How glyphs are hinted and rendered: for a one-bit display, or anti-aliased.
enum class render_mode { mono = 0, grey = 1 };

inline render_mode mode_for_depth(int bits_per_pixel) {
    return bits_per_pixel <= 1 ? render_mode::mono : render_mode::grey;
}

// How glyph images are loaded: hinted for the mode. The layout itself uses
// unhinted advances (shaper_load_flags), the same at every depth: hinting
// each advance to whole pixels would make a line a few pixels wider or
// narrower than the font's own design, and its width depend on the display.
inline FT_Int32 load_flags(render_mode mode) {
    return mode == render_mode::mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
}
constexpr FT_Int32 shaper_load_flags = FT_LOAD_NO_HINTING;

// A glyph as FreeType rendered it, kept for the next line that needs it:
// its coverage, 0 to 255 (0 or 255 in mono mode), row by row, and where it
// sits from the pen's position on the baseline.
struct glyph_image {
    int left = 0;
    int top = 0;
    unsigned width = 0;
    unsigned rows = 0;
    std::vector<unsigned char> coverage;
};

struct face_entry {
    FT_Face face = nullptr;
    std::string file;
    int index = 0;
    hb_font_t* shaper = nullptr;  // HarfBuzz's view of the face, made on first use
    int ascent = 0;               // pixels above the baseline (the face's line metrics)
    int descent = 0;              // pixels below it

    // Rendered glyphs by glyph index, one map per render mode; emptied when
    // it grows past kCachedGlyphs, so a font's memory stays bounded.
    static constexpr size_t kCachedGlyphs = 2048;
    std::unordered_map<unsigned, glyph_image> images[2];

    ~face_entry();
    hb_font_t* shaper_for();
    bool has(UChar32 c) const { return FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0; }
};

}  // namespace tovarine_shaped

struct tovarine_shaped_font {
    FT_Library library = nullptr;
    int size = 0;
    // The family that fallback queries start from: the requested one, or the
    // file's own family name.
    std::string family;
    std::vector<std::unique_ptr<tovarine_shaped::face_entry>> faces;
    // Code point -> face index of the fallback that has it, -1 for none.
    std::unordered_map<UChar32, int> fallback_of;

    ~tovarine_shaped_font();
};

namespace tovarine_shaped {

// Opens face `index` of `file` in the font's FreeType instance at its size and
// appends it; the new face's index, or -1 (status filled) on failure.
int add_face(tovarine_shaped_font* font, const char* file, int index, tovarine_shaped_status* status);

// The face to draw `c` with: the previous character's face for marks,
// joiners and characters common to all scripts when it has them (so that a
// cluster and a run stay in one font), the primary when it has the
// character, an already opened fallback, or a new one from fontconfig. The
// primary when no installed font has it (`*missing` set).
int face_for(tovarine_shaped_font* font, UChar32 c, int previous, bool* missing);

// One glyph placed on the line: positions in 26.6 pixels from the line's
// left edge and baseline (y up).
struct placed_glyph {
    int face;
    unsigned glyph;
    hb_position_t x;
    hb_position_t y;
};

struct line_layout {
    std::vector<placed_glyph> glyphs;  // in visual order
    hb_position_t advance = 0;         // 26.6
    int ascent = 0;
    int descent = 0;
    int missing = 0;
};

// Lays the UTF-8 text out on one line.
tovarine_shaped_status lay_out(tovarine_shaped_font* font, const char* text, size_t length, line_layout* line);

}  // namespace tovarine_shaped
