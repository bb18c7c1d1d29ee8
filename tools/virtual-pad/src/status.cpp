// Device status, report 0x0D: the busy flags the host's interlock polls, the
// start-up flag and the pad's last error. Counted flags (set_busy,
// set_initializing) are laid over the stored base image on every read.
#include <cstring>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {
constexpr size_t kStatusLength = 73;
constexpr size_t kBusyByte = 3, kStateByte = 1;
constexpr uint8_t kInitializingBit = 0x01, kIdleBit = 0x10;
constexpr size_t kErrorOffset = 7, kErrorEnd = 73;
}  // namespace

const ReportTable& status_table() {
    static const ReportTable table = {
        "status",
        report_id::kDeviceStatus,
        kStatusLength,
        {VP_BITS("is_initializing", 1, 0, 1), VP_BITS("is_idle", 1, 4, 1), VP_BITS("calibration_required", 2, 0, 1),
         VP_BITS("is_calibrating", 2, 1, 1), VP_BITS("interlock_0", 3, 0, 1), VP_BITS("interlock_1", 3, 1, 1),
         VP_BITS("interlock_2", 3, 2, 1), VP_BITS("interlock_3", 3, 3, 1), VP_BITS("interlock_4", 3, 4, 1),
         VP_BITS("interlock_5", 3, 5, 1), VP_INT("reserved1", 4, 1), VP_INT("reserved2", 5, 2),
         VP_INT("last_error", 7, 2), VP_TEXT("errorInfo", 9, 64)}};
    return table;
}

void fill_default_status(PadModel& model) {
    Bytes image(kStatusLength, 0);
    image[0] = report_id::kDeviceStatus;
    image[kStateByte] = kIdleBit;
    model.images[report_id::kDeviceStatus] = image;
}

// One status read: counted flags show and count down by one.
Bytes PadModel::status_image() {
    Bytes image = images[report_id::kDeviceStatus];
    image.resize(kStatusLength, 0);
    image[0] = report_id::kDeviceStatus;
    bool active = false;
    for (int bit = 0; bit < 6; ++bit) {
        if (busy_polls[bit] == 0) continue;
        image[kBusyByte] |= uint8_t(1u << bit);
        active = true;
        if (busy_polls[bit] > 0) --busy_polls[bit];
    }
    const bool timed = Clock::now() < initializing_until;
    if (initializing_polls != 0 || timed) {
        image[kStateByte] |= kInitializingBit;
        active = true;
        if (initializing_polls > 0) --initializing_polls;
    }
    if (active) image[kStateByte] &= uint8_t(~kIdleBit);
    ++status_reads;
    return image;
}

long apply_status_set(PadModel& model, const uint8_t* buffer, size_t length) {
    bool all_zero = true;
    for (size_t i = 1; i < length; ++i) all_zero = all_zero && buffer[i] == 0;
    if (all_zero) {
        Bytes& image = model.images[report_id::kDeviceStatus];
        image.resize(kStatusLength, 0);
        std::memset(image.data() + kErrorOffset, 0, kErrorEnd - kErrorOffset);
    }
    return 0;
}

}  // namespace virtual_pad
