// Choosing the device's host text font: opening it through the graphics
// library's shaped-text renderer and swapping it into the record.
//
// Lifetime: the record owns its font. A new font is opened before the lock
// is taken (fontconfig and FreeType may take milliseconds) and swapped in
// under it; the old one is released after the lock is given back, when no
// measuring or drawing call can still hold it, since they use it only under
// that lock.
#include "display/text_font.h"

#include <cerrno>
#include <cstring>

#include "core/device_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/display.h"

namespace tovarine {

std::mutex& text_font_lock() {
    static std::mutex lock;
    return lock;
}

namespace {

tovarine_shaped_font* swap_text_font(tovarine_device* device, tovarine_shaped_font* font) {
    std::lock_guard<std::mutex> hold(text_font_lock());
    tovarine_shaped_font* old = device->text_font;
    device->text_font = font;
    return old;
}

// Opens the chosen font, or writes why it cannot be opened and returns null.
tovarine_shaped_font* open_choice(const tovarine_text_font_choice& choice) {
    const bool has_file = choice.file != nullptr, has_family = choice.family != nullptr;
    if (has_file == has_family) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Give either a font file or a font family, not %s.",
                         has_file ? "both" : "neither");
        return nullptr;
    }
    if (choice.size < TOVARINE_SHAPED_SIZE_MIN || choice.size > TOVARINE_SHAPED_SIZE_MAX) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Font size %d is out of range: give %d to %d pixels per em.",
                         choice.size, TOVARINE_SHAPED_SIZE_MIN, TOVARINE_SHAPED_SIZE_MAX);
        return nullptr;
    }
    tovarine_shaped_status status = TOVARINE_SHAPED_OK;
    errno = 0;
    tovarine_shaped_font* font = has_file ? tovarine_shaped_font_open_file(choice.file, choice.size, &status)
                                          : tovarine_shaped_font_open_family(choice.family, choice.size, &status);
    const int reason = errno;
    if (font) return font;
    switch (status) {
        case TOVARINE_SHAPED_UNREADABLE_FILE:
            TOVARINE_FAIL_SYSTEM("open", reason, "Font file \"%s\" cannot be read: %s.", choice.file,
                                 std::strerror(reason));
            break;
        case TOVARINE_SHAPED_NOT_A_FONT:
            if (has_file)
                TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Font file \"%s\" is not a font.", choice.file);
            else
                TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Font family \"%s\" has no scalable font.",
                                 choice.family);
            break;
        case TOVARINE_SHAPED_FAMILY_NOT_INSTALLED:
            TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Font family \"%s\" is not installed.", choice.family);
            break;
        default: TOVARINE_FAIL("Out of memory for the font."); break;
    }
    return nullptr;
}

}  // namespace

void release_text_font(tovarine_device* device) {
    if (device) tovarine_shaped_font_close(swap_text_font(device, nullptr));
}

}  // namespace tovarine

extern "C" int tovarine_device_set_text_font(tovarine_device* device, const tovarine_text_font_choice* choice) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_device_set_text_font was null.");
        TOVARINE_RETURN(0);
    }
    tovarine_shaped_font* font = nullptr;
    if (choice) {
        font = tovarine::open_choice(*choice);
        if (!font) TOVARINE_RETURN(0);
    }
    tovarine_shaped_font_close(tovarine::swap_text_font(device, font));
    TOVARINE_RETURN(1);
}
