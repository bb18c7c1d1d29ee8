// The one-report commands: run mode, startup mode, power state and ASIC
// reset, their exact bytes, what the pad made of them and how they fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using call = std::function<int(tovarine_device*)>;

// The mode is captured by value, so the returned call can wait in a static table and run later on
// the device the fixture supplies. Building it sends nothing.
call run_mode(uint32_t mode) {
    return [mode](tovarine_device* d) { return tovarine_set_run_mode(d, mode); };
}
call startup_mode(uint32_t mode) {
    return [mode](tovarine_device* d) { return tovarine_set_startup_mode(d, mode); };
}
// The record starts zeroed and is filled when the call runs, not when the table is built.
call power_state(int32_t state) {
    return [state](tovarine_device* d) {
        tovarine_hid_feature_power_state record{};
        record.report_id = 0x77;  // ignored: the set writes its own ID
        record.power_state = state;
        return tovarine_set_power_state(d, record);
    };
}
// Both flags go in exactly as given, so the table can show what the library makes of values above
// 1.
call asic_reset(uint8_t reset, uint8_t second) {
    return [reset, second](tovarine_device* d) {
        tovarine_hid_feature_asic_reset record{};
        record.reset = reset;
        record.second_flag = second;
        return tovarine_set_asic_reset(d, record);
    };
}

// One successful command: what to call, the report ID and single payload byte it must send, the
// full traffic expected, and one model field that must have changed.
struct wire_case {
    const char* name;
    call command;
    uint8_t id;
    uint8_t byte1;
    std::vector<std::string> sequence;
    const char* field;  // the model's view of the command
    const char* value;
};
void PrintTo(const wire_case& c, std::ostream* os) { *os << c.name; }

// A run mode set has a status read on either side, while the other commands here send their report
// alone. It must stay above wire_cases, which copies it during static initialisation.
const std::vector<std::string> run_mode_sequence = {"status*1", "set:0a", "status*1"};

// Two rows show how values are narrowed. Run mode 0x104 keeps its low eight bits, giving 0x04.
// ASIC reset with 5 and 9 turns each non-zero value into 1, with reset in bit 0 and the second
// flag in bit 1, giving 0x03.
const wire_case wire_cases[] = {
    {"RunModeCommand", run_mode(0), 0x0A, 0, run_mode_sequence, "run_mode.mode", "0"},
    {"RunModeTouchStream", run_mode(10), 0x0A, 10, run_mode_sequence, "run_mode.mode", "10"},
    {"RunModePenContinuous", run_mode(20), 0x0A, 20, run_mode_sequence, "run_mode.mode", "20"},
    {"RunModeLowEightBits", run_mode(0x104), 0x0A, 4, run_mode_sequence, "run_mode.mode", "4"},
    {"StartupModeCommand", startup_mode(3), 0x1C, 3, {"set:1c"}, "startup_mode.mode", "3"},
    {"StartupModeTouch", startup_mode(0), 0x1C, 0, {"set:1c"}, "startup_mode.mode", "0"},
    {"PowerStandby", power_state(2), 0x02, 2, {"set:02"}, "power_state.power_state", "2"},
    {"PowerDown", power_state(1), 0x02, 1, {"set:02"}, "power_state.power_state", "1"},
    {"AsicResetOnly", asic_reset(1, 0), 0x2A, 0x01, {"set:2a"}, "asic_reset.reset", "1"},
    {"AsicSecondFlagOnly", asic_reset(0, 1), 0x2A, 0x02, {"set:2a"}, "asic_reset.second_flag", "1"},
    {"AsicNonZeroIsOne", asic_reset(5, 9), 0x2A, 0x03, {"set:2a"}, "asic_reset.second_flag", "1"},
};

class ModeCommands : public CommandTest, public testing::WithParamInterface<wire_case> {};

// Checks a row three ways: the order of the traffic, the bytes on the wire and the state the model
// reached.
TEST_P(ModeCommands, SendTheTableBytesAndThePadFollows) {
    const wire_case& c = GetParam();
    ASSERT_EQ(c.command(device_), 1) << last_error();
    EXPECT_EQ(sequence(), c.sequence);
    // PowerStandby expects the two bytes 02 02, the ID and then the state. The 0x77 put in the
    // record would show here if it reached the wire.
    EXPECT_EQ(sent(c.id), Image(c.id, 2).u8(1, c.byte1).bytes());
    EXPECT_EQ(pad_.get_field(c.field), c.value);
}

// The row name becomes the end of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Wire, ModeCommands, testing::ValuesIn(wire_cases),
                         [](const testing::TestParamInfo<wire_case>& info) { return info.param.name; });

// The pad answers its power state in report 0x15 after a set through 0x02.
TEST_F(CommandTest, PowerStateReadsBackThroughItsOwnReport) {
    ASSERT_EQ(power_state(TOVARINE_POWER_STANDBY)(device_), 1);
    EXPECT_EQ(tovarine_get_power_state(device_).power_state, TOVARINE_POWER_STANDBY);
}

// Being in an unnamed namespace, this type does not clash with the different failure_case in
// second_generation_test.cpp.
struct failure_case {
    const char* name;
    call command;
    const char* function;
    uint8_t id;
    int fault;  // 0: the model refuses the value itself (a stall)
    std::vector<std::string> sequence;
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// A trailing "!" marks a refused transfer. Rows with fault 0 use a value the model turns down,
// such as run mode 3 or power state 3.
const failure_case failure_cases[] = {
    // The second wait still runs and passes, so the send's reason stays.
    {"RunModeFault", run_mode(2), "tovarine_set_run_mode", 0x0A, EIO, {"status*1", "set:0a!", "status*1"}},
    {"RunModeRefused", run_mode(3), "tovarine_set_run_mode", 0x0A, 0, {"status*1", "set:0a!", "status*1"}},
    {"StartupFault", startup_mode(1), "tovarine_set_startup_mode", 0x1C, EIO, {"set:1c!"}},
    {"StartupRefused", startup_mode(4), "tovarine_set_startup_mode", 0x1C, 0, {"set:1c!"}},
    {"PowerFault", power_state(0), "tovarine_set_power_state", 0x02, ENODEV, {"set:02!"}},
    {"PowerRefused", power_state(3), "tovarine_set_power_state", 0x02, 0, {"set:02!"}},
    {"AsicFault", asic_reset(1, 0), "tovarine_set_asic_reset", 0x2A, EIO, {"set:2a!"}},
};

class ModeFailures : public CommandTest, public testing::WithParamInterface<failure_case> {};

TEST_P(ModeFailures, ReturnZeroWithTheDriversTextAndWarn) {
    const failure_case& c = GetParam();
    // The fault covers sets of this one report, so the status reads around a run mode set still
    // succeed.
    if (c.fault) pad_.set_fault(c.id, virtual_pad::FaultOn::Set, c.fault);
    // A stalled request comes back from Linux as EPIPE, so that is the error expected when no
    // fault was planted.
    const std::string reason = send_failure(c.id, c.fault ? c.fault : EPIPE);
    EXPECT_EQ(c.command(device_), 0);
    EXPECT_EQ(last_error(), reason);
    EXPECT_EQ(sequence(), c.sequence);
    // The whole list is compared, so a second warning from the same function would fail the test
    // too.
    EXPECT_EQ(warnings_of(c.function), std::vector<std::string>{"Unable to set report: " + reason});
}

INSTANTIATE_TEST_SUITE_P(Failures, ModeFailures, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

}  // namespace
}  // namespace commands_test
