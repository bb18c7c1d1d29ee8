// Fuzz target: the readers of variable-sized pad answers (per-region reports
// of C + 34 bytes and the whole device-region table, screens with their entry
// count, pixel read-back with its value count, resource chunks with their
// chunk length) fed through a driver whose feature-report answers are the
// input bytes.
//
// Input: byte 0 the region count and byte 1 the caption length of the display
// information; the rest is cut, in order, into the answers the calls read
// (byte 0 of each answer stays the requested report ID, as the kernel keeps
// it). An exhausted input fails the read. The interlock is skipped (legacy
// firmware) so that no answer is spent on status polls.

#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tovarine/ostrevane.h"

namespace {

struct answers {
    const uint8_t* data = nullptr;
    size_t size = 0;
} input;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

int answer_get(tovarine_device*, uint8_t* buffer, uint32_t length) {
    if (input.size == 0 || length < 1) return 0;
    const size_t taken = input.size < length - 1 ? input.size : length - 1;
    std::memcpy(buffer + 1, input.data, taken);
    std::memset(buffer + 1 + taken, 0, length - 1 - taken);
    input.data += taken;
    input.size -= taken;
    return 1;
}

int accept_set(tovarine_device*, uint8_t*, uint32_t) { return 1; }

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void read_regions(tovarine_device* device) {
    tovarine_hid_feature_region region;
    tovarine_get_region_ref(device, &region);
    check(terminated(region.button.caption, TOVARINE_REGION_CAPTION_MAX + 1));
    // The count is the answer's; ASan sees any record read or written past it.
    tovarine_free_device_regions(tovarine_get_device_regions(device));
}

void read_screen(tovarine_device* device) {
    tovarine_hid_feature_screen screen;
    tovarine_get_screen_ref(device, &screen);
    check(screen.count <= TOVARINE_SCREEN_REPORT_ENTRIES);
    for (unsigned i = screen.count; i < TOVARINE_SCREEN_ENTRIES_MAX; ++i)
        check(screen.regions[i] == 0 && screen.screens_next[i] == 0);
    // A screen as the pad gave it can be edited and sent back.
    tovarine_add_region_to_screen(&screen, 3, 2);
    tovarine_set_screen(device, &screen);
}

void read_pixels(tovarine_device* device) {
    tovarine_hid_feature_pixels pixels;
    std::memset(&pixels, 0, sizeof pixels);
    if (tovarine_get_pixels(device, &pixels) != 1) return;
    for (unsigned i = pixels.count; i < TOVARINE_PIXELS_MAX; ++i) check(pixels.pixels[i] == 0);
}

void read_resource(tovarine_device* device) {
    tovarine_hid_feature_resource chunk;
    tovarine_get_resource_ref(device, &chunk);
    // Whatever its chunk length, the chunk goes back out as it came.
    tovarine_set_resource(device, &chunk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static tovarine_device_driver driver = [] {
        tovarine_device_driver d;
        std::memset(&d, 0, sizeof d);
        d.hid_get_feature_report = answer_get;
        d.hid_set_feature_report = accept_set;
        return d;
    }();
    tovarine_set_legacy_firmware(0, true);

    tovarine_device device;
    std::memset(&device, 0, sizeof device);
    pthread_mutex_init(&device.reader_lock, nullptr);
    device.driver = &driver;
    device.display_info.report_id = TOVARINE_REPORT_DISPLAY_INFO;
    device.display_info.region_count = data[0];
    device.display_info.max_caption_length = data[1];
    input = {data + 2, size - 2};

    read_regions(&device);
    read_screen(&device);
    read_pixels(&device);
    read_resource(&device);

    pthread_mutex_destroy(&device.reader_lock);
    return 0;
}
