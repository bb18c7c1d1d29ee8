// The simulated pen sample and the second-generation commands of report
// 0xE6: the bytes sent, the answers read back and the failure values.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using strings = std::vector<std::string>;
using virtual_pad::CommandState;

// Lays the given bytes from offset 1, after the report ID, in a 69-byte report whose remaining
// bytes stay zero. For example {'T', 'T', '+'} fills bytes 1 to 3. The image itself is returned,
// so a caller can add more before taking the bytes.
Image command(std::initializer_list<uint8_t> bytes) {
    Image w(0xE6, 69);
    size_t at = 1;
    for (uint8_t b : bytes) w.u8(at++, b);
    return w;
}

// The sixteen values all differ, so a shifted, swapped or shortened copy cannot compare equal.
const std::array<uint8_t, 16> guid_bytes = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                            0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// The record's report ID stays zero; the expected wire bytes still begin with 0xE6, so the ID does
// not come from here.
tovarine_genII_hardware_GUID guid_record() {
    tovarine_genII_hardware_GUID record{};
    std::copy(guid_bytes.begin(), guid_bytes.end(), record.guid);
    return record;
}

// One command that sends without reading: the call, the last report it must send and a check on
// the model's state afterwards.
struct plain_case {
    const char* name;
    std::function<int(tovarine_device*)> call;
    Bytes wire;
    std::function<bool(CommandState&)> pad_took_it;
};
void PrintTo(const plain_case& c, std::ostream* os) { *os << c.name; }

// Three command bytes fill offsets 1 to 3, so the GUID lands in bytes 4 to 19, the same place the
// read takes it from.
Bytes guid_write_wire() {
    Image w = command({'u', 0xC3, 0x3C});
    for (size_t i = 0; i < 16; ++i) w.u8(4 + i, guid_bytes[i]);
    return w.bytes();
}

// The product ID goes low byte first in bytes 5 and 6: 0x1234 is sent as 34 12, and 0x7ABCD loses
// its upper bits and is sent as CD AB. AbortTune starts tuning first, so that finding it off
// proves the abort worked rather than that it never began.
const plain_case plain_cases[] = {
    {"Tune", tovarine_genII_tune, command({'T', 'T', '+'}), [](CommandState& s) { return s.second_generation.tuning; }},
    {"AbortTune", [](tovarine_device* d) { return tovarine_genII_tune(d) && tovarine_genII_abort_tune(d); },
     command({'T', 'T', '-'}), [](CommandState& s) { return !s.second_generation.tuning; }},
    {"SetProductId", [](tovarine_device* d) { return tovarine_genII_set_device_pid(d, 0x1234); },
     command({0xCD, 0, 0, 0, 0x34, 0x12}), [](CommandState& s) { return s.second_generation.product_id == 0x1234; }},
    {"SetProductIdLowSixteenBits", [](tovarine_device* d) { return tovarine_genII_set_device_pid(d, 0x7ABCD); },
     command({0xCD, 0, 0, 0, 0xCD, 0xAB}), [](CommandState& s) { return s.second_generation.product_id == 0xABCD; }},
    {"SetHardwareGuid", [](tovarine_device* d) { return tovarine_genII_set_hardware_GUID(d, guid_record()); },
     guid_write_wire(), [](CommandState& s) { return s.second_generation.guid == guid_bytes; }},
};

class PlainCommands : public CommandTest, public testing::WithParamInterface<plain_case> {};

// Covers commands that have no answer to read, so a get of report 0xE6 anywhere in the traffic is
// an error.
TEST_P(PlainCommands, SendTheirBytesAndReadNothing) {
    const plain_case& c = GetParam();
    ASSERT_EQ(c.call(device_), 1) << last_error();
    const auto sets = traffic_of(0xE6);
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // sent.
    ASSERT_FALSE(sets.empty());
    // The last set is the one under test, because AbortTune sends a tune command before it.
    EXPECT_EQ(sets.back().bytes, c.wire);
    for (const auto& r : sets) EXPECT_EQ(r.direction, virtual_pad::Direction::Set);
    EXPECT_TRUE(in_state(c.pad_took_it));
}

INSTANTIATE_TEST_SUITE_P(SecondGeneration, PlainCommands, testing::ValuesIn(plain_cases),
                         [](const testing::TestParamInfo<plain_case>& info) { return info.param.name; });

// The warning is expected although the call succeeds. It prints the ID in decimal, so 0x1234
// appears as 4660.
TEST_F(CommandTest, SettingTheProductIdWarnsWithTheValue) {
    ASSERT_EQ(tovarine_genII_set_device_pid(device_, 0x1234), 1) << last_error();
    EXPECT_EQ(warnings_of("tovarine_genII_set_device_pid"), strings{"Attempting to set PID: 4660"});
}

TEST_F(CommandTest, TuningStatusSplitsAnswerByteTwo) {
    // The middle value lands in answer byte 2. 0xFB is 1111 1011 in binary: bit 0 gives 1, bit 1
    // masked in place gives 2, and the upper six bits shifted down by two give 0x3E. Bit 2 is
    // clear, so a wrong shift changes the result.
    change_state([](CommandState& s) { s.second_generation.tuning_answer = {0x07, 0xFB, 0x42}; });
    const tovarine_genII_tuning_status status = tovarine_genII_get_tuning_status(device_);
    EXPECT_EQ(sequence(), (strings{"set:e6", "get:e6"}));
    EXPECT_EQ(sent(0xE6), command({'T', 'T', '5'}).bytes());
    EXPECT_EQ(status.report_id, 0xE6);
    EXPECT_EQ(status.status, 0x07);
    EXPECT_EQ(status.bit0, 1);
    EXPECT_EQ(status.bit1, 2);  // kept in place
    EXPECT_EQ(status.high_bits, 0x3Eu);
    EXPECT_EQ(status.byte3, 0x42);
}

// The query is the product-ID command with every further byte zero.
TEST_F(CommandTest, HardwareConfigurationIsAnswerByteTwo) {
    // The top bit of 0xA7 is set, so a sign-extended result would come back as 0xFFFFFFA7 and fail
    // the comparison.
    change_state([](CommandState& s) { s.second_generation.hardware_configuration = 0xA7; });
    EXPECT_EQ(tovarine_genII_query_hardware_configuration(device_), 0xA7u);
    EXPECT_EQ(sequence(), (strings{"set:e6", "get:e6"}));
    EXPECT_EQ(sent(0xE6), command({0xCD}).bytes());
    EXPECT_EQ(traffic_of(0xE6).at(1).bytes, Image(0xE6, 69).bytes());  // the read asks with the ID alone
}

// The answer is planted in the model, so this test covers the read path without relying on the
// GUID write.
TEST_F(CommandTest, HardwareGuidIsAnswerBytesFourToNineteen) {
    change_state([](CommandState& s) { s.second_generation.guid = guid_bytes; });
    const tovarine_genII_hardware_GUID guid = tovarine_genII_get_hardware_GUID(device_);
    EXPECT_EQ(sent(0xE6), command({'u'}).bytes());
    EXPECT_EQ(guid.report_id, 0xE6);
    // The length comes from guid_bytes, so exactly sixteen bytes of the record are compared.
    EXPECT_TRUE(std::equal(guid_bytes.begin(), guid_bytes.end(), guid.guid));
}

// Failure values: 0, an all-zero record or 0xFFFFFFFF, by command.
struct failure_case {
    const char* name;
    std::function<bool(tovarine_device*)> failed;  // the call returned its failure value
    // The name under which the fixture looks up the warning, so it must match the library
    // function's name exactly.
    const char* function;
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// The report ID is part of the check: a successful read sets it to 0xE6, so a zero there separates
// a failure from an answer whose fields happen to be zero.
bool zero_tuning(tovarine_device* d) {
    const tovarine_genII_tuning_status s = tovarine_genII_get_tuning_status(d);
    return s.report_id == 0 && s.status == 0 && s.bit0 == 0 && s.bit1 == 0 && s.high_bits == 0 && s.byte3 == 0;
}
// As with the tuning status, the zero report ID is what tells a failed read from a pad whose GUID
// is all zeros.
bool zero_guid(tovarine_device* d) {
    const tovarine_genII_hardware_GUID g = tovarine_genII_get_hardware_GUID(d);
    return g.report_id == 0 && std::all_of(std::begin(g.guid), std::end(g.guid), [](uint8_t b) { return b == 0; });
}
// A real answer is a single byte, at most 0xFF, so 0xFFFFFFFF cannot be mistaken for one.
bool no_configuration(tovarine_device* d) { return tovarine_genII_query_hardware_configuration(d) == 0xFFFFFFFFu; }

// These commands send and then read, so they can fail at either step and are run through both
// failure tests.
const failure_case query_cases[] = {
    {"TuningStatus", zero_tuning, "tovarine_genII_get_tuning_status"},
    {"HardwareGuid", zero_guid, "tovarine_genII_get_hardware_GUID"},
    {"HardwareConfiguration", no_configuration, "tovarine_genII_query_hardware_configuration"},
};
// These commands send and never read, so the failing-read test does not apply to them.
const failure_case plain_failures[] = {
    {"Tune", [](tovarine_device* d) { return tovarine_genII_tune(d) == 0; }, "tovarine_genII_tune"},
    {"AbortTune", [](tovarine_device* d) { return tovarine_genII_abort_tune(d) == 0; }, "tovarine_genII_abort_tune"},
    {"SetGuid", [](tovarine_device* d) { return tovarine_genII_set_hardware_GUID(d, guid_record()) == 0; },
     "tovarine_genII_set_hardware_GUID"},
};

class SecondGenerationFailures : public CommandTest, public testing::WithParamInterface<failure_case> {};

// Once the set is refused the function must give up. A read after it would appear as a second
// entry in the sequence and could overwrite the send's reason.
TEST_P(SecondGenerationFailures, ARefusedCommandIsNotFollowedByARead) {
    pad_.set_fault(0xE6, virtual_pad::FaultOn::Set, EIO);
    EXPECT_TRUE(GetParam().failed(device_));
    EXPECT_EQ(sequence(), strings{"set:e6!"});
    EXPECT_EQ(last_error(), send_failure(0xE6, EIO));
    EXPECT_EQ(warnings_of(GetParam().function), strings{"Unable to set report: " + send_failure(0xE6, EIO)});
}

using SecondGenerationQueries = SecondGenerationFailures;

// The alias reuses the fixture under a second suite name, so this test can be instantiated with
// the queries alone. A plain command would succeed under a fault on gets and fail the first check.
TEST_P(SecondGenerationQueries, AFailedReadGivesTheFailureValue) {
    pad_.set_fault(0xE6, virtual_pad::FaultOn::Get, EIO);
    EXPECT_TRUE(GetParam().failed(device_));
    EXPECT_EQ(sequence(), (strings{"set:e6", "get:e6!"}));
    // The text gives numbers in decimal: report 230 is 0xE6, and 5 is EIO on Linux.
    const std::string reason = "Problem getting HID report 230 (5): Input/output error";
    EXPECT_EQ(last_error(), reason);
    EXPECT_EQ(warnings_of(GetParam().function), strings{"Unable to get report: " + reason});
}

INSTANTIATE_TEST_SUITE_P(Queries, SecondGenerationFailures, testing::ValuesIn(query_cases),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });
// One suite is instantiated twice here, so the two prefixes, Queries and Plain, must differ.
INSTANTIATE_TEST_SUITE_P(Plain, SecondGenerationFailures, testing::ValuesIn(plain_failures),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Queries, SecondGenerationQueries, testing::ValuesIn(query_cases),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

// The expected byte 6 is written out by hand instead of being computed from the input, so the test
// does not repeat the library's own packing.
struct pen_case {
    const char* name;
    tovarine_simulated_pen_input input;
    uint8_t byte6;
};
void PrintTo(const pen_case& c, std::ostream* os) { *os << c.name; }

// The two byte-6 values share 0x10 and differ in the lowest bit, which is set for PenDown and
// clear for PenUp.
const pen_case pen_cases[] = {
    {"PenDown", {0x33, 0x42, 0x1234, 0x0567, 1}, 0x11},
    {"PenUp", {0x00, 0xFF, 0x0001, 0xFFFF, 0}, 0x10},
};

class SimulatedPen : public CommandTest, public testing::WithParamInterface<pen_case> {};

// Byte 1 is fixed at 0x64, and both coordinates go low byte first: a coordinate of 0x1234 is sent
// as 34 12. Bytes not set in the image are expected to be zero.
TEST_P(SimulatedPen, SendsTheSampleAsLaidOut) {
    const pen_case& c = GetParam();
    ASSERT_EQ(tovarine_simulate_pen_input(device_, &c.input), 1) << last_error();
    const Bytes expected = Image(0xFD, 67)
                               .u8(1, 0x64)
                               .u8(2, c.input.pass_through)
                               .u8(6, c.byte6)
                               .le16(7, c.input.x)
                               .le16(9, c.input.y)
                               .bytes();
    EXPECT_EQ(sent(0xFD), expected);
    // Model fields are read as decimal text, hence to_string: 0x1234 compares as "4660".
    EXPECT_EQ(pad_.get_field("simulated_pen.x"), std::to_string(c.input.x));
    EXPECT_EQ(pad_.get_field("simulated_pen.pen_down"), std::to_string(c.input.pen_down));
}

INSTANTIATE_TEST_SUITE_P(SecondGeneration, SimulatedPen, testing::ValuesIn(pen_cases),
                         [](const testing::TestParamInfo<pen_case>& info) { return info.param.name; });

TEST_F(CommandTest, ARefusedPenSampleWarns) {
    pad_.set_fault(0xFD, virtual_pad::FaultOn::Set, EIO);
    const tovarine_simulated_pen_input input{0, 1, 2, 3, 1};
    EXPECT_EQ(tovarine_simulate_pen_input(device_, &input), 0);
    EXPECT_EQ(warnings_of("tovarine_simulate_pen_input"), strings{"Unable to set report: " + send_failure(0xFD, EIO)});
    // A null sample is turned down with its own message, which must replace the reason left by the
    // refused send just before.
    EXPECT_EQ(tovarine_simulate_pen_input(device_, nullptr), 0);
    EXPECT_EQ(last_error(), "Simulated pen input is missing.");
}

}  // namespace
}  // namespace commands_test
