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

}  // namespace virtual_pad

#endif
