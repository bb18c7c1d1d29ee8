// The catalogue's list, and the reports whose bytes the library builds or
// parses by hand, listed by ID (those with a field table are listed beside
// it).
#include "protocol/report_catalog.h"

#include "tovarine/commands.h"
#include "tovarine/display.h"
#include "tovarine/regions.h"
#include "tovarine/reports.h"
#include "tovarine/screens.h"

namespace {

// Constant-initialised, so it is empty before the first entry's constructor runs.
const tovarine::protocol::catalog_registration* catalog_head = nullptr;

}  // namespace

namespace tovarine::protocol {

// The old head is saved in `next` before the body replaces it; the other way round the entry would
// point to itself and the walk would never end. The list links the objects themselves, so a
// registration must stay at its address for as long as the catalogue is used.
catalog_registration::catalog_registration(const catalog_entry& listed) : entry(listed), next(catalog_head) {
    catalog_head = this;
}

// Entries come out with the latest registered first, and the order between source files is not
// fixed, so sort the result if order matters. The pointers lead into the registrations, not to
// copies.
std::vector<const catalog_entry*> catalog_entries() {
    std::vector<const catalog_entry*> entries;
    for (const catalog_registration* at = catalog_head; at; at = at->next) entries.push_back(&at->entry);
    return entries;
}

}  // namespace tovarine::protocol

namespace {

// These entries give an ID, a name and a direction but no layout, so there are no fields to look
// up for them.
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_RUN_MODE, "run_mode", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_STARTUP_MODE, "startup_mode", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_CALIBRATE, "calibrate", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_SERIAL_NUMBER, "serial_number", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_GENII_COMMAND, "genII_command", get_set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DISPLAY_CONTENT, "display_content", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DISPLAY_CHUNK, "display_chunk", set);
// Pixels are asked for under one ID and fetched under another, hence a set entry here and a get
// entry next.
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_PIXEL_REQUEST, "pixel_request", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_PIXELS, "pixels", get);
// Regions are read through this ID but changed through the separate set, update and delete reports
// below.
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_REGIONS, "regions", get);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DEFAULT_REGIONS, "default_regions", get);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_SET_REGION, "set_region", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_UPDATE_REGION, "update_region", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DELETE_REGION, "delete_region", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_REGION_COMMIT, "region_commit", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_RESOURCE_INDEX, "resource_index", get_set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DELETE_RESOURCE, "delete_resource", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_REGION_INDEX, "region_index", get_set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DELETE_DEVICE_REGION, "delete_device_region", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_SCREEN_INDEX, "screen_index", get_set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_DELETE_SCREEN, "delete_screen", set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_ACTIVE_SCREEN, "active_screen", get_set);
TOVARINE_CATALOG_BYTES(TOVARINE_REPORT_SCREEN_REGION_COMMIT, "screen_region_commit", set);

}  // namespace
