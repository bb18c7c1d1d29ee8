// Fuzz target: sequences of public device calls on one record, through a
// driver whose every answer comes from the input: opens that fail or
// succeed with any display information, region table and UUID, region
// writes and the clear's fallback, pixel read-back, text drawing, the table
// write and its mode changes, input reports fed to the dispatch with an
// input callback registered, closes at any point.
//
// Input: one byte picks each call (and the bytes it needs follow it); the
// driver then takes from the rest, in order, what each transfer needs:
//   get of any report but 0x0D: [kind] then, unless the kind fails, up to
//     length - 1 answer bytes (byte 0 stays the requested ID; a short kind
//     answers [count] bytes and leaves the rest zero);
//   set: [kind], failing when odd; open: [kind], failing when a multiple of 8.
// Status (0x0D) always fails and the interlock is skipped (legacy firmware),
// so no call sleeps. An exhausted input fails every transfer.
//
// Oracles beyond ASan, UBSan and LSan: a closed record holds no region
// table, UUID or callback list and is not in the open-device registry; an
// open one holds a UUID and a callback list and is registered once; the pixel count never
// passes the record's 256 values, which are zero past it; every button
// event names an entry of the record's own table.

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/support/open_registry.h"
#include "tovarine/ostrevane.h"

namespace {

struct input_bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;

    bool empty() const { return size == 0; }
    uint8_t take() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    size_t take_into(uint8_t* out, size_t wanted) {
        const size_t taken = wanted < size ? wanted : size;
        if (taken == 0) return 0;  // `data` may be null by then, which memcpy may not be given
        std::memcpy(out, data, taken);
        data += taken;
        size -= taken;
        return taken;
    }
} input;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

int answer_get(tovarine_device*, uint8_t* buffer, uint32_t length) {
    if (length < 1 || buffer[0] == 0x0D || input.empty()) return 0;
    const uint8_t kind = input.take();
    if (kind % 4 == 0) {
        tovarine_report_error_internal("fuzzed failure of report %u", buffer[0]);
        return 0;
    }
    size_t wanted = length - 1;
    if (kind % 4 == 1) {
        const size_t count = input.take();
        if (count < wanted) wanted = count;
    }
    const size_t taken = input.take_into(buffer + 1, wanted);
    std::memset(buffer + 1 + taken, 0, length - 1 - taken);
    return 1;
}

int answer_set(tovarine_device*, uint8_t* buffer, uint32_t) {
    if (input.empty() || input.take() % 2) {
        tovarine_report_error_internal("fuzzed failure of report %u", buffer[0]);
        return 0;
    }
    return 1;
}

int open_fake(tovarine_device* device) {
    if (input.take() % 8 == 0) {
        tovarine_report_error_internal("fuzzed open failure");
        return 0;
    }
    device->fd = 3;
    return 1;
}

int close_fake(tovarine_device* device) {
    device->fd = -1;
    return 1;
}

int no_read(tovarine_device*) { return 0; }

tovarine_device_driver make_driver() {
    tovarine_device_driver driver;
    std::memset(&driver, 0, sizeof driver);
    driver.open_device = open_fake;
    driver.close_device = close_fake;
    driver.device_read = no_read;
    driver.hid_get_feature_report = answer_get;
    driver.hid_set_feature_report = answer_set;
    driver.get_driver_input_report = tovarine_get_driver_input_report;
    return driver;
}

void check_button_region(tovarine_device* device, tovarine_input_report* report, uint8_t type, uint8_t*, uint32_t) {
    if (type < TOVARINE_INPUT_BUTTON_DOWN || type > TOVARINE_INPUT_BUTTON_PRESS) return;
    const tovarine_device_region_info* region = report->button.region;
    check(!region || (device->regions && region >= device->regions &&
                      region < device->regions + device->display_info.region_count));
}

void check_state(tovarine_device* device) {
    if (tovarine_device_is_open(device)) {
        // A failed re-read of the region list may leave an open record without a table.
        check(device->uuid && device->input_callbacks && device->display_info.report_id != 0);
        check(test_support::open_registry_entries(device) == 1);
    } else {
        check(!device->regions && !device->uuid && !device->input_callbacks);
        check(test_support::open_registry_entries(device) == 0);
    }
}

uint16_t take16() {
    const uint16_t low = input.take();
    return static_cast<uint16_t>(low | input.take() << 8);
}

tovarine_device_region_info region_from_input() {
    tovarine_device_region_info region;
    std::memset(&region, 0, sizeof region);
    region.region_number = input.take();
    region.type = input.take() % 5;
    const uint8_t flags = input.take();
    region.accept_touch = flags & 1;
    region.decode = flags >> 1 & 1;
    region.visible = flags >> 2 & 1;
    region.in_use = flags >> 3 & 1;
    region.x1 = take16();
    region.x2 = take16();
    region.y1 = input.take();
    region.y2 = input.take();
    input.take_into(reinterpret_cast<uint8_t*>(region.button.caption), input.take() % sizeof region.button.caption);
    region.button.caption[sizeof region.button.caption - 1] = '\0';
    return region;
}

void read_pixels(tovarine_device* device) {
    tovarine_hid_feature_pixels pixels;
    std::memset(&pixels, 0, sizeof pixels);
    pixels.x = input.take();
    pixels.y = input.take();
    if (tovarine_get_pixels(device, &pixels) != 1) return;
    check(pixels.count <= TOVARINE_PIXELS_MAX);
    for (unsigned i = pixels.count; i < TOVARINE_PIXELS_MAX; ++i) check(pixels.pixels[i] == 0);
}

void draw_text(tovarine_device* device) {
    char text[9] = {};
    input.take_into(reinterpret_cast<uint8_t*>(text), input.take() % sizeof text);
    const int x = static_cast<int8_t>(input.take()) * 4, y = static_cast<int8_t>(input.take());
    tovarine_device_draw_text(device, text, x, y, input.take() % 4, input.take() & 1);
}

void feed_input_report(tovarine_device* device) {
    std::vector<uint8_t> report(input.take() % 64);
    report.resize(input.take_into(report.data(), report.size()));
    if (!report.empty()) tovarine_get_driver_input_report(device, report.data(), static_cast<uint32_t>(report.size()));
}

void write_error_correction(tovarine_device* device) {
    tovarine_hid_feature_error_correction_table table;
    std::memset(&table, 0, sizeof table);
    input.take_into(table.data, input.take());
    tovarine_set_error_correction(device, table);
}

void write_region_contents(tovarine_device* device) {
    tovarine_hid_feature_region region;
    std::memset(&region, 0, sizeof region);
    input.take_into(reinterpret_cast<uint8_t*>(&region), input.take() % (sizeof region + 1));
    region.button.caption[sizeof region.button.caption - 1] = '\0';
    tovarine_set_region_contents(device, &region);
}

void one_call(tovarine_device* device, uint8_t call) {
    const bool open = tovarine_device_is_open(device);
    switch (call % 14) {
        case 0: tovarine_open_device(device); break;
        case 1: tovarine_close_device(device); break;
        case 2: {
            const tovarine_device_region_info region = region_from_input();
            tovarine_set_region(device, &region);
            break;
        }
        case 3: tovarine_clear_screen(device); break;
        case 4: read_pixels(device); break;
        // The documented use: rebuilding the table of an open record.
        case 5:
            if (open) tovarine_replace_region_cache(device, tovarine_get_regions(device));
            break;
        case 6: draw_text(device); break;
        case 7: feed_input_report(device); break;
        case 8: tovarine_register_input_callback(device, check_button_region); break;
        case 9: tovarine_unregister_input_callback(device, check_button_region); break;
        case 10: write_error_correction(device); break;
        case 11: tovarine_free_device_uuid(tovarine_get_device_uuid(device)); break;
        case 12: write_region_contents(device); break;
        case 13: tovarine_free_device_regions(tovarine_get_device_regions(device)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tovarine_device_driver driver = make_driver();
    tovarine_set_legacy_firmware(0, true);

    tovarine_device device;
    std::memset(&device, 0, sizeof device);
    device.fd = -1;
    device.wake_fd = -1;
    pthread_mutex_init(&device.reader_lock, nullptr);
    pthread_mutex_init(&device.descriptor_lock, nullptr);
    pthread_mutex_init(&device.lifecycle_lock, nullptr);
    device.driver = &driver;
    input = {data, size};

    for (int calls = 0; calls < 64 && !input.empty(); ++calls) {
        one_call(&device, input.take());
        check_state(&device);
    }
    if (tovarine_device_is_open(&device)) tovarine_close_device(&device);
    check_state(&device);

    pthread_mutex_destroy(&device.lifecycle_lock);
    pthread_mutex_destroy(&device.descriptor_lock);
    pthread_mutex_destroy(&device.reader_lock);
    return 0;
}
