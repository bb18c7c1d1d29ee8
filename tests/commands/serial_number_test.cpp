// The serial-number write: its bytes, the run mode it passes through and
// restores, and what stops it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using strings = std::vector<std::string>;

// Builds the 35-byte report: the ID, the text from byte 1 and two fixed bytes at 33 and 34. With
// at most 31 characters the text ends at byte 31, so byte 32 stays zero and ends the string.
Bytes serial_wire(const std::string& kept) { return Image(0x1B, 35).text(1, kept).u8(33, 0x5A).u8(34, 0xA5).bytes(); }

struct text_case {
    const char* name;
    std::string given;
    std::string kept;
};
void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

// The forty characters are cut after 31: the 26 letters and the digits 0 to 4. The 31-character
// row sits exactly on the limit and must lose nothing.
const text_case text_cases[] = {
    {"FortyCharactersKeepThirtyOne", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    {"FiveCharactersLeaveTheRestZero", "SN-42", "SN-42"},
    {"ThirtyOneExactly", "0123456789012345678901234567890", "0123456789012345678901234567890"},
    {"Empty", "", ""},
};

class SerialNumberText : public CommandTest, public testing::WithParamInterface<text_case> {};

// Checks the cut both on the wire and through the library's own getter. An empty string is a valid
// number of length zero, unlike a null pointer, which is refused.
TEST_P(SerialNumberText, IsWrittenAndReadsBack) {
    const text_case& c = GetParam();
    ASSERT_EQ(tovarine_set_serial_number(device_, c.given.data(), uint32_t(c.given.size())), 1) << last_error();
    EXPECT_EQ(sent(0x1B), serial_wire(c.kept));
    EXPECT_EQ(std::string(tovarine_get_serial_number(device_).serial_number), c.kept);
}

INSTANTIATE_TEST_SUITE_P(SerialNumber, SerialNumberText, testing::ValuesIn(text_cases),
                         [](const testing::TestParamInfo<text_case>& info) { return info.param.name; });

// The characters count by the length given, not by a terminating NUL.
TEST_F(CommandTest, SerialNumberUsesTheGivenLength) {
    ASSERT_EQ(tovarine_set_serial_number(device_, "ABCDEFGH", 3), 1) << last_error();
    EXPECT_EQ(sent(0x1B), serial_wire("ABC"));
}

// The prepare step is a plain function pointer, so the lambdas in the table must not capture
// anything.
struct restore_case {
    const char* name;
    void (*prepare)(virtual_pad::Pad&);
    uint8_t mode_after;
};
void PrintTo(const restore_case& c, std::ostream* os) { *os << c.name; }

// The mode restored depends on the status the pad reports: idle ends in mode 0, not idle ends in
// mode 2.
const restore_case restore_cases[] = {
    {"IdlePadReturnsToCommand", [](virtual_pad::Pad&) {}, 0},
    {"WorkingPadReturnsToPen", [](virtual_pad::Pad& pad) { pad.set_field("status.is_idle", "0"); }, 2},
    // Unanswered status reads let every wait pass and count as not idle.
    {"UnreadableStatusReturnsToPen", [](virtual_pad::Pad& pad) { pad.set_fault(0x0D, virtual_pad::FaultOn::Get, EIO); },
     2},
};

class SerialNumberModes : public CommandTest, public testing::WithParamInterface<restore_case> {};

// Expects exactly two run mode sets, first to 0 for the write and then to the mode being restored.
// An idle pad gets the second set as well, although it is already in mode 0.
TEST_P(SerialNumberModes, WritesInCommandModeThenRestores) {
    GetParam().prepare(pad_);
    ASSERT_EQ(tovarine_set_serial_number(device_, "VP-7", 4), 1) << last_error();
    const auto modes = traffic_of(0x0A);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].bytes, Image(0x0A, 2).u8(1, 0).bytes());
    EXPECT_EQ(modes[1].bytes, Image(0x0A, 2).u8(1, GetParam().mode_after).bytes());
    EXPECT_EQ(pad_.get_field("run_mode.mode"), std::to_string(GetParam().mode_after));
    EXPECT_EQ(pad_.get_field("serial_number.serial_number"), "VP-7");
}

INSTANTIATE_TEST_SUITE_P(SerialNumber, SerialNumberModes, testing::ValuesIn(restore_cases),
                         [](const testing::TestParamInfo<restore_case>& info) { return info.param.name; });

// A refused write still restores the mode and keeps the write's reason.
TEST_F(CommandTest, ARefusedWriteRestoresTheModeAndFails) {
    pad_.set_fault(0x1B, virtual_pad::FaultOn::Set, EIO);
    EXPECT_EQ(tovarine_set_serial_number(device_, "X", 1), 0);
    // Adjacent status reads are merged into one count. The single read before set:1b! is the
    // closing wait of the switch to mode 0, and the one after it is the opening wait of the
    // restore, matching the pattern of run mode sets in modes_test.cpp.
    EXPECT_EQ(sequence(), (strings{"status*2", "set:ac", "status*3", "set:0a", "status*1", "set:1b!", "status*1",
                                   "set:0a", "status*1"}));
    EXPECT_EQ(last_error(), send_failure(0x1B, EIO));
    EXPECT_EQ(warnings_of("tovarine_set_serial_number"), strings{"Unable to set report: " + send_failure(0x1B, EIO)});
}

// When the restore itself times out, the caller still learns why the write failed.
TEST_F(CommandTest, AFailedRestoreDoesNotHideTheWritesReason) {
    // The pad is made busy from inside the write's handler, not beforehand, so the earlier waits
    // and the switch to command mode still pass. The write is then refused and the restore finds a
    // pad that never becomes ready.
    pad_.with_model([](virtual_pad::PadModel& model) {
        model.set_handlers[0x1B] = [](virtual_pad::PadModel& m, const uint8_t*, size_t) -> long {
            m.busy_polls[0] = -1;
            return -EIO;
        };
    });
    EXPECT_EQ(tovarine_set_serial_number(device_, "X", 1), 0);
    const strings seq = sequence();
    EXPECT_EQ(seq.back(), "status*500");  // the restore gave up before sending
    // The one run mode set is the switch before the write; the restore never got as far as sending
    // its own.
    EXPECT_EQ(traffic_of(0x0A).size(), 1u);
    EXPECT_EQ(last_error(), send_failure(0x1B, EIO));
}

// A failure before the serial number is sent: the reports to refuse, the traffic up to the stop
// and the error that must remain.
struct stop_case {
    const char* name;
    std::vector<uint8_t> refused;
    strings sequence;
    std::string reason;
};
void PrintTo(const stop_case& c, std::ostream* os) { *os << c.name; }

// When 0xAC is refused, 0x73 is tried, and the reason kept is that of the later refusal. When the
// mode switch is refused, its closing wait still runs, but neither the write nor a restore
// follows.
const stop_case stop_cases[] = {
    {"BothDiscardsRefused", {0xAC, 0x73}, {"status*2", "set:ac!", "set:73!"}, send_failure(0x73, EIO)},
    {"CommandModeRefused", {0x0A}, {"status*2", "set:ac", "status*3", "set:0a!", "status*1"}, send_failure(0x0A, EIO)},
};

class SerialNumberStops : public CommandTest, public testing::WithParamInterface<stop_case> {};

TEST_P(SerialNumberStops, BeforeTheWrite) {
    for (uint8_t id : GetParam().refused) pad_.set_fault(id, virtual_pad::FaultOn::Set, EIO);
    EXPECT_EQ(tovarine_set_serial_number(device_, "X", 1), 0);
    EXPECT_EQ(sequence(), GetParam().sequence);
    EXPECT_EQ(last_error(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(SerialNumber, SerialNumberStops, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<stop_case>& info) { return info.param.name; });

// The pointer is checked before anything reaches the pad, so there is not even a status read.
TEST_F(CommandTest, AMissingSerialNumberIsRefusedWithoutTraffic) {
    EXPECT_EQ(tovarine_set_serial_number(device_, nullptr, 4), 0);
    EXPECT_EQ(last_error(), "Serial number is missing.");
    EXPECT_TRUE(traffic().empty());
}

}  // namespace
}  // namespace commands_test
