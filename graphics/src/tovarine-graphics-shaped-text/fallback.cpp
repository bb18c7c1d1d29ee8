// Which installed font draws a character the chosen font lacks: as browsers
// do, first a fallback already in use, then fontconfig's best font for the
// family that has the character. Answers are cached in the font, so a text
// costs a fontconfig query only for its first character of a new script.
#include <fontconfig/fontconfig.h>

#include <string>

#include "fontconfig_lock.h"
#include "shaped_font.h"

namespace tovarine_shaped {

namespace {

// Marks, joiners and variation selectors belong with the character before
// them; characters of no particular script (spaces, digits, punctuation)
// stay in the font of the run around them when it has them.
bool follows_previous(UChar32 c) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    switch (hb_unicode_general_category(unicode, static_cast<hb_codepoint_t>(c))) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
        default: break;
    }
    const hb_script_t script = hb_unicode_script(unicode, static_cast<hb_codepoint_t>(c));
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED;
}

// fontconfig's best scalable, non-colour font for the family that has `c`:
// its file and face index, or false when no installed font has it.
bool query_fallback(const std::string& family, UChar32 c, std::string* file, int* index) {
    std::lock_guard<std::mutex> hold(fontconfig_lock());
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    bool found = false;
    if (pattern && wanted) {
        FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcPatternAddBool(pattern, FC_COLOR, FcFalse);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        FcBool color = FcFalse;
        if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, static_cast<FcChar32>(c)) &&
            !(FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color) &&
            FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) {
            *file = reinterpret_cast<const char*>(name);
            if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
            found = true;
        }
        if (match) FcPatternDestroy(match);
    }
    if (wanted) FcCharSetDestroy(wanted);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

// Invisible controls (joiners, direction marks, variation selectors), which
// the shaper handles whether or not a font has them.
bool is_default_ignorable(UChar32 c) {
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D)) return true;
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(c)) ==
           HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

int find_or_open(tovarine_shaped_font* font, const std::string& file, int index) {
    for (size_t i = 0; i < font->faces.size(); ++i)
        if (font->faces[i]->file == file && font->faces[i]->index == index) return static_cast<int>(i);
    tovarine_shaped_status status = TOVARINE_SHAPED_OK;
    return add_face(font, file.c_str(), index, &status);
}

}  // namespace

int face_for(tovarine_shaped_font* font, UChar32 c, int previous, bool* missing) {
    *missing = false;
    if (previous >= 0 && follows_previous(c) && font->faces[previous]->has(c)) return previous;
    if (font->faces[0]->has(c)) return 0;
    if (is_default_ignorable(c)) return previous >= 0 ? previous : 0;
    auto known = font->fallback_of.find(c);
    if (known != font->fallback_of.end()) {
        if (known->second >= 0) return known->second;
        *missing = true;
        return previous >= 0 ? previous : 0;
    }
    int chosen = -1;
    for (size_t i = 1; i < font->faces.size() && chosen < 0; ++i)
        if (font->faces[i]->has(c)) chosen = static_cast<int>(i);
    std::string file;
    int index = 0;
    if (chosen < 0 && query_fallback(font->family, c, &file, &index)) {
        const int opened = find_or_open(font, file, index);
        if (opened >= 0 && font->faces[opened]->has(c)) chosen = opened;
    }
    font->fallback_of.emplace(c, chosen);
    if (chosen >= 0) return chosen;
    *missing = true;
    return previous >= 0 ? previous : 0;
}

}  // namespace tovarine_shaped
