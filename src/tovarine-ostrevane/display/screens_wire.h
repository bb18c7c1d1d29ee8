// The exchanges that device regions, screens and resources share: the
// two-byte reports (an index, a number to delete, an action) and the wait
// on the firmware interlock that most of them start with.
#pragma once

#include <cstdint>

#include "tovarine/core.h"

namespace tovarine::screens {

// Polls of the interlock for nearly every screen, region and resource call.
constexpr uint32_t interlock_polls = 100;
// A mask of 0: no wait.
constexpr uint32_t no_interlock = 0;

// Waits on the interlock (unless `mask` is 0), then reads the two-byte
// report `id`; its byte 1, or -1 with the reason in the last error.
int32_t read_byte_report(tovarine_device* device, uint8_t id, uint32_t mask);

// Waits on the interlock (unless `mask` is 0), then sends `id` with `value`
// in byte 1; 1 or 0 with the reason in the last error.
int send_byte_report(tovarine_device* device, uint8_t id, uint8_t value, uint32_t mask);

}  // namespace tovarine::screens
