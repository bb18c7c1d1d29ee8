// Clearing the display and reading its pixels back.
//
// Clearing on pads without screens borrows the last slot of the region table:
// it shows a full-display container there and hides it again. That entry of
// the device's region cache is rewritten, and the reader thread reads the
// cache for button lookups while close frees it, so the cache is looked at
// and rewritten only under the device's reader exclusion; the transfers run
// outside it.

#include <pthread.h>

#include <cstring>

#include "core/device_internal.h"
#include "protocol/byte_order.h"
#include "tovarine-debug/log.h"
#include "tovarine/display.h"
#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace {

constexpr uint32_t pixel_request_size = 5;
constexpr uint32_t pixels_report_size = 1031;
constexpr int pixels_x = 1, pixels_y = 3, pixels_count = 5, pixels_values = 7;

// Rewrites the last entry of the region cache and copies it out to send.
// Returns why the cache cannot be used (the record may have been closed on
// another thread in the meantime), or null.
template <class Change>
const char* change_last_region(tovarine_device* device, tovarine_device_region_info* copy, Change change) {
    tovarine::reader_exclusion exclusion(device);
    if (!device->regions) return "Device regions is null, unable to clear screen.";
    if (device->display_info.report_id == 0) return "Device display info is unset, unable to clear screen.";
    // A table of no regions has no slot to borrow.
    if (device->display_info.region_count == 0) return "Device has no regions, unable to clear screen.";
    tovarine_device_region_info& last = device->regions[device->display_info.region_count - 1];
    change(last, device->display_info);
    *copy = last;
    return nullptr;
}

}  // namespace

extern "C" int tovarine_clear_screen(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Parameter passed into tovarine_clear_screen was null.");
        TOVARINE_RETURN(0);
    }
    if (TOVARINE_REFUSED_ON_ANOTHER_DEVICE(device)) TOVARINE_RETURN(0);
    const int32_t active = tovarine_get_active_screen(device);
    if (active >= 0 && tovarine_set_active_screen(device, static_cast<uint8_t>(active)) == 1) TOVARINE_RETURN(1);
    tovarine_device_region_info shown;
    const char* unusable = change_last_region(
        device, &shown, [](tovarine_device_region_info& r, const tovarine_hid_feature_display_info& info) {
            r.type = TOVARINE_REGION_CONTAINER;
            r.x1 = 0;
            r.x2 = static_cast<uint16_t>(info.width - 1);
            r.y1 = 0;
            r.y2 = static_cast<uint16_t>(info.height - 1);
            r.has_frame = 0;
            r.in_use = 1;
            r.decode = 1;
            r.visible = 1;
            r.accept_touch = 0;
        });
    if (unusable) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_FAILED), "%s", unusable);
        TOVARINE_RETURN(0);
    }
    const int shown_sent = tovarine_set_region(device, &shown);
    tovarine_device_region_info hidden;
    unusable = change_last_region(
        device, &hidden,
        [](tovarine_device_region_info& r, const tovarine_hid_feature_display_info&) { r.visible = 0; });
    if (unusable) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_FAILED), "%s", unusable);
        TOVARINE_RETURN(0);
    }
    const int hidden_sent = tovarine_set_region(device, &hidden);
    // The display was cleared only if both writes went through; a failed
    // one has left its reason in the last error.
    TOVARINE_RETURN(shown_sent == 1 && hidden_sent == 1 ? 1 : 0);
}

extern "C" int tovarine_get_pixels(tovarine_device* device, tovarine_hid_feature_pixels* pixels) {
    TOVARINE_ENTER();
    if (!device || !pixels) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Parameter passed into tovarine_get_pixels was null.");
        TOVARINE_RETURN(0);
    }
    // The request carries only the low bytes of the position.
    uint8_t request[pixel_request_size] = {TOVARINE_REPORT_PIXEL_REQUEST, static_cast<uint8_t>(pixels->x), 0,
                                           static_cast<uint8_t>(pixels->y), 0};
    if (tovarine_hid_set_feature_report(device, request, sizeof request) != 1) {
        TOVARINE_LOG(TOVARINE_LEVEL_WARNING, "Unable to get report: %s", tovarine_get_last_error());
        TOVARINE_RETURN(0);
    }
    uint8_t report[pixels_report_size] = {TOVARINE_REPORT_PIXELS};
    if (tovarine_hid_get_feature_report(device, report, sizeof report) != 1) {
        TOVARINE_LOG(TOVARINE_LEVEL_WARNING, "Unable to get report: %s", tovarine_get_last_error());
        TOVARINE_RETURN(0);
    }
    pixels->report_id = report[0];
    pixels->x = read_le16(report, pixels_x);
    pixels->y = read_le16(report, pixels_y);
    // A pad may claim more values than the report carries; the record says
    // how many of its own values are valid.
    const uint16_t claimed = read_le16(report, pixels_count);
    const unsigned valid = claimed < TOVARINE_PIXELS_MAX ? claimed : TOVARINE_PIXELS_MAX;
    pixels->count = static_cast<uint16_t>(valid);
    std::memset(pixels->pixels, 0, sizeof pixels->pixels);
    std::memcpy(pixels->pixels, report + pixels_values, valid * sizeof pixels->pixels[0]);
    TOVARINE_RETURN(1);
}
