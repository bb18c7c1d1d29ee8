// What the model keeps of the device commands beyond their report images:
// the firmware download in progress and the last one completed, and the
// second-generation pad's tuning, product ID and hardware GUID. Run mode,
// startup mode, power state, ASIC reset and the simulated pen sample are
// named fields ("run_mode.mode", see README.md). Reach it inside
// Pad::with_model.
#ifndef VIRTUAL_PAD_COMMANDS_H
#define VIRTUAL_PAD_COMMANDS_H

#include <array>
#include <cstdint>
#include <map>

#include "virtual_pad/model.h"

namespace virtual_pad {

// The pad's own confirmation bytes of the two guarded writes.
constexpr uint8_t kSerialNumberGuard[2] = {0x5A, 0xA5};
constexpr uint8_t kGuidGuard[2] = {0xC3, 0x3C};

struct FirmwareDownload {
    // Where pages may go: a page outside [flash_base, flash_base + flash_size),
    // not on a 128-byte boundary or with a wrong checksum is refused (EPIPE).
    uint32_t flash_base = 0;
    uint32_t flash_size = 0x100000;
    std::map<uint32_t, Bytes> pages;  // taken since the last completed download
    unsigned refused_pages = 0;
    // The completion status (0) refuses a download with no page or a gap;
    // otherwise the pages become the installed image and are forgotten.
    Bytes installed;
    uint32_t installed_base = 0;
    unsigned completed = 0;
};

struct SecondGeneration {
    bool tuning = false;                     // "TT+" sets, "TT-" clears
    std::array<uint8_t, 3> tuning_answer{};  // answer bytes 1-3 of "TT5"
    uint8_t hardware_configuration = 0x01;   // answer byte 2 of the 0xCD query
    uint16_t product_id = 0;
    std::array<uint8_t, 16> guid{};
    Bytes pending;  // the answer the next get of 0xE6 returns; empty: EPIPE
};

struct CommandState {
    FirmwareDownload firmware;
    SecondGeneration second_generation;
};

// The model's command state; null when the command reports were replaced.
CommandState* command_state(PadModel& model);

}  // namespace virtual_pad

#endif
