// The two mode presets: one fixed sequence that rebuilds a pad with screens
// and resources into a known configuration, with four constants that tell
// the presets apart.
//
// No step decides whether the next one runs: a preset goes through the whole
// sequence and the last failing step's reason stays in the last error. A
// record whose read failed is not written back, though: the write would put
// zeros over the pad's screen entries, timeouts and reserved bytes, which the
// presets are meant to keep as they are.

#include <cstring>

#include "tovarine-debug/log.h"
#include "tovarine/commands.h"
#include "tovarine/display.h"
#include "tovarine/parameters.h"
#include "tovarine/reports.h"
#include "tovarine/screens.h"

namespace {

struct preset {
    uint8_t next_screen;       // navigation target of the first screens
    uint8_t timeout;           // of the screen that gets the navigation regions
    int64_t output_report;     // the input reports the pad sends
    uint32_t mag_card_output;  // how the card reader delivers its data
};

constexpr preset ostrevane_preset = {2, 0, 0x40000002, TOVARINE_MAG_CARD_OEM_OUTPUT};
constexpr preset quensaline_preset = {3, 15, 0x40010000,
                                      TOVARINE_MAG_CARD_KEYBOARD_OUTPUT | TOVARINE_MAG_CARD_KEYBOARD_PREAMBLE};

// The regions of the second screen that lead on to the next screen.
constexpr int navigation_regions[] = {3, 4};
constexpr uint8_t first_screen = 1;
constexpr int32_t card_reader_present = 0x80;

// Only pads with screens whose coordinate output can be compressed, throttled
// or both streamed and buffered take the presets.
bool takes_presets(const tovarine_hid_capabilities& capabilities) {
    const uint8_t modes = capabilities.coordinate_modes;
    const uint8_t both = TOVARINE_COORDINATE_MODE_STREAMING | TOVARINE_COORDINATE_MODE_BUFFERING;
    return capabilities.supports_screens_resources != 0 &&
           ((modes & (TOVARINE_COORDINATE_MODE_COMPRESSION | TOVARINE_COORDINATE_MODE_THROTTLING)) != 0 ||
            (modes & both) == both);
}

template <class Record>
Record zeroed() {
    Record record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// Each read moves the pad's screen index on, so successive reads return
// successive screens.
tovarine_hid_feature_screen next_screen(tovarine_device* device) {
    auto screen = zeroed<tovarine_hid_feature_screen>();
    tovarine_get_screen_ref(device, &screen);
    return screen;
}

void write_screen(tovarine_device* device, const tovarine_hid_feature_screen& screen) {
    if (screen.report_id != 0) tovarine_set_screen(device, &screen);
}

// The first screen times out to the next screen; the second does too, after
// its own timeout, and its navigation regions lead there. A pad without a
// display has only the first screen's timeout to set.
void edit_screens(tovarine_device* device, const tovarine_hid_capabilities& capabilities, const preset& p) {
    tovarine_set_screen_idx(device, first_screen);
    if (capabilities.display_id == TOVARINE_DISPLAY_NONE) {
        tovarine_hid_feature_screen only = next_screen(device);
        only.timeout = p.timeout;
        write_screen(device, only);
        return;
    }
    tovarine_hid_feature_screen first = next_screen(device);
    tovarine_hid_feature_screen second = next_screen(device);
    first.timeout_screen_next = p.next_screen;
    second.timeout = p.timeout;
    second.timeout_screen_next = p.next_screen;
    for (int region : navigation_regions) tovarine_add_region_to_screen(&second, region, p.next_screen);
    write_screen(device, first);
    write_screen(device, second);
}

// Saving also commits the pending screens and regions before the output
// configuration is stored as the pad's default.
void configure_output(tovarine_device* device, const preset& p, bool save) {
    auto output = zeroed<tovarine_hid_feature_output_parameters>();
    tovarine_get_output_configuration_ref(device, &output);
    output.output_report = p.output_report;
    output.real_time = TOVARINE_OUTPUT_MODE_REAL_TIME;
    output.compression = TOVARINE_OUTPUT_COMPRESSED_HIRES;
    output.packets_per_second = 0;
    if (save) {
        output.save_as_default = 1;
        tovarine_set_screen_region_commit(device, TOVARINE_COMMIT_SAVE);
    }
    // Every field the pad keeps is set above, so a failed read loses nothing.
    tovarine_set_output_configuration(device, output);
}

void configure_card_reader(tovarine_device* device, const preset& p, bool save) {
    auto peripheral = zeroed<tovarine_hid_feature_peripheral_configuration>();
    tovarine_get_peripheral_configuration_ref(device, &peripheral);
    if (peripheral.report_id == 0) return;
    peripheral.mag_card_output = p.mag_card_output;
    if (save) peripheral.save_as_default = 1;
    tovarine_set_peripheral_configuration(device, peripheral);
}

void apply_preset(tovarine_device* device, const preset& p, bool save) {
    const tovarine_hid_capabilities capabilities = tovarine_get_capabilities(device);
    if (!takes_presets(capabilities)) return;
    tovarine_set_screen_region_commit(device, TOVARINE_COMMIT_FACTORY_DEFAULTS);
    tovarine_set_active_screen(device, first_screen);
    tovarine_clear_screen(device);
    tovarine_restore_default_regions(device);
    edit_screens(device, capabilities, p);
    tovarine_set_run_mode(device, TOVARINE_RUN_MODE_COMMAND);
    configure_output(device, p, save);
    tovarine_set_active_screen(device, first_screen);
    if (capabilities.mag_reader_id & card_reader_present) configure_card_reader(device, p, save);
    tovarine_set_run_mode(device, TOVARINE_RUN_MODE_PEN);
}

}  // namespace

extern "C" int tovarine_set_ostrevane_mode(tovarine_device* device, bool save) {
    TOVARINE_ENTER();
    if (!device)
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_set_ostrevane_mode was null.");
    else
        apply_preset(device, ostrevane_preset, save);
    TOVARINE_RETURN(1);
}

extern "C" int tovarine_set_quensaline_mode(tovarine_device* device, bool save) {
    TOVARINE_ENTER();
    if (!device)
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT,
                         "Parameter passed into tovarine_set_quensaline_mode was null.");
    else
        apply_preset(device, quensaline_preset, save);
    TOVARINE_RETURN(1);
}
