// Measuring and drawing a laid-out line: each glyph rendered by FreeType in
// the mode of the display's depth and set into the bitmap through
// tovarine_set_pixel, which clips and blends.
#include <new>

#include "shaped_font.h"

namespace tovarine_shaped {

namespace {

// 26.6 to whole pixels, halves up.
int round_pixels(hb_position_t value) { return static_cast<int>((value + 32) >> 6); }

void fill_extent(const line_layout& line, tovarine_shaped_extent* extent) {
    if (!extent) return;
    extent->width = round_pixels(line.advance);
    if (extent->width < 0) extent->width = 0;
    extent->ascent = line.ascent;
    extent->descent = line.descent;
    extent->height = line.ascent + line.descent;
    extent->missing = line.missing;
}

tovarine_shaped_status lay_out_checked(tovarine_shaped_font* font, const char* text, size_t length, line_layout* line) {
    if (!font || !text) return TOVARINE_SHAPED_BAD_ARGUMENT;
    try {
        return lay_out(font, text, length, line);
    } catch (const std::bad_alloc&) {
        return TOVARINE_SHAPED_NO_MEMORY;
    }
}

// The glyph's coverage at (column, row) of FreeType's bitmap, 0 to 255.
unsigned coverage(const FT_Bitmap& bitmap, unsigned column, unsigned row) {
    const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pitch < 0) line = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (line[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return line[column];
    return 0;
}

// The rendered glyph, from the face's cache or from FreeType; null when
// FreeType cannot render it.
const glyph_image* rendered(face_entry& entry, unsigned glyph, render_mode mode) {
    auto& images = entry.images[static_cast<int>(mode)];
    auto found = images.find(glyph);
    if (found != images.end()) return &found->second;
    FT_Face face = entry.face;
    const FT_Render_Mode render = mode == render_mode::mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    if (FT_Load_Glyph(face, glyph, load_flags(mode)) != 0) return nullptr;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, render) != 0) return nullptr;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph_image image;
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    image.width = bitmap.width;
    image.rows = bitmap.rows;
    image.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column)
            image.coverage[static_cast<size_t>(row) * bitmap.width + column] =
                static_cast<unsigned char>(coverage(bitmap, column, row));
    if (images.size() >= face_entry::kCachedGlyphs) images.clear();
    return &images.emplace(glyph, std::move(image)).first->second;
}

void draw_glyph(tovarine_bitmap* bmp, const glyph_image& image, int left, int top, render_mode mode,
                tovarine_gcolor color) {
    const unsigned alpha = color & 0xFFu;
    for (unsigned row = 0; row < image.rows; ++row) {
        for (unsigned column = 0; column < image.width; ++column) {
            const unsigned ink = image.coverage[static_cast<size_t>(row) * image.width + column];
            if (ink == 0) continue;
            // A one-bit display shows ink or none: full colour either way.
            const unsigned a = mode == render_mode::mono ? alpha : (ink * alpha + 127) / 255;
            if (a == 0) continue;
            tovarine_set_pixel(bmp, left + static_cast<int>(column), top + static_cast<int>(row),
                               (color & 0xFFFFFF00u) | a);
        }
    }
}

}  // namespace

}  // namespace tovarine_shaped

using namespace tovarine_shaped;

extern "C" tovarine_shaped_status tovarine_shaped_text_measure(tovarine_shaped_font* font, const char* text,
                                                               size_t length, tovarine_shaped_extent* extent) {
    if (!extent) return TOVARINE_SHAPED_BAD_ARGUMENT;
    line_layout line;
    const tovarine_shaped_status status = lay_out_checked(font, text, length, &line);
    if (status == TOVARINE_SHAPED_OK) fill_extent(line, extent);
    return status;
}

extern "C" tovarine_shaped_status tovarine_shaped_text_draw(tovarine_shaped_font* font, tovarine_bitmap* bmp,
                                                            const char* text, size_t length, int x, int y,
                                                            int bits_per_pixel, tovarine_gcolor color,
                                                            tovarine_shaped_extent* extent) {
    if (!bmp) return TOVARINE_SHAPED_BAD_ARGUMENT;
    line_layout line;
    const tovarine_shaped_status status = lay_out_checked(font, text, length, &line);
    if (status != TOVARINE_SHAPED_OK) return status;
    fill_extent(line, extent);
    const render_mode mode = mode_for_depth(bits_per_pixel);
    const int baseline = y + line.ascent;
    try {
        for (const placed_glyph& glyph : line.glyphs) {
            const glyph_image* image = rendered(*font->faces[static_cast<size_t>(glyph.face)], glyph.glyph, mode);
            if (!image) continue;
            draw_glyph(bmp, *image, x + round_pixels(glyph.x) + image->left,
                       baseline - round_pixels(glyph.y) - image->top, mode, color);
        }
    } catch (const std::bad_alloc&) {
        return TOVARINE_SHAPED_NO_MEMORY;
    }
    return TOVARINE_SHAPED_OK;
}
