// Device commands, run modes and firmware download, as the pad's firmware
// answers them. A command the firmware does not accept stalls (EPIPE); an
// accepted one is kept as the report's image, so the named fields show the
// last one, and changes the state it commands.
#include "virtual_pad/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "field_macros.h"
#include "model_internal.h"

namespace virtual_pad {

namespace {

constexpr uint8_t kSetPowerState = 0x02, kRunMode = 0x0A, kFirmwarePage = 0x19, kDownloadStatus = 0x1D,
                  kStartupMode = 0x1C, kAsicReset = 0x2A, kSecondGeneration = 0xE6, kSimulatedPen = 0xFD;
constexpr size_t kPageSize = 128, kPageLength = 134, kSecondGenerationLength = 69;
constexpr uint8_t kRunModes[] = {0, 1, 2, 4, 8, 10, 16, 18, 20};
constexpr uint8_t kRunModePen = 2, kStartupModePen = 1, kStartupModes = 4, kPowerStates = 3;
constexpr uint8_t kCalibrateStart = 0x00, kCalibrateCancel = 0xFD;
// Calibration state byte 1: bit 0 calibration mode, bits 3-7 the target (0: centre).
constexpr uint8_t kCalibrationModeBit = 0x01;
// Status byte 2 bit 1: a calibration is running.
constexpr size_t kStatusCalibrationByte = 2;
constexpr uint8_t kIsCalibratingBit = 0x02;
constexpr uint8_t kCalibrationBusyMask = 0x20;
constexpr uint8_t kPenSampleKind = 0x64, kPenInRange = 0x10, kPenDown = 0x01;

using Apply = long (*)(PadModel&, CommandState&, const uint8_t*, size_t);

// The set handler of every command report; all share one state, which
// command_state() finds through the page report's handler.
struct CommandHandler {
    std::shared_ptr<CommandState> state;
    Apply apply;
    long operator()(PadModel& model, const uint8_t* buffer, size_t length) const {
        return apply(model, *state, buffer, length);
    }
};

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool all_zero(const uint8_t* from, const uint8_t* to) {
    return std::all_of(from, to, [](uint8_t b) { return b == 0; });
}

// What was sent becomes the report's image, cut or padded to its length.
long keep(PadModel& model, const uint8_t* buffer, size_t length) {
    Bytes& image = model.images[buffer[0]];
    if (image.empty()) image.assign(buffer, buffer + length);
    std::fill(image.begin() + 1, image.end(), 0);
    std::memcpy(image.data() + 1, buffer + 1, std::min(length, image.size()) - 1);
    return 0;
}

uint8_t byte1(const uint8_t* buffer, size_t length) { return length > 1 ? buffer[1] : 0; }

long run_mode(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    const uint8_t mode = byte1(buffer, length);
    if (std::find(std::begin(kRunModes), std::end(kRunModes), mode) == std::end(kRunModes)) return -EPIPE;
    return keep(model, buffer, length);
}

long startup_mode(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    if (byte1(buffer, length) >= kStartupModes) return -EPIPE;
    return keep(model, buffer, length);
}

// The set is report 0x02; the pad answers the new state in its read, 0x15.
long power_state(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    const uint8_t state = byte1(buffer, length);
    if (state >= kPowerStates) return -EPIPE;
    model.images[report_id::kPowerState].resize(2, 0);
    model.images[report_id::kPowerState][1] = state;
    return keep(model, buffer, length);
}

long asic_reset(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    if (byte1(buffer, length) & ~0x03u) return -EPIPE;
    return keep(model, buffer, length);
}

// Start shows the centre target and sets the status's calibrating flag;
// cancel drops both. The calibration-state image keeps its other bits.
long calibrate(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    const uint8_t action = byte1(buffer, length);
    if (action != kCalibrateStart && action != kCalibrateCancel) return -EPIPE;
    const bool start = action == kCalibrateStart;
    Bytes& state = model.images[report_id::kCalibrationState];
    state.resize(2, 0);
    state[0] = report_id::kCalibrationState;
    state[1] = start ? kCalibrationModeBit : 0;
    Bytes& status = model.images[report_id::kDeviceStatus];
    status.resize(std::max<size_t>(status.size(), kStatusCalibrationByte + 1), 0);
    if (start)
        status[kStatusCalibrationByte] |= kIsCalibratingBit;
    else
        status[kStatusCalibrationByte] &= uint8_t(~kIsCalibratingBit);
    return 0;
}

// Bytes 1-31 the characters, 32 zero, 33-34 the guard; only in COMMAND mode,
// where the pad does not sample and may write its configuration memory.
long serial_number(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    if (length < 35 || buffer[32] != 0 || buffer[33] != kSerialNumberGuard[0] || buffer[34] != kSerialNumberGuard[1])
        return -EPIPE;
    if (model.images[kRunMode].size() < 2 || model.images[kRunMode][1] != 0) return -EPIPE;
    Bytes& image = model.images[report_id::kSerialNumber];
    image.assign(35, 0);
    image[0] = report_id::kSerialNumber;
    std::memcpy(image.data() + 1, buffer + 1, 31);
    return 0;
}

// The page's checksum: the top address byte minus the three others and
// every data byte, modulo 256.
uint8_t page_checksum(const uint8_t* buffer) {
    uint8_t sum = uint8_t(buffer[4] - buffer[1] - buffer[2] - buffer[3]);
    for (size_t i = 0; i < kPageSize; ++i) sum = uint8_t(sum - buffer[5 + i]);
    return sum;
}

long firmware_page(PadModel& model, CommandState& state, const uint8_t* buffer, size_t length) {
    FirmwareDownload& download = state.firmware;
    const uint32_t address = length >= kPageLength ? le32(buffer + 1) : 0;
    const bool inside = address >= download.flash_base &&
                        uint64_t(address) + kPageSize <= uint64_t(download.flash_base) + download.flash_size;
    if (length < kPageLength || address % kPageSize != 0 || !inside || buffer[133] != page_checksum(buffer)) {
        ++download.refused_pages;
        return -EPIPE;
    }
    download.pages[address] = Bytes(buffer + 5, buffer + 5 + kPageSize);
    return keep(model, buffer, length);
}

// Status 0 completes the download: the pages must follow each other without
// a gap. Other statuses are kept and change nothing.
long download_status(PadModel& model, CommandState& state, const uint8_t* buffer, size_t length) {
    FirmwareDownload& download = state.firmware;
    if (length < 3) return -EPIPE;
    if (le16(buffer + 1) == 0) {
        if (download.pages.empty()) return -EPIPE;
        uint32_t next = download.pages.begin()->first;
        Bytes image;
        for (const auto& [address, data] : download.pages) {
            if (address != next) return -EPIPE;
            image.insert(image.end(), data.begin(), data.end());
            next = address + uint32_t(kPageSize);
        }
        download.installed = std::move(image);
        download.installed_base = download.pages.begin()->first;
        download.pages.clear();
        ++download.completed;
    }
    return keep(model, buffer, length);
}

long simulated_pen(PadModel& model, CommandState&, const uint8_t* buffer, size_t length) {
    if (length < 11 || buffer[1] != kPenSampleKind || (buffer[6] & ~kPenDown) != kPenInRange) return -EPIPE;
    return keep(model, buffer, length);
}

// An answer of report 0xE6 with `bytes` from `offset`.
Bytes answer(size_t offset, const uint8_t* bytes, size_t count) {
    Bytes image(kSecondGenerationLength, 0);
    image[0] = kSecondGeneration;
    std::memcpy(image.data() + offset, bytes, count);
    return image;
}

long second_generation(PadModel&, CommandState& state, const uint8_t* buffer, size_t length) {
    SecondGeneration& pad = state.second_generation;
    if (length < kSecondGenerationLength) return -EPIPE;
    const uint8_t* end = buffer + kSecondGenerationLength;
    if (buffer[1] == 'T' && buffer[2] == 'T' && all_zero(buffer + 4, end)) {
        switch (buffer[3]) {
            case '+':
                pad.tuning = true;
                pad.pending.clear();
                return 0;
            case '-':
                pad.tuning = false;
                pad.pending.clear();
                return 0;
            case '5': pad.pending = answer(1, pad.tuning_answer.data(), pad.tuning_answer.size()); return 0;
        }
        return -EPIPE;
    }
    if (buffer[1] == 0xCD && all_zero(buffer + 2, buffer + 5) && all_zero(buffer + 7, end)) {
        if (buffer[5] == 0 && buffer[6] == 0) {
            pad.pending = answer(2, &pad.hardware_configuration, 1);
        } else {
            pad.product_id = le16(buffer + 5);
            pad.pending.clear();
        }
        return 0;
    }
    if (buffer[1] == 'u' && all_zero(buffer + 20, end)) {
        if (all_zero(buffer + 2, buffer + 20)) {
            pad.pending = answer(4, pad.guid.data(), pad.guid.size());
            return 0;
        }
        if (buffer[2] == kGuidGuard[0] && buffer[3] == kGuidGuard[1]) {
            std::copy(buffer + 4, buffer + 20, pad.guid.begin());
            pad.pending.clear();
            return 0;
        }
    }
    return -EPIPE;
}

long second_generation_answer(const CommandState& state, uint8_t* buffer, size_t length) {
    const Bytes& pending = state.second_generation.pending;
    if (pending.empty()) return -EPIPE;
    const size_t count = std::min(length, pending.size());
    std::memcpy(buffer, pending.data(), count);
    return long(count);
}

}  // namespace

const std::vector<ReportTable>& command_tables() {
    static const std::vector<ReportTable> tables = {
        {"run_mode", kRunMode, 2, {VP_INT("mode", 1, 1)}},
        {"startup_mode", kStartupMode, 2, {VP_INT("mode", 1, 1)}},
        {"asic_reset", kAsicReset, 2, {VP_BITS("reset", 1, 0, 1), VP_BITS("second_flag", 1, 1, 1)}},
        {"firmware_page",
         kFirmwarePage,
         134,
         {VP_INT("address", 1, 4), VP_RAW("data", 5, 128), VP_INT("checksum", 133, 1)}},
        {"firmware_download", kDownloadStatus, 3, {VP_INT("status", 1, 2)}},
        {"simulated_pen",
         kSimulatedPen,
         67,
         {VP_INT("pass_through", 2, 1), VP_BITS("pen_down", 6, 0, 1), VP_INT("x", 7, 2), VP_INT("y", 9, 2)}},
    };
    return tables;
}

void install_command_reports(PadModel& model) {
    for (const ReportTable& table : command_tables()) {
        Bytes image(table.length, 0);
        image[0] = table.id;
        model.images[table.id] = image;
    }
    model.images[kRunMode][1] = kRunModePen;
    model.images[kStartupMode][1] = kStartupModePen;

    auto state = std::make_shared<CommandState>();
    const std::pair<uint8_t, Apply> handlers[] = {
        {kRunMode, run_mode},
        {kStartupMode, startup_mode},
        {kSetPowerState, power_state},
        {kAsicReset, asic_reset},
        {report_id::kCalibrationState, calibrate},
        {report_id::kSerialNumber, serial_number},
        {kFirmwarePage, firmware_page},
        {kDownloadStatus, download_status},
        {kSimulatedPen, simulated_pen},
        {kSecondGeneration, second_generation},
    };
    for (const auto& [id, apply] : handlers) model.set_handlers[id] = CommandHandler{state, apply};
    model.get_handlers[kSecondGeneration] = [state](PadModel&, uint8_t* buffer, size_t length) {
        return second_generation_answer(*state, buffer, length);
    };
    // Starting or cancelling a calibration keeps the firmware busy for one
    // status read; tests change or drop this.
    model.busy_after_set[report_id::kCalibrationState] = {kCalibrationBusyMask, 1};
}

CommandState* command_state(PadModel& model) {
    auto handler = model.set_handlers.find(kFirmwarePage);
    if (handler == model.set_handlers.end()) return nullptr;
    const CommandHandler* target = handler->second.target<CommandHandler>();
    return target ? target->state.get() : nullptr;
}

}  // namespace virtual_pad
