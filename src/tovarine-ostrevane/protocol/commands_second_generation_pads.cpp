// The simulated pen sample and the commands of second-generation pads, all
// carried by one 69-byte report (0xE6) whose first bytes name the command;
// those with an answer read the same report back.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "protocol/byte_order.h"
#include "protocol/commands_internal.h"
#include "protocol/report_catalog.h"
#include "protocol/report_forms.h"

namespace {

using namespace tovarine::protocol;

namespace simulated_pen {
using record = tovarine_simulated_pen_input;
// The table has no entry for the report ID, so the ID comes from the layout and a caller cannot
// choose it. Wire bytes 1 and 3 to 5 have no field either. pen_down takes only bit 0 of byte 6,
// which leaves the rest of that byte free for in_range.
constexpr report_field fields[] = {
    TOVARINE_FIELD(pass_through, 2, 1, "%hhu"),
    TOVARINE_FIELD(pen_down, 6, 1, "%hhu").packed(0, 1).flag(),
    TOVARINE_FIELD(x, 7, 2, "%hu"),
    TOVARINE_FIELD(y, 9, 2, "%hu"),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_SIMULATED_PEN_INPUT_LENGTH);
constexpr report_layout layout =
    TOVARINE_LAYOUT(TOVARINE_REPORT_SIMULATED_PEN_INPUT, TOVARINE_SIMULATED_PEN_INPUT_LENGTH,
                    "tovarine_simulated_pen_input structure:", 14, fields);
// Byte 1 says what kind of sample follows; byte 6 carries the pen bit
// beside the in-range bit, which a simulated sample always has.
constexpr uint8_t sample_kind = 0x64;
// With the pen down, byte 6 goes out as 0x01 | 0x10 = 0x11; with the pen lifted it is 0x10.
constexpr uint8_t in_range = 0x10;
}  // namespace simulated_pen
TOVARINE_CATALOG(simulated_pen::layout, "simulated_pen_input", set);

namespace hardware_guid {
using record = tovarine_genII_hardware_GUID;
// The GUID offset is written as a literal here because guid_offset is declared further down. Both
// must stay 4, or the GUID would be read from a different place than it is written to.
constexpr report_field fields[] = {
    TOVARINE_FIELD(report_id, 0, 1, "%hhu"),
    TOVARINE_FIELD(guid, 4 /* guid_offset */, 16, "%02x").bytes(),
};
TOVARINE_CHECK_LAYOUT(fields, TOVARINE_GENII_COMMAND_LENGTH);
constexpr report_layout layout = TOVARINE_LAYOUT(TOVARINE_REPORT_GENII_COMMAND, TOVARINE_GENII_COMMAND_LENGTH,
                                                 "tovarine_genII_hardware_GUID structure:", 10, fields);
}  // namespace hardware_guid

constexpr uint8_t tune_prefix[] = {'T', 'T'};
constexpr uint8_t tune_start = '+', tune_abort = '-', tune_status = '5';
constexpr uint8_t hardware_command = 0xCD;
constexpr uint8_t guid_command = 'u';
constexpr int product_id_offset = 5;
constexpr int guid_guard_offset = 2;
constexpr int guid_offset = 4;
// This offset applies to the answer. In a GUID write request, byte 2 holds the first guard byte
// instead.
constexpr int hardware_configuration_offset = 2;

// A second-generation command: report 0xE6 with these bytes from byte 1.
struct command {
    // The initializer sets the ID and zeroes the rest, so every byte a command does not fill goes
    // out as 0.
    uint8_t wire[TOVARINE_GENII_COMMAND_LENGTH] = {TOVARINE_REPORT_GENII_COMMAND};
    // The copy has no bounds check: the list must fit behind the ID byte. The commands here pass
    // one to three bytes and write longer arguments into wire afterwards.
    command(std::initializer_list<uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), wire + 1); }
};

command tuning(uint8_t action) { return command{tune_prefix[0], tune_prefix[1], action}; }

// Sends the command and, when `answer` is given, reads the answer into it.
int exchange(tovarine_device* device, const command& request, uint8_t* answer, const char* function, const char* file,
             uint32_t line) {
    // A request that was not sent has no answer, so the read is skipped. In that case the answer
    // buffer is left untouched, and callers must not look at it after a 0.
    if (!send_command(device, request.wire, sizeof request.wire, function, file, line)) return 0;
    if (!answer) return 1;
    // read_answer takes the report ID from byte 0 before it clears the buffer, so the ID has to be
    // set first.
    answer[0] = TOVARINE_REPORT_GENII_COMMAND;
    return read_answer(device, answer, TOVARINE_GENII_COMMAND_LENGTH, function, file, line);
}

#define TOVARINE_EXCHANGE(device, request, answer) exchange(device, request, answer, __func__, __FILE__, __LINE__)

}  // namespace

extern "C" {

int tovarine_simulate_pen_input(tovarine_device* device, const tovarine_simulated_pen_input* input) {
    TOVARINE_ENTER();
    if (!input) {
        TOVARINE_FAIL_AS(TOVARINE_ERROR_INVALID_ARGUMENT, "Simulated pen input is missing.");
        TOVARINE_RETURN(0);
    }
    uint8_t wire[TOVARINE_SIMULATED_PEN_INPUT_LENGTH];
    encode_report(simulated_pen::layout, input, wire);
    wire[1] = simulated_pen::sample_kind;
    wire[6] |= simulated_pen::in_range;
    TOVARINE_RETURN(TOVARINE_SEND_COMMAND(device, wire, sizeof wire));
}

int tovarine_genII_tune(tovarine_device* device) {
    TOVARINE_ENTER();
    // Without an answer buffer the exchange ends after the send: 1 means that the pad took the
    // request, not that tuning has finished.
    TOVARINE_RETURN(TOVARINE_EXCHANGE(device, tuning(tune_start), nullptr));
}

int tovarine_genII_abort_tune(tovarine_device* device) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(TOVARINE_EXCHANGE(device, tuning(tune_abort), nullptr));
}

tovarine_genII_tuning_status tovarine_genII_get_tuning_status(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_genII_tuning_status result;
    std::memset(&result, 0, sizeof result);
    uint8_t answer[TOVARINE_GENII_COMMAND_LENGTH];
    // On failure the cleared record is returned, so a report_id of 0 tells the caller that the
    // status was not read.
    if (!TOVARINE_EXCHANGE(device, tuning(tune_status), answer)) TOVARINE_RETURN(result);
    result.report_id = answer[0];
    result.status = answer[1];
    result.bit0 = answer[2] & 0x01;
    result.bit1 = answer[2] & 0x02;
    // The upper six bits form one number: 0x0D in byte 2 gives bit0 = 1 and high_bits = 3.
    result.high_bits = answer[2] >> 2;
    result.byte3 = answer[3];
    TOVARINE_RETURN(result);
}

int tovarine_genII_set_device_pid(tovarine_device* device, int product_id) {
    TOVARINE_ENTER();
    TOVARINE_LOG(TOVARINE_LEVEL_WARNING, "Attempting to set PID: %u", static_cast<unsigned>(product_id));
    command request{hardware_command};
    // Only the low 16 bits are sent, low byte first: 0x1234 puts 0x34 in byte 5 and 0x12 in byte
    // 6. The configuration query sends the same command byte with both of these left at 0.
    write_le16(request.wire, product_id_offset, static_cast<uint16_t>(product_id));
    TOVARINE_RETURN(TOVARINE_EXCHANGE(device, request, nullptr));
}

uint32_t tovarine_genII_query_hardware_configuration(tovarine_device* device) {
    TOVARINE_ENTER();
    uint8_t answer[TOVARINE_GENII_COMMAND_LENGTH];
    // A successful answer is a single byte, 0 to 255, so 0xFFFFFFFF cannot be mistaken for one.
    if (!TOVARINE_EXCHANGE(device, command{hardware_command}, answer)) TOVARINE_RETURN(0xFFFFFFFFu);
    TOVARINE_RETURN(static_cast<uint32_t>(answer[hardware_configuration_offset]));
}

tovarine_genII_hardware_GUID tovarine_genII_get_hardware_GUID(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine_genII_hardware_GUID result;
    std::memset(&result, 0, sizeof result);
    uint8_t answer[TOVARINE_GENII_COMMAND_LENGTH];
    if (TOVARINE_EXCHANGE(device, command{guid_command}, answer)) decode_report(hardware_guid::layout, answer, &result);
    TOVARINE_RETURN(result);
}

int tovarine_genII_set_hardware_GUID(tovarine_device* device, tovarine_genII_hardware_GUID guid) {
    TOVARINE_ENTER();
    command request{guid_command};
    // Reading and writing the GUID share one command byte. The write adds the two guard bytes at 2
    // and 3 and the GUID from byte 4; the read leaves all of them 0.
    request.wire[guid_guard_offset] = TOVARINE_GUID_GUARD_0;
    request.wire[guid_guard_offset + 1] = TOVARINE_GUID_GUARD_1;
    std::memcpy(request.wire + guid_offset, guid.guid, sizeof guid.guid);
    TOVARINE_RETURN(TOVARINE_EXCHANGE(device, request, nullptr));
}

}  // extern "C"
