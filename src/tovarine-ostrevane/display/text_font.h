// The device's host text font (tovarine_device_set_text_font) as the text
// output uses it.
#pragma once

#include <mutex>

#include "tovarine/core.h"
#include "tovarine/shaped_text.h"

namespace tovarine {

// Guards every record's `text_font`: it is held while a font is measured or
// rendered and while one is swapped, so that a font is released only when
// no call uses it. Measuring runs on the JavaScript thread while a promise
// call draws on the pad's worker; the lock is never held across a transfer.
std::mutex& text_font_lock();

// Runs use(font) under the lock and returns true, or returns false when the
// device has no text font set.
template <typename Use>
bool with_text_font(tovarine_device* device, Use use) {
    std::lock_guard<std::mutex> hold(text_font_lock());
    if (!device->text_font) return false;
    use(device->text_font);
    return true;
}

inline bool has_text_font(tovarine_device* device) {
    std::lock_guard<std::mutex> hold(text_font_lock());
    return device->text_font != nullptr;
}

// The depth shaped text is rendered for on the device's display: one bit,
// or the display's grey levels when it has more.
inline int shaped_text_depth(const tovarine_device* device) {
    return device->display_info.color_depth > 1 ? device->display_info.color_depth : 1;
}

}  // namespace tovarine
