// Writing the error-correction table: the one parameter write that needs the
// pad quiet, in command mode, before it takes the table.
#include "protocol/error_correction.h"
#include "protocol/report_forms.h"
#include "tovarine/commands.h"
#include "tovarine/parameters.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/screens.h"

namespace {

// Run modes around the write: the pad takes the table only in command mode
// and goes back to pen input afterwards.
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
    if (tovarine_set_screen_region_commit(device, 0) != 1) tovarine_set_region_commit(device, 0);
    tovarine_set_run_mode(device, command_mode);

    if (!wait_for_interlock(device, write_polls, TOVARINE_INTERLOCK_ERROR_CORRECTION)) TOVARINE_RETURN(0);
    if (tovarine_hid_set_feature_report(device, wire, sizeof wire) != 1) TOVARINE_RETURN(0);
    // The table is written; whether the pad returns to pen mode does not change that.
    tovarine_set_run_mode(device, pen_mode);
    TOVARINE_RETURN(1);
}
