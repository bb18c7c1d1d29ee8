// What the model's files by concern share, not part of the public API.
#ifndef VIRTUAL_PAD_MODEL_INTERNAL_H
#define VIRTUAL_PAD_MODEL_INTERNAL_H

#include <cstdio>
#include <memory>

#include "virtual_pad/model.h"

namespace virtual_pad {

void fill_default_identity(PadModel& model, int seed);
void fill_default_status(PadModel& model);
// Report 0x0D sent by the host: all-zero payload clears the pad's error.
long apply_status_set(PadModel& model, const uint8_t* buffer, size_t length);
// Region-list writes (0x70 to 0x73); -EPIPE when `id` is not one of them.
long apply_region_set(PadModel& model, const uint8_t* buffer, size_t length);
// Builds the default table of `count` regions of `block_size` bytes.
std::vector<Bytes> default_region_table(size_t count, size_t block_size, uint16_t width, uint16_t height);

bool parse_integer(const std::string& text, uint64_t& value);

// Further reports, one file by concern. Each file gives the tables of its
// named fields (found by set_field/get_field like the identity tables) and an
// installer that every new model runs: it stores the reports' initial images
// and adds get/set handlers for reports that do more than keep an image.
const std::vector<ReportTable>& parameter_tables();  // parameters.cpp: parameter, output, peripheral, calibration
void install_parameter_reports(PadModel& model);
const std::vector<ReportTable>& command_tables();  // commands.cpp: commands, run modes, firmware download
void install_command_reports(PadModel& model);
const std::vector<ReportTable>& screen_tables();  // screens.cpp: device regions, screens
void install_screen_reports(PadModel& model);
const std::vector<ReportTable>& resource_tables();  // resources.cpp: stored graphics and texts
void install_resource_reports(PadModel& model);
const std::vector<ReportTable>& display_tables();  // display.cpp: display content, chunks, framebuffer
void install_display_reports(PadModel& model);
// The display's pixels, sized to the display information (display.cpp).
Framebuffer& shaped_framebuffer(PadModel& model);
// Writes the pad's display to `path` (PNG for ".png", else BMP); throws
// std::runtime_error saying why when it cannot, as for a display of no
// pixels, of which neither format has an image (display.cpp).
class Pad;
void write_snapshot(const Pad& pad, const std::string& path);
// What screens and resources share (screens.cpp): a field of the
// screen/region information (0xAA), the number in byte 1 of a stored 2-byte
// image (the indexes and the active screen), and a get answered from an image.
size_t screen_region_info(const PadModel& model, const char* field);
uint8_t& index_byte(PadModel& model, uint8_t id);
long answer_image(uint8_t* buffer, size_t length, const Bytes& image);
// Report of a number that names no slot: the firmware ignores it.
inline bool in_range(size_t number, size_t count) { return number >= 1 && number <= count; }
// Installs get and set handlers of a concern that share one state.
template <class State>
struct StatefulHandlers {
    PadModel& model;
    std::shared_ptr<State> state;
    void get(uint8_t id, long (*handler)(PadModel&, State&, uint8_t*, size_t)) {
        model.get_handlers[id] = [s = state, handler](PadModel& m, uint8_t* b, size_t n) {
            return handler(m, *s, b, n);
        };
    }
    void set(uint8_t id, long (*handler)(PadModel&, State&, const uint8_t*, size_t)) {
        model.set_handlers[id] = [s = state, handler](PadModel& m, const uint8_t* b, size_t n) {
            return handler(m, *s, b, n);
        };
    }
};
// Every table of named fields of the concerns above.
std::vector<const ReportTable*> concern_tables();

}  // namespace virtual_pad

#endif
