// Screens: the screen index, reading, writing, editing and deleting stored
// screens, the active screen, the commit of pending screen and region
// changes, and the host-side helper that adds a region to a screen record.
//
// A screen report carries 30 entries of each array while the record holds
// 100. A read never takes more than the report carries, and a write of a
// record with more entries than can travel is refused rather than cut, so
// that no entry is dropped without the caller knowing.

#include "tovarine/screens.h"

#include <algorithm>
#include <cstring>

#include "display/screens_wire.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"
#include "tovarine/protocol.h"

namespace {

using tovarine::protocol::report_field;
using tovarine::protocol::report_layout;
using namespace tovarine::screens;

constexpr uint32_t commit_polls_before = 2101;
constexpr uint32_t commit_polls_after = 2100;

namespace screen {
using record = tovarine_hid_feature_screen;
constexpr report_field fields[] = {
    TOVARINE_FIELD(number, 1, 1, nullptr),
    TOVARINE_FIELD(reset_timeout_on_activity, 2, 1, nullptr).packed(4, 1).flag(),
    TOVARINE_FIELD(reserved1, 3, 1, nullptr),
    TOVARINE_FIELD(reserved2, 4, 1, nullptr),
    TOVARINE_FIELD(reserved3, 5, 1, nullptr),
    TOVARINE_FIELD(reserved4, 6, 1, nullptr),
    TOVARINE_FIELD(reserved5, 7, 1, nullptr),
    TOVARINE_FIELD(reserved6, 8, 1, nullptr),
    TOVARINE_FIELD(reserved7, 9, 1, nullptr),
    TOVARINE_FIELD(reserved8, 10, 1, nullptr),
    TOVARINE_FIELD(reserved9, 11, 1, nullptr),
    TOVARINE_FIELD(reserved10, 12, 1, nullptr),
    TOVARINE_FIELD(reserved11, 13, 1, nullptr),
    TOVARINE_FIELD(reserved12, 14, 1, nullptr),
    TOVARINE_FIELD(reserved13, 15, 1, nullptr),
    TOVARINE_FIELD(reserved14, 16, 1, nullptr),
    TOVARINE_FIELD(timeout, 17, 1, nullptr),
    TOVARINE_FIELD(timeout_screen_next, 18, 1, nullptr),
    TOVARINE_FIELD(count, 19, 1, nullptr),
    // All 30 entries travel; a read keeps only the first `count` of them.
    TOVARINE_FIELD(regions, 20, TOVARINE_SCREEN_REPORT_ENTRIES, nullptr).bytes(),
    TOVARINE_FIELD(screens_next, 50, TOVARINE_SCREEN_REPORT_ENTRIES, nullptr).bytes(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_SCREEN_LENGTH);
constexpr report_layout layout = TOVARINE_LAYOUT(TOVARINE_REPORT_SCREEN, TOVARINE_SCREEN_LENGTH, nullptr, 0, fields);
}  // namespace screen
TOVARINE_CATALOG(screen::layout, "screen", get_set);

namespace edit_screen {
using record = tovarine_hid_feature_edit_screen;
constexpr report_field fields[] = {
    TOVARINE_FIELD(reserved1, 1, 1, nullptr),
    TOVARINE_FIELD(reserved2, 2, 1, nullptr),
    TOVARINE_FIELD(reserved3, 3, 1, nullptr),
    TOVARINE_FIELD(reserved4, 4, 1, nullptr),
    TOVARINE_FIELD(reserved5, 5, 1, nullptr),
    TOVARINE_FIELD(reserved6, 6, 1, nullptr),
    TOVARINE_FIELD(add, 7, 1, nullptr).packed(0, 1).flag(),
    TOVARINE_FIELD(remove, 7, 1, nullptr).packed(1, 1).flag(),
    TOVARINE_FIELD(timeout, 7, 1, nullptr).packed(2, 1).flag(),
    TOVARINE_FIELD(screen, 8, 1, nullptr),
    TOVARINE_FIELD(region, 9, 1, nullptr),
    TOVARINE_FIELD(next_screen, 10, 1, nullptr),
    TOVARINE_FIELD(timeout_value, 11, 1, nullptr),
    TOVARINE_FIELD(timeout_screen_next, 12, 1, nullptr),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_EDIT_SCREEN_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_EDIT_SCREEN, TOVARINE_EDIT_SCREEN_LENGTH, nullptr, 0, fields);
}  // namespace edit_screen
TOVARINE_CATALOG(edit_screen::layout, "edit_screen", set);

void read_screen(tovarine_device* device, tovarine_hid_feature_screen* record) {
    std::memset(record, 0, sizeof *record);
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_SCREENS)) return;
    if (!tovarine::protocol::fetch_report(device, screen::layout, record, sizeof *record)) return;
    // A pad that claims more entries than its report carries gets the 30 it sent.
    record->count = std::min<uint8_t>(record->count, TOVARINE_SCREEN_REPORT_ENTRIES);
    std::memset(record->regions + record->count, 0, TOVARINE_SCREEN_ENTRIES_MAX - record->count);
    std::memset(record->screens_next + record->count, 0, TOVARINE_SCREEN_ENTRIES_MAX - record->count);
}

}  // namespace

extern "C" {

int32_t tovarine_get_screen_idx(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(read_byte_report(device, TOVARINE_REPORT_SCREEN_INDEX, no_interlock));
}

int tovarine_set_screen_idx(tovarine_device* device, uint8_t index) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte_report(device, TOVARINE_REPORT_SCREEN_INDEX, index, no_interlock));
}

void tovarine_get_screen_ref(tovarine_device* device, tovarine_hid_feature_screen* screen) {
    TOVARINE_ENTER();
    if (screen) read_screen(device, screen);
    TOVARINE_RETURN();
}

tovarine_hid_feature_screen tovarine_get_screen(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_hid_feature_screen screen;
    read_screen(device, &screen);
    TOVARINE_RETURN(screen);
}

int tovarine_set_screen(tovarine_device* device, const tovarine_hid_feature_screen* screen) {
    TOVARINE_ENTER();
    if (screen->count > TOVARINE_SCREEN_REPORT_ENTRIES) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Screen has %u entries, a screen report carries at most %u",
                         static_cast<unsigned>(screen->count), TOVARINE_SCREEN_REPORT_ENTRIES);
        TOVARINE_RETURN(0);
    }
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_SCREENS)) TOVARINE_RETURN(0);
    TOVARINE_RETURN(tovarine::protocol::send_report(device, screen::layout, screen) == 1 ? 1 : 0);
}

int tovarine_delete_screen(tovarine_device* device, uint8_t screen_number) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte_report(device, TOVARINE_REPORT_DELETE_SCREEN, screen_number, TOVARINE_INTERLOCK_SCREENS));
}

int tovarine_set_edit_screen(tovarine_device* device, const tovarine_hid_feature_edit_screen* edit) {
    TOVARINE_ENTER();
    if (!wait_for_interlock(device, interlock_polls, TOVARINE_INTERLOCK_SCREENS)) TOVARINE_RETURN(0);
    TOVARINE_RETURN(tovarine::protocol::send_report(device, edit_screen::layout, edit) == 1 ? 1 : 0);
}

int32_t tovarine_get_active_screen(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(read_byte_report(device, TOVARINE_REPORT_ACTIVE_SCREEN, TOVARINE_INTERLOCK_SCREENS));
}

int tovarine_set_active_screen(tovarine_device* device, uint8_t screen_number) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(send_byte_report(device, TOVARINE_REPORT_ACTIVE_SCREEN, screen_number, TOVARINE_INTERLOCK_SCREENS));
}

int tovarine_set_screen_region_commit(tovarine_device* device, int32_t action) {
    TOVARINE_ENTER();
    if (!wait_for_interlock(device, commit_polls_before, TOVARINE_INTERLOCK_RESOURCES)) TOVARINE_RETURN(0);
    uint8_t report[2] = {TOVARINE_REPORT_SCREEN_REGION_COMMIT, static_cast<uint8_t>(action)};
    if (tovarine_hid_set_feature_report(device, report, sizeof report) != 1) TOVARINE_RETURN(0);
    // The pad stores what it keeps before it answers again; a commit whose
    // end is not seen is reported as failed although the pad has it.
    TOVARINE_RETURN(wait_for_interlock(device, commit_polls_after, TOVARINE_INTERLOCK_RESOURCES));
}

// A helper on a host record only: no I/O and, alone in the library, no log lines.
int tovarine_add_region_to_screen(tovarine_hid_feature_screen* screen, int region, int next_screen) {
    if (!screen) return 0;
    const uint8_t r = static_cast<uint8_t>(region), next = static_cast<uint8_t>(next_screen);
    // A count beyond the arrays (a record filled by hand) is read as full.
    const unsigned used = std::min<unsigned>(screen->count, TOVARINE_SCREEN_ENTRIES_MAX);
    for (unsigned i = 0; i < used; ++i) {
        if (screen->regions[i] == r) {
            screen->screens_next[i] = next;
            return 1;
        }
    }
    if (screen->count >= TOVARINE_SCREEN_ENTRIES_MAX) return 0;
    screen->regions[screen->count] = r;
    screen->screens_next[screen->count] = next;
    ++screen->count;
    return 1;
}

}  // extern "C"
