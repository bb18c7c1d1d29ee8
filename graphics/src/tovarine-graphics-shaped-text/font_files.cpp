// Opening and closing shaped fonts: FreeType faces, their HarfBuzz fonts,
// and fontconfig's answer to "which file is the family X".
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>

#include "fontconfig_lock.h"
#include "shaped_font.h"

namespace tovarine_shaped {

namespace {

void set_status(tovarine_shaped_status* status, tovarine_shaped_status value) {
    if (status) *status = value;
}

// Line metrics in whole pixels: FreeType gives them in 26.6, already scaled.
int ceil_pixels(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

// Names that fontconfig maps to a configured default rather than carries as
// a family of some font.
bool is_generic_family(const char* family) {
    static const char* const generic[] = {"sans-serif", "serif", "monospace", "sans", "mono"};
    for (const char* name : generic)
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family), reinterpret_cast<const FcChar8*>(name)) == 0)
            return true;
    return false;
}

// Family names as fontconfig compares them: blanks and ASCII case do not count.
bool same_family(const char* a, const char* b) {
    auto skip = [](const char*& p) {
        while (*p == ' ') ++p;
    };
    for (skip(a), skip(b); *a && *b; ++a, ++b, skip(a), skip(b)) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

bool carries_family(FcPattern* match, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (same_family(reinterpret_cast<const char*>(name), family)) return true;
    return false;
}

tovarine_shaped_font* new_font(int pixels_per_em, tovarine_shaped_status* status) {
    if (pixels_per_em < TOVARINE_SHAPED_SIZE_MIN || pixels_per_em > TOVARINE_SHAPED_SIZE_MAX) {
        set_status(status, TOVARINE_SHAPED_BAD_SIZE);
        return nullptr;
    }
    auto* font = new (std::nothrow) tovarine_shaped_font;
    if (!font || FT_Init_FreeType(&font->library) != 0) {
        delete font;
        set_status(status, TOVARINE_SHAPED_NO_MEMORY);
        return nullptr;
    }
    font->size = pixels_per_em;
    return font;
}

}  // namespace

face_entry::~face_entry() {
    hb_font_destroy(shaper);
    // The face goes with the font's FreeType instance (FT_Done_FreeType).
}

hb_font_t* face_entry::shaper_for() {
    if (!shaper) {
        shaper = hb_ft_font_create_referenced(face);
        hb_ft_font_set_load_flags(shaper, shaper_load_flags);
    }
    return shaper;
}

int add_face(tovarine_shaped_font* font, const char* file, int index, tovarine_shaped_status* status) {
    auto entry = std::unique_ptr<face_entry>(new (std::nothrow) face_entry);
    if (!entry) {
        set_status(status, TOVARINE_SHAPED_NO_MEMORY);
        return -1;
    }
    // FreeType says only "cannot open resource" for a missing file; ask the
    // system first, so that the caller can tell a wrong path from a file that
    // is no font.
    FILE* probe = std::fopen(file, "rb");
    if (!probe) {
        set_status(status, TOVARINE_SHAPED_UNREADABLE_FILE);
        return -1;
    }
    std::fclose(probe);
    if (FT_New_Face(font->library, file, index, &entry->face) != 0) {
        set_status(status, TOVARINE_SHAPED_NOT_A_FONT);
        return -1;
    }
    // Bitmap-only faces (colour emoji among them) have fixed sizes only.
    if (!FT_IS_SCALABLE(entry->face) || FT_Set_Pixel_Sizes(entry->face, 0, static_cast<FT_UInt>(font->size)) != 0) {
        FT_Done_Face(entry->face);
        set_status(status, TOVARINE_SHAPED_NOT_A_FONT);
        return -1;
    }
    entry->file = file;
    entry->index = index;
    entry->ascent = ceil_pixels(entry->face->size->metrics.ascender);
    entry->descent = ceil_pixels(-entry->face->size->metrics.descender);
    font->faces.push_back(std::move(entry));
    set_status(status, TOVARINE_SHAPED_OK);
    return static_cast<int>(font->faces.size()) - 1;
}

}  // namespace tovarine_shaped

tovarine_shaped_font::~tovarine_shaped_font() {
    faces.clear();  // HarfBuzz fonts first: they hold their faces
    if (library) FT_Done_FreeType(library);
}

using namespace tovarine_shaped;

extern "C" tovarine_shaped_font* tovarine_shaped_font_open_file(const char* path, int pixels_per_em,
                                                                tovarine_shaped_status* status) {
    if (!path) {
        set_status(status, TOVARINE_SHAPED_BAD_ARGUMENT);
        return nullptr;
    }
    tovarine_shaped_font* font = new_font(pixels_per_em, status);
    if (!font) return nullptr;
    if (add_face(font, path, 0, status) < 0) {
        const int saved = errno;
        delete font;
        errno = saved;
        return nullptr;
    }
    const char* family = font->faces[0]->face->family_name;
    font->family = family ? family : "sans-serif";
    return font;
}

extern "C" tovarine_shaped_font* tovarine_shaped_font_open_family(const char* family, int pixels_per_em,
                                                                  tovarine_shaped_status* status) {
    if (!family) {
        set_status(status, TOVARINE_SHAPED_BAD_ARGUMENT);
        return nullptr;
    }
    tovarine_shaped_font* font = new_font(pixels_per_em, status);
    if (!font) return nullptr;
    std::string file;
    int index = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(fontconfig_lock());
        FcPattern* pattern = FcPatternCreate();
        if (pattern) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            FcChar8* name = nullptr;
            if (match && (is_generic_family(family) || carries_family(match, family)) &&
                FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) {
                file = reinterpret_cast<const char*>(name);
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                found = true;
            }
            if (match) FcPatternDestroy(match);
            FcPatternDestroy(pattern);
        }
    }
    if (!found || add_face(font, file.c_str(), index, status) < 0) {
        if (!found) set_status(status, TOVARINE_SHAPED_FAMILY_NOT_INSTALLED);
        delete font;
        return nullptr;
    }
    font->family = family;
    return font;
}

extern "C" void tovarine_shaped_font_close(tovarine_shaped_font* font) { delete font; }
