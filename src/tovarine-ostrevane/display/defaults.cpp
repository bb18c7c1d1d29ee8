// Restoring a pad's default regions.
//
// Pads of the per-region generation drop their pending region changes with
// the discarding screen/region commit, so the restore is that commit alone.
// Pads of the region-list generation have no such report: their current
// list is compared with the default list and every region that differs is
// written back, which also puts it into the region cache.
//
// Region 1 is compared and rewritten like the others: it is the pad's
// full-display container on the known models, and a restore that left it
// changed would report success for a pad that is not back at its defaults.

#include <cstring>
#include <memory>

#include "tovarine-debug/log.h"
#include "tovarine/commands.h"
#include "tovarine/protocol.h"
#include "tovarine/screens.h"

namespace {

constexpr uint32_t region_polls = 100;

struct regions_deleter {
    void operator()(tovarine_device_region_info* regions) const { tovarine_free_regions(regions); }
};
using region_list = std::unique_ptr<tovarine_device_region_info, regions_deleter>;

bool wait_regions(tovarine_device* device) {
    return wait_for_interlock(device, region_polls, TOVARINE_INTERLOCK_REGIONS) == 1;
}

// Per-region generation: 1 restored, 0 failed, -1 the pad refused the commit.
// A pad that is working is taken to command mode for the commit and back to
// pen mode afterwards; the mode changes' results do not decide anything.
int restore_by_commit(tovarine_device* device, const tovarine_hid_feature_device_status& status) {
    const bool working = status.is_idle == 0;
    if (working) tovarine_set_run_mode(device, TOVARINE_RUN_MODE_COMMAND);
    if (tovarine_set_screen_region_commit(device, TOVARINE_COMMIT_DISCARD) != 1) {
        if (working) tovarine_set_run_mode(device, TOVARINE_RUN_MODE_PEN);
        return -1;
    }
    if (!wait_regions(device)) return 0;
    if (working) tovarine_set_run_mode(device, TOVARINE_RUN_MODE_PEN);
    return 1;
}

// Region-list generation: rewrite each region whose current record differs
// from its default. The records are zero-filled before parsing, so whole
// records compare equal exactly when the regions are the same.
int restore_by_rewrite(tovarine_device* device) {
    const uint32_t count = device->display_info.region_count;
    if (!wait_regions(device)) return 0;
    region_list defaults(tovarine_get_default_regions(device));
    if (!defaults) return 0;
    if (!wait_regions(device)) return 0;
    region_list current(tovarine_get_regions(device));
    if (!current) return 0;
    for (uint32_t k = 0; k < count; ++k) {
        const tovarine_device_region_info& wanted = defaults.get()[k];
        if (std::memcmp(&wanted, &current.get()[k], sizeof wanted) == 0) continue;
        if (!wait_regions(device) || tovarine_set_region(device, &wanted) != 1) return 0;
    }
    return 1;
}

}  // namespace

extern "C" int tovarine_restore_default_regions(tovarine_device* device) {
    TOVARINE_ENTER();
    if (!device) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_restore_default_regions was null.");
        TOVARINE_RETURN(0);
    }
    tovarine_hid_feature_device_status status;
    std::memset(&status, 0, sizeof status);
    tovarine_get_device_status_ref(device, &status);
    // A pad whose status cannot be read is treated as one of the region-list generation.
    if (status.report_id != 0) {
        const int restored = restore_by_commit(device, status);
        if (restored >= 0) TOVARINE_RETURN(restored);
    }
    TOVARINE_RETURN(restore_by_rewrite(device));
}
