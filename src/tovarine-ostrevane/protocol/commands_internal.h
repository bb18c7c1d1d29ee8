// What the command files share: one send that logs its own failure, and the
// interlock counts of the commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/report_table.h"
#include "tovarine/commands.h"

namespace tovarine::protocol {

constexpr uint32_t run_mode_polls = 500;
constexpr uint32_t command_polls = 100;

// Sends `length` bytes of `wire`; 1 on success. A failure logs WARNING
// "Unable to set report: %s" with the last-error text, under the caller's
// name (use TOVARINE_SEND_COMMAND).
int send_command(tovarine_device* device, const uint8_t* wire, size_t length, const char* function, const char* file,
                 uint32_t line);

// Builds the report from the record with its table, then as send_command.
int send_command_record(tovarine_device* device, const report_layout& layout, const void* record, const char* function,
                        const char* file, uint32_t line);

// Sets `mode` again after a write that needed another run mode. When the
// write failed, its reason stays in the last error whatever the mode change
// does; the mode change's own result is not reported.
void restore_run_mode(tovarine_device* device, uint32_t mode, bool write_failed);

// Drops unsaved screen and region edits before a command that the pad would
// otherwise commit them with: through the per-region generation's commit
// where the pad has it, else the region-list commit. 1 when either went
// through.
int discard_pending_changes(tovarine_device* device);

// As the fetch of a table report, for a read that follows a command: zero
// record on failure and WARNING "Unable to get report: %s".
int read_answer(tovarine_device* device, uint8_t* wire, size_t length, const char* function, const char* file,
                uint32_t line);

}  // namespace tovarine::protocol

#define TOVARINE_SEND_COMMAND(device, wire, length) \
    ::tovarine::protocol::send_command(device, wire, length, __func__, __FILE__, __LINE__)
#define TOVARINE_SEND_RECORD(device, layout, record) \
    ::tovarine::protocol::send_command_record(device, layout, &(record), __func__, __FILE__, __LINE__)
#define TOVARINE_READ_ANSWER(device, wire, length) \
    ::tovarine::protocol::read_answer(device, wire, length, __func__, __FILE__, __LINE__)
