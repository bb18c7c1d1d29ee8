// Writing the error-correction table: the one parameter write that needs the
// pad quiet, in command mode, before it takes the table.
#include "protocol/commands_internal.h"
#include "protocol/error_correction.h"
#include "protocol/report_forms.h"
#include "tovarine/commands.h"
#include "tovarine/parameters.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace {

// Run modes around the write: the pad takes the table only in command mode
// and goes back to pen input afterwards, whether or not it took it.
constexpr uint32_t command_mode = 0;
constexpr uint32_t pen_mode = 2;
// Applying the previous table can keep the digitizer busy for seconds.
constexpr uint32_t write_polls = 2200;

}  // namespace

extern "C" int tovarine_set_error_correction(tovarine_device* device,
                                             tovarine_hid_feature_error_correction_table table) {
    TOVARINE_ENTER();
    uint8_t wire[TOVARINE_ERROR_CORRECTION_TABLE_LENGTH];
    tovarine::protocol::encode_report(tovarine::protocol::error_correction_table_layout, &table, wire);

    // An open region edit would otherwise be committed with the table; drop it.
    tovarine::protocol::discard_pending_changes(device);
    tovarine_set_run_mode(device, command_mode);

    // In command mode the pad delivers no pen input, so every way out of the
    // write sets pen mode again: after a time-out or a failed send too.
    const bool written = wait_for_interlock(device, write_polls, TOVARINE_INTERLOCK_ERROR_CORRECTION) &&
                         tovarine_hid_set_feature_report(device, wire, sizeof wire) == 1;
    // Whether the pad returns to pen mode does not change whether the table was written.
    tovarine::protocol::restore_run_mode(device, pen_mode, !written);
    TOVARINE_RETURN(written ? 1 : 0);
}
