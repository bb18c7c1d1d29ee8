// The firmware interlock around the commands that wait on it, as the pad saw
// it: how many status polls, with which mask, before and after each send.
#include <gtest/gtest.h>

#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

int set_serial(tovarine_device* d) { return tovarine_set_serial_number(d, "SN-1", 4); }
int run_mode_pen(tovarine_device* d) { return tovarine_set_run_mode(d, TOVARINE_RUN_MODE_PEN); }

struct wait_spec {
    uint32_t polls;
    uint32_t mask;
};

struct interlock_case {
    const char* name;
    std::function<int(tovarine_device*)> command;
    std::vector<wait_spec> waits;            // every wait of a free pad, in order
    std::vector<std::string> free_sequence;  // the pad's traffic meanwhile
    uint8_t unrelated;                       // busy flags none of the waits asks for
    uint8_t blocking;                        // a flag of the command's own wait
    std::vector<std::string> blocked_sequence;
    size_t own_wait;  // index in `waits` of the one that times out
};
void PrintTo(const interlock_case& c, std::ostream* os) { *os << c.name; }

const interlock_case cases[] = {
    {"RunMode",
     run_mode_pen,
     {{500, 0x01}, {500, 0x01}},
     {"status*1", "set:0a", "status*1"},
     0x3E,
     0x01,
     {"status*500"},
     0},
    // The discard commit of the screens and regions goes first.
    {"Calibrate",
     tovarine_device_calibrate,
     {{2101, 0x0C}, {2100, 0x0C}, {100, 0x20}},
     {"status*1", "set:ac", "status*2", "set:82"},
     0x13,
     0x20,
     {"status*1", "set:ac", "status*101"},
     2},
    {"CancelCalibration",
     tovarine_device_cancel_calibrate,
     {{100, 0x20}},
     {"status*1", "set:82"},
     0x1F,
     0x20,
     {"status*100"},
     0},
    // Regions first, then the discard commit, a status read for the mode to
    // return to, COMMAND, the write, and the mode restored.
    {"SerialNumber",
     set_serial,
     {{100, 0x04}, {2101, 0x0C}, {2100, 0x0C}, {500, 0x01}, {500, 0x01}, {500, 0x01}, {500, 0x01}},
     {"status*2", "set:ac", "status*3", "set:0a", "status*1", "set:1b", "status*1", "set:0a", "status*1"},
     0x32,
     0x04,
     {"status*100"},
     0},
};

class Interlocked : public CommandTest, public testing::WithParamInterface<interlock_case> {
protected:
    std::vector<std::string> passed_lines(uint32_t status) const {
        std::vector<std::string> lines;
        for (const wait_spec& w : GetParam().waits) lines.push_back(interlock_passed(w.polls, w.mask, status));
        return lines;
    }
};

TEST_P(Interlocked, AFreePadPassesEveryWaitOnItsFirstPoll) {
    const interlock_case& c = GetParam();
    ASSERT_EQ(c.command(device_), 1) << last_error();
    EXPECT_EQ(sequence(), c.free_sequence);
    EXPECT_EQ(interlock_lines(), passed_lines(0));
}

// Busy flags outside every wait's mask hold nothing up; the lines show them.
TEST_P(Interlocked, FlagsOutsideTheMasksDoNotBlock) {
    const interlock_case& c = GetParam();
    keep_busy(c.unrelated);
    ASSERT_EQ(c.command(device_), 1) << last_error();
    EXPECT_EQ(sequence(), c.free_sequence);
    EXPECT_EQ(interlock_lines(), passed_lines(c.unrelated));
}

TEST_P(Interlocked, ABusyFlagOfTheMaskTimesOutAfterItsPollCount) {
    const interlock_case& c = GetParam();
    keep_busy(c.blocking);
    EXPECT_EQ(c.command(device_), 0);
    EXPECT_EQ(sequence(), c.blocked_sequence);
    const wait_spec& own = c.waits[c.own_wait];
    EXPECT_EQ(last_error(), interlock_timeout(own.polls, own.mask, c.blocking));
    EXPECT_EQ(count_messages("Error reported: " + interlock_timeout(own.polls, own.mask, c.blocking)), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, Interlocked, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<interlock_case>& info) { return info.param.name; });

// After the send the run mode waits again: a pad still switching fails the
// call, although it took the new mode.
TEST_F(CommandTest, RunModeFailsWhenThePadStaysBusyAfterTheChange) {
    busy_after(0x0A, 0x01, -1);
    EXPECT_EQ(tovarine_set_run_mode(device_, TOVARINE_RUN_MODE_TOUCH), 0);
    EXPECT_EQ(sequence(), (std::vector<std::string>{"status*1", "set:0a", "status*500"}));
    EXPECT_EQ(last_error(), interlock_timeout(500, 1, 1));
    EXPECT_EQ(pad_.get_field("run_mode.mode"), "1");
}

TEST_F(CommandTest, RunModeWaitsForThePadToFinishSwitching) {
    busy_after(0x0A, 0x01, 3);
    ASSERT_EQ(tovarine_set_run_mode(device_, TOVARINE_RUN_MODE_PENSTREAM), 1) << last_error();
    EXPECT_EQ(sequence(), (std::vector<std::string>{"status*1", "set:0a", "status*4"}));
    EXPECT_EQ(interlock_lines(),
              (std::vector<std::string>{interlock_passed(500, 1, 0, 0), interlock_passed(500, 1, 0, 3)}));
}

// Legacy firmware: no status polls at all.
TEST_F(CommandTest, LegacyFirmwareSkipsEveryPoll) {
    tovarine_set_legacy_firmware(0, true);
    keep_busy(0x3F);
    ASSERT_EQ(tovarine_set_run_mode(device_, TOVARINE_RUN_MODE_COMMAND), 1) << last_error();
    ASSERT_EQ(tovarine_device_cancel_calibrate(device_), 1) << last_error();
    EXPECT_EQ(sequence(), (std::vector<std::string>{"set:0a", "set:82"}));
}

}  // namespace
}  // namespace commands_test
