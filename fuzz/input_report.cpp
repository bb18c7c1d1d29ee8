// Fuzz target: the input report parser with its button state machine.
//
// Input: byte 0 the region count (0-16), bytes 1-16 the region types, then
// reports as [length][bytes...]. Each report is parsed from a heap block of
// exactly its length against one device record, so the button state carries
// from report to report as it does on the reader thread.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tovarine/input.h"

namespace {

constexpr size_t table_size = 16;
constexpr uint32_t region_types[] = {TOVARINE_REGION_CONTAINER, TOVARINE_REGION_BUTTON, TOVARINE_REGION_LINE,
                                     TOVARINE_REGION_NULL};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + table_size) return 0;
    tovarine_device device;
    std::memset(&device, 0, sizeof device);
    tovarine_device_region_info regions[table_size];
    std::memset(regions, 0, sizeof regions);
    for (size_t i = 0; i < table_size; ++i) {
        regions[i].region_number = static_cast<uint8_t>(i + 1);
        regions[i].type = region_types[data[1 + i] % 4];
    }
    device.display_info.region_count = data[0] % (table_size + 1);
    device.regions = data[0] & 0x80 ? nullptr : regions;

    size_t position = 1 + table_size;
    while (position < size) {
        size_t length = data[position++];
        if (length > size - position) length = size - position;
        std::vector<uint8_t> report(data + position, data + position + length);
        position += length;

        uint8_t was_down = device.button_down;
        uint8_t was_region = device.button_region;
        tovarine_input_report* parsed =
            tovarine_parse_input_report(&device, report.empty() ? nullptr : report.data(), (uint32_t)report.size());
        if (!parsed) {
            check(device.button_down == was_down && device.button_region == was_region);
            continue;
        }
        if (parsed->report_id >= TOVARINE_INPUT_BUTTON_DOWN && parsed->report_id <= TOVARINE_INPUT_BUTTON_PRESS) {
            tovarine_device_region_info* region = parsed->button.region;
            check(region == nullptr || (device.regions && region >= device.regions &&
                                        region < device.regions + device.display_info.region_count));
        }
        if (device.button_down) {
            check(device.button_region >= 1 && device.button_region <= device.display_info.region_count);
        }
        tovarine_free_input_report(parsed);
    }
    return 0;
}
