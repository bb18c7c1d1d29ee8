// Any bytes as the text of the shaped-text renderer: laid out, measured and
// drawn at one bit and at grey depth into a display-sized bitmap, with a
// family whose fallbacks the text's characters may call on. Nothing may
// crash, read out of bounds or leave ink outside the bitmap; the measured box
// is the one drawing reports.
#include "tovarine/shaped_text.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

tovarine_shaped_font* Font() {
    static tovarine_shaped_font* font = tovarine_shaped_font_open_family("Noto Sans", 16, nullptr);
    return font;
}

}  // namespace

// fontconfig keeps the caches it loads (a font's first fallback loads some)
// for the life of the process, in memory LeakSanitizer cannot see reached.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tovarine_shaped_font* font = Font();
    if (!font) std::abort();  // the fuzzer needs the Noto fonts of the set-up
    const char* text = reinterpret_cast<const char*>(data);
    tovarine_shaped_extent measured{};
    if (tovarine_shaped_text_measure(font, text, size, &measured) != TOVARINE_SHAPED_OK) std::abort();
    std::vector<unsigned char> buffer(TOVARINE_BMP_HEADER_SIZE + 240 * 3 * 64);
    tovarine_bitmap bitmap;
    tovarine_bitmap_init(&bitmap, buffer.data(), 240, 64);
    for (int depth : {1, 4}) {
        tovarine_shaped_extent drawn{};
        const int x = size ? static_cast<int>(data[0]) - 128 : 0;
        if (tovarine_shaped_text_draw(font, &bitmap, text, size, x, 0, depth, 0x000000FFu, &drawn) !=
            TOVARINE_SHAPED_OK)
            std::abort();
        if (drawn.width != measured.width || drawn.height != measured.height || drawn.missing != measured.missing)
            std::abort();
    }
    return 0;
}
