// What the model's files by concern share, not part of the public API.
#ifndef VIRTUAL_PAD_MODEL_INTERNAL_H
#define VIRTUAL_PAD_MODEL_INTERNAL_H

#include <cstdio>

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
const std::vector<ReportTable>& screen_tables();  // screens.cpp: device regions, screens, resources
void install_screen_reports(PadModel& model);
const std::vector<ReportTable>& display_tables();  // display.cpp: display content, chunks, framebuffer
void install_display_reports(PadModel& model);
// The display's pixels, sized to the display information (display.cpp).
Framebuffer& shaped_framebuffer(PadModel& model);
// Every table of named fields of the concerns above.
std::vector<const ReportTable*> concern_tables();

}  // namespace virtual_pad

#endif
