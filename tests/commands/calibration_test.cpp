// Starting and cancelling a calibration: what is discarded first, the bytes,
// the pad's calibrating state and the failure paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using strings = std::vector<std::string>;

TEST_F(CommandTest, CalibrateDiscardsPendingChangesThenStarts) {
    ASSERT_EQ(tovarine_device_calibrate(device_), 1) << last_error();
    EXPECT_EQ(sent(0xAC), Image(0xAC, 2).bytes());  // discard
    EXPECT_EQ(sent(0x82), Image(0x82, 2).u8(1, 0x00).bytes());
    EXPECT_EQ(pad_.get_field("status.is_calibrating"), "1");
    // The pad is busy for one status read after the command; the state
    // read waits it out and sees the centre target.
    const size_t earlier = interlock_lines().size();
    const tovarine_hid_feature_calibrate state = tovarine_get_calibrate_state(device_);
    EXPECT_EQ(state.calibration_mode, 1);
    EXPECT_EQ(state.point, TOVARINE_CALIBRATE_CENTER);
    const strings lines = interlock_lines();
    EXPECT_EQ(strings(lines.begin() + long(earlier), lines.end()),
              (strings{interlock_passed(2103, 32, 0, 1), interlock_passed(2104, 32, 0, 0)}));
}

TEST_F(CommandTest, CancelSendsFdAndDiscardsNothing) {
    ASSERT_EQ(tovarine_device_calibrate(device_), 1) << last_error();
    pad_.clear_log();
    ASSERT_EQ(tovarine_device_cancel_calibrate(device_), 1) << last_error();
    // One poll still busy from the start, then the cancel.
    EXPECT_EQ(sequence(), (strings{"status*2", "set:82"}));
    EXPECT_EQ(sent(0x82), Image(0x82, 2).u8(1, 0xFD).bytes());
    EXPECT_EQ(pad_.get_field("status.is_calibrating"), "0");
    EXPECT_EQ(pad_.get_field("calibrate.calibration_mode"), "0");
}

struct discard_case {
    const char* name;
    std::vector<uint8_t> refused;  // commit reports the pad refuses
    strings sequence;
};
void PrintTo(const discard_case& c, std::ostream* os) { *os << c.name; }

// The results of the discards do not stop the calibration.
const discard_case discard_cases[] = {
    {"ScreenCommitRefused", {0xAC}, {"status*1", "set:ac!", "set:73", "status*1", "set:82"}},
    {"BothCommitsRefused", {0xAC, 0x73}, {"status*1", "set:ac!", "set:73!", "status*1", "set:82"}},
};

class CalibrateDiscards : public CommandTest, public testing::WithParamInterface<discard_case> {};

TEST_P(CalibrateDiscards, FallBackToTheRegionCommitAndGoOn) {
    for (uint8_t id : GetParam().refused) pad_.set_fault(id, virtual_pad::FaultOn::Set, EIO);
    ASSERT_EQ(tovarine_device_calibrate(device_), 1) << last_error();
    EXPECT_EQ(sequence(), GetParam().sequence);
    EXPECT_EQ(traffic_of(0x73).at(0).bytes, Image(0x73, 2).bytes());
}

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrateDiscards, testing::ValuesIn(discard_cases),
                         [](const testing::TestParamInfo<discard_case>& info) { return info.param.name; });

struct send_case {
    const char* name;
    int (*command)(tovarine_device*);
    const char* function;
    strings sequence;
};
void PrintTo(const send_case& c, std::ostream* os) { *os << c.name; }

// A refused command waits once more before it reports the failure.
const send_case send_cases[] = {
    {"Calibrate",
     tovarine_device_calibrate,
     "tovarine_device_calibrate",
     {"status*1", "set:ac", "status*2", "set:82!", "status*1"}},
    {"Cancel",
     tovarine_device_cancel_calibrate,
     "tovarine_device_cancel_calibrate",
     {"status*1", "set:82!", "status*1"}},
};

class CalibrationSendFails : public CommandTest, public testing::WithParamInterface<send_case> {};

TEST_P(CalibrationSendFails, WaitsAgainAndReturnsZero) {
    pad_.set_fault(0x82, virtual_pad::FaultOn::Set, EIO);
    EXPECT_EQ(GetParam().command(device_), 0);
    EXPECT_EQ(sequence(), GetParam().sequence);
    EXPECT_EQ(last_error(), send_failure(0x82, EIO));
    EXPECT_EQ(warnings_of(GetParam().function), strings{"Unable to set report: " + send_failure(0x82, EIO)});
}

// The second wait can time out too; its text then stands.
TEST_P(CalibrationSendFails, ASecondWaitThatTimesOutLeavesItsText) {
    // A pad that refuses the command and hangs busy.
    pad_.with_model([](virtual_pad::PadModel& model) {
        model.set_handlers[0x82] = [](virtual_pad::PadModel& m, const uint8_t*, size_t) -> long {
            m.busy_polls[5] = -1;
            return -EIO;
        };
    });
    EXPECT_EQ(GetParam().command(device_), 0);
    EXPECT_EQ(last_error(), interlock_timeout(100, 32, 32));
    const strings seq = sequence();
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(seq[seq.size() - 2], "set:82!");
    EXPECT_EQ(seq.back(), "status*100");
}

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationSendFails, testing::ValuesIn(send_cases),
                         [](const testing::TestParamInfo<send_case>& info) { return info.param.name; });

}  // namespace
}  // namespace commands_test
