// One line of text, laid out: code points, their bidirectional levels
// (ICU's ubidi), runs of one level, script and font, each shaped by
// HarfBuzz, and the runs put in visual order.
#include <unicode/ubidi.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "shaped_font.h"

namespace tovarine_shaped {

namespace {

struct bidi_closer {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
struct buffer_closer {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// Invalid bytes become U+FFFD, one per maximal invalid sequence, as ICU reads them.
std::vector<UChar32> decode_utf8(const char* text, size_t length) {
    std::vector<UChar32> code_points;
    code_points.reserve(length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int32_t limit = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
    for (int32_t i = 0; i < limit;) {
        UChar32 c;
        U8_NEXT(bytes, i, limit, c);
        code_points.push_back(c < 0 ? 0xFFFD : c);
    }
    return code_points;
}

// The embedding level of every code point; the paragraph's direction comes
// from its first strong character, left to right when it has none.
bool bidi_levels(const std::vector<UChar32>& code_points, std::vector<UBiDiLevel>* levels) {
    std::vector<UChar> units;
    std::vector<int32_t> first_unit;
    units.reserve(code_points.size() * 2);
    for (UChar32 c : code_points) {
        first_unit.push_back(static_cast<int32_t>(units.size()));
        if (U_IS_BMP(c)) {
            units.push_back(static_cast<UChar>(c));
        } else {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
        }
    }
    levels->assign(code_points.size(), 0);
    if (units.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, bidi_closer> bidi(ubidi_open());
    if (!bidi) return false;
    ubidi_setPara(bidi.get(), units.data(), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
    const UBiDiLevel* unit_levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_FAILURE(status) || !unit_levels) return false;
    for (size_t i = 0; i < code_points.size(); ++i) (*levels)[i] = unit_levels[first_unit[i]];
    return true;
}

// Every code point's script, where characters common to all scripts and
// inherited marks take the script of the text around them.
std::vector<hb_script_t> scripts_of(const std::vector<UChar32>& code_points) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(code_points.size(), HB_SCRIPT_COMMON);
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < code_points.size(); ++i) {
        hb_script_t script = hb_unicode_script(unicode, static_cast<hb_codepoint_t>(code_points[i]));
        const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
        if (!neutral) last = script;
        scripts[i] = neutral ? last : script;
    }
    // Leading neutral characters take the first real script after them.
    hb_script_t next = HB_SCRIPT_COMMON;
    for (size_t i = code_points.size(); i-- > 0;) {
        if (scripts[i] == HB_SCRIPT_INVALID)
            scripts[i] = next;
        else
            next = scripts[i];
    }
    return scripts;
}

struct run {
    size_t start;
    size_t end;
    UBiDiLevel level;
    hb_script_t script;
    int face;
};

}  // namespace

tovarine_shaped_status lay_out(tovarine_shaped_font* font, const char* text, size_t length, line_layout* line) {
    const std::vector<UChar32> code_points = decode_utf8(text, length);
    std::vector<UBiDiLevel> levels;
    if (!bidi_levels(code_points, &levels)) return TOVARINE_SHAPED_NO_MEMORY;
    const std::vector<hb_script_t> scripts = scripts_of(code_points);

    std::vector<run> runs;
    int previous = -1;
    for (size_t i = 0; i < code_points.size(); ++i) {
        bool missing = false;
        const int face = face_for(font, code_points[i], previous, &missing);
        if (missing) ++line->missing;
        previous = face;
        if (runs.empty() || runs.back().level != levels[i] || runs.back().script != scripts[i] ||
            runs.back().face != face)
            runs.push_back({i, i + 1, levels[i], scripts[i], face});
        else
            runs.back().end = i + 1;
    }

    // Every face of the line counts for its height, the primary always.
    std::vector<bool> used(font->faces.size(), false);
    used[0] = true;
    for (const run& r : runs) used[r.face] = true;
    for (size_t f = 0; f < used.size(); ++f) {
        if (!used[f]) continue;
        line->ascent = std::max(line->ascent, font->faces[f]->ascent);
        line->descent = std::max(line->descent, font->faces[f]->descent);
    }

    std::vector<UBiDiLevel> run_levels;
    for (const run& r : runs) run_levels.push_back(r.level);
    std::vector<int32_t> visual(runs.size());
    if (!runs.empty()) ubidi_reorderVisual(run_levels.data(), static_cast<int32_t>(runs.size()), visual.data());

    std::unique_ptr<hb_buffer_t, buffer_closer> buffer(hb_buffer_create());
    if (!hb_buffer_allocation_successful(buffer.get())) return TOVARINE_SHAPED_NO_MEMORY;
    hb_position_t pen = 0;
    for (int32_t logical : visual) {
        const run& r = runs[static_cast<size_t>(logical)];
        hb_buffer_clear_contents(buffer.get());
        // The whole text goes in as context, so that joining and marks see
        // their neighbours across a run's edges.
        hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const uint32_t*>(code_points.data()),
                            static_cast<int>(code_points.size()), static_cast<unsigned>(r.start),
                            static_cast<int>(r.end - r.start));
        hb_buffer_set_direction(buffer.get(), (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer.get(), r.script);
        hb_buffer_set_language(buffer.get(), hb_language_get_default());
        hb_shape(font->faces[r.face]->shaper_for(), buffer.get(), nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), &count);
        for (unsigned g = 0; g < count; ++g) {
            line->glyphs.push_back({r.face, info[g].codepoint, pen + position[g].x_offset, position[g].y_offset});
            pen += position[g].x_advance;
        }
    }
    line->advance = pen;
    return TOVARINE_SHAPED_OK;
}

}  // namespace tovarine_shaped
