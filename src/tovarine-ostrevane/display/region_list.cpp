// Region-list calls: read the current or default table, write, update and
// delete one region, commit, and keep the device's region cache.
//
// Ownership: device->regions belongs to the device record. The reader thread
// reads it (button lookups) while holding the device's reader_lock, and the
// button events it dispatches point into it, so every write into the table
// and every replacement of it takes that lock too (or, inside the reader's
// own input callbacks, finds it held already). Transfers happen outside the
// lock: the reader is never held up by a slow pad.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/device_internal.h"
#include "display/region_list_wire.h"
#include "tovarine-debug/log.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"

namespace {

using namespace tovarine::regions;

constexpr uint32_t region_polls = 100;

bool region_number_valid(const tovarine_device* device, uint8_t number) {
    return number != 0 && number <= device->display_info.region_count;
}

// Reads report `id` (0x6E or 0x6F) into a new array; null with the reason in
// the last error. Never null on success, even for a pad without regions.
tovarine_device_region_info* read_region_list(tovarine_device* device, uint8_t id) {
    uint32_t count = device->display_info.region_count;
    uint32_t caption_length = device->display_info.max_caption_length;
    std::vector<uint8_t> report(list_report_size(count, caption_length), 0);
    report[0] = id;
    auto* regions =
        static_cast<tovarine_device_region_info*>(std::calloc(count ? count : 1, sizeof(tovarine_device_region_info)));
    if (!regions) return nullptr;
    if (!wait_for_interlock(device, region_polls, TOVARINE_INTERLOCK_REGIONS) ||
        !tovarine_hid_get_feature_report(device, report.data(), static_cast<uint32_t>(report.size()))) {
        std::free(regions);
        return nullptr;
    }
    parse_list(report.data(), report.size(), regions, count, caption_length);
    return regions;
}

}  // namespace

extern "C" tovarine_device_region_info* tovarine_get_regions(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(read_region_list(device, TOVARINE_REPORT_REGIONS));
}

extern "C" tovarine_device_region_info* tovarine_get_default_regions(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_device_region_info* regions = read_region_list(device, TOVARINE_REPORT_DEFAULT_REGIONS);
    if (!regions) TOVARINE_LOG(TOVARINE_LEVEL_WARNING, "Unable to get report: %s", tovarine_get_last_error());
    TOVARINE_RETURN(regions);
}

extern "C" void tovarine_parse_regions(const uint8_t* buffer, tovarine_device_region_info* regions, uint32_t count,
                                       uint32_t caption_length) {
    TOVARINE_ENTER();
    if (buffer && regions) parse_list(buffer, list_report_size(count, caption_length), regions, count, caption_length);
    TOVARINE_RETURN();
}

extern "C" void tovarine_free_regions(tovarine_device_region_info* regions) {
    TOVARINE_ENTER();
    std::free(regions);
    TOVARINE_RETURN();
}

extern "C" void tovarine_replace_region_cache(tovarine_device* device, tovarine_device_region_info* regions) {
    TOVARINE_ENTER();
    // Inside an input callback the running dispatch may point into the old
    // table; the new one was handed over, so it is freed.
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) {
        std::free(regions);
        TOVARINE_RETURN();
    }
    tovarine_device_region_info* old;
    {
        tovarine::reader_exclusion exclusion(device);
        old = device->regions;
        device->regions = regions;
    }
    std::free(old);
    TOVARINE_RETURN();
}

extern "C" int tovarine_set_region(tovarine_device* device, const tovarine_device_region_info* region) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_ON_ANOTHER_DEVICE(device)) TOVARINE_RETURN(0);
    uint32_t count = device->display_info.region_count;
    if (!region_number_valid(device, region->region_number)) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Region number was out of bounds, min: 1, max: %u, specified: %u\n", count,
                         static_cast<unsigned>(region->region_number));
        TOVARINE_RETURN(0);
    }
    uint32_t caption_length = device->display_info.max_caption_length;
    std::vector<uint8_t> report(caption_length + set_region_fixed_size, 0);
    report[0] = TOVARINE_REPORT_SET_REGION;
    encode_block(*region, caption_length, report.data() + 1);
    if (!wait_for_interlock(device, region_polls, TOVARINE_INTERLOCK_REGIONS)) TOVARINE_RETURN(0);
    if (!tovarine_hid_set_feature_report(device, report.data(), static_cast<uint32_t>(report.size())))
        TOVARINE_RETURN(0);
    {
        tovarine::reader_exclusion exclusion(device);
        // The caller may hand in the cache entry itself (clearing the screen does).
        if (device->regions && &device->regions[region->region_number - 1] != region)
            device->regions[region->region_number - 1] = *region;
    }
    TOVARINE_RETURN(1);
}

extern "C" int tovarine_update_region(tovarine_device* device, const tovarine_hid_feature_region_update* update) {
    TOVARINE_ENTER();
    if (!region_number_valid(device, update->region_number)) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Region number out of bounds.");
        TOVARINE_RETURN(0);
    }
    uint8_t report[update_region_size] = {};
    encode_update(*update, report);
    TOVARINE_RETURN(tovarine_hid_set_feature_report(device, report, sizeof report) == 1 ? 1 : 0);
}

extern "C" int tovarine_delete_region(tovarine_device* device, uint8_t region_number) {
    TOVARINE_ENTER();
    if (!region_number_valid(device, region_number)) {
        TOVARINE_FAIL_AS(tovarine_code_unless_closed(device, TOVARINE_ERROR_INVALID_ARGUMENT),
                         "Region number out of bounds.");
        TOVARINE_RETURN(0);
    }
    if (!wait_for_interlock(device, region_polls, TOVARINE_INTERLOCK_REGIONS)) TOVARINE_RETURN(0);
    uint8_t report[2] = {TOVARINE_REPORT_DELETE_REGION, region_number};
    TOVARINE_RETURN(tovarine_hid_set_feature_report(device, report, sizeof report) == 1 ? 1 : 0);
}

extern "C" int tovarine_set_region_commit(tovarine_device* device, int32_t value) {
    TOVARINE_ENTER();
    uint8_t report[2] = {TOVARINE_REPORT_REGION_COMMIT, static_cast<uint8_t>(value)};
    TOVARINE_RETURN(tovarine_hid_set_feature_report(device, report, sizeof report) == 1 ? 1 : 0);
}
