// Failed reads: an all-zero record, and one WARNING line for the older
// generation only.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "pad_fixture.h"

namespace protocol_test {
namespace {

// Makes reads fail on the virtual pad and checks both what the caller gets back and what is
// logged. The helpers turn each get, by value or through its _ref form, into the same kind of
// predicate: call it on a device and tell whether the record is all zero. The tests put a fault or
// a stuck busy flag on the pad, run the predicates, then compare the pad's traffic, the WARNING
// lines and the last error.
template <class Record>
bool all_zero(const Record& record) {
    Record zero;
    // memcmp looks at padding bytes as well, so the reference record is cleared as raw memory
    // instead of member by member.
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

// Calls a get and tells whether its record came back all zero with report_id 0.
template <class Record>
std::function<bool(tovarine_device*)> zero_from(Record (*get)(tovarine_device*)) {
    // The function pointer is captured by value, so the predicate stays usable after this helper
    // has returned.
    return [get](tovarine_device* device) {
        const Record r = get(device);
        return r.report_id == 0 && all_zero(r);
    };
}

// The same through a _ref form whose record starts out full of garbage.
template <class Record>
std::function<bool(tovarine_device*)> zero_from_ref(void (*ref)(tovarine_device*, Record*)) {
    return [ref](tovarine_device* device) {
        Record r;
        // With 0xAB in every byte, a get that returned early without clearing the record would be
        // caught.
        std::memset(&r, 0xAB, sizeof r);
        ref(device, &r);
        return r.report_id == 0 && all_zero(r);
    };
}

struct failing_read {
    const char* function;  // the function the WARNING line names
    uint8_t id;
    std::function<bool(tovarine_device*)> zero;
};

// The first line of the last error: a driver text may end in a newline,
// which then ends the log line too.
std::string first_line(const char* text) {
    const std::string all = text;
    // Without a newline, find gives npos and substr returns the whole text.
    return all.substr(0, all.find('\n'));
}

class FailedReadTest : public PadTest {};

TEST_F(FailedReadTest, OlderGenerationYieldsZeroAndOneWarning) {
    // The _ref rows carry the plain function's name too: the WARNING line is expected to name that
    // one whichever form was called.
    const failing_read cases[] = {
        {"tovarine_get_capabilities", 0x0B, zero_from(tovarine_get_capabilities)},
        {"tovarine_get_capabilities", 0x0B, zero_from_ref(tovarine_get_capabilities_ref)},
        {"tovarine_get_display_info", 0x64, zero_from(tovarine_get_display_info)},
        {"tovarine_get_display_info", 0x64, zero_from_ref(tovarine_get_display_info_ref)},
        {"tovarine_get_version", 0x16, zero_from(tovarine_get_version)},
        {"tovarine_get_version", 0x16, zero_from_ref(tovarine_get_version_ref)},
        {"tovarine_get_serial_number", 0x1B, zero_from(tovarine_get_serial_number)},
        {"tovarine_get_serial_number", 0x1B, zero_from_ref(tovarine_get_serial_number_ref)},
        {"tovarine_get_coordinate_range", 0x17, zero_from(tovarine_get_coordinate_range)},
        {"tovarine_get_coordinate_range", 0x17, zero_from_ref(tovarine_get_coordinate_range_ref)},
        {"tovarine_get_contact_count_maximum", 0x10, zero_from(tovarine_get_contact_count_maximum)},
        {"tovarine_get_contact_count_maximum", 0x10, zero_from_ref(tovarine_get_contact_count_maximum_ref)},
        {"tovarine_get_operating_modes", 0x28, zero_from(tovarine_get_operating_modes)},
        {"tovarine_get_operating_modes", 0x28, zero_from_ref(tovarine_get_operating_modes_ref)},
        {"tovarine_get_calibrate_state", 0x82, zero_from(tovarine_get_calibrate_state)},
        {"tovarine_get_calibrate_state", 0x82, zero_from_ref(tovarine_get_calibrate_state_ref)},
        {"tovarine_get_power_state", 0x15, zero_from(tovarine_get_power_state)},
        {"tovarine_get_error_correction_table", 0x1A, zero_from(tovarine_get_error_correction_table)},
        {"tovarine_get_error_correction_table", 0x1A, zero_from_ref(tovarine_get_error_correction_table_ref)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Drops the previous row's fault, so that the report under test is the one that fails.
        pad_.clear_faults();
        pad_.set_fault(c.id, virtual_pad::FaultOn::Get, EIO);
        // Messages from earlier rows still count here, so the check below is for growth by one,
        // not for a total of one.
        const size_t warnings_before = messages_starting("Unable to get report: ").size();
        // Neighbouring rows read the same report; without this the second would find two reads in
        // the traffic instead of one.
        pad_.clear_log();
        EXPECT_TRUE(c.zero(device_));
        // The read was really tried, and failed.
        const auto reads = traffic_of(c.id);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_NE(reads[0].error, 0);
        const auto warnings = messages_starting("Unable to get report: ");
        // Fatal on a mismatch, because back() below needs at least one element.
        ASSERT_EQ(warnings.size(), warnings_before + 1);
        EXPECT_EQ(warnings.back().function, c.function);
        EXPECT_EQ(warnings.back().level, "WARNING");
        EXPECT_EQ(warnings.back().text, "Unable to get report: " + first_line(tovarine_get_last_error()));
        EXPECT_NE(std::string(tovarine_get_last_error()), "");
    }
}

TEST_F(FailedReadTest, DeviceStatusFailsSilently) {
    pad_.set_fault(0x0D, virtual_pad::FaultOn::Get, EIO);
    EXPECT_TRUE(zero_from_ref(tovarine_get_device_status_ref)(device_));
    EXPECT_TRUE(zero_from(tovarine_get_device_status)(device_));
    // One read for each of the two calls, so a failed status read is not retried.
    EXPECT_EQ(traffic_of(0x0D).size(), 2u);
    EXPECT_TRUE(messages_starting("Unable to get report: ").empty());
    for (const auto& line : log()) {
        const bool status_function =
            line.function == "tovarine_get_device_status_ref" || line.function == "tovarine_get_device_status";
        // Lines from other functions are not judged here; the two status functions may log at
        // FINEST and nothing higher.
        if (status_function) {
            EXPECT_EQ(line.level, "FINEST") << line.text;
        }
    }
}

TEST_F(FailedReadTest, ANullRecordIsLeftAlone) {
    // Gives the pad a readable status report, so the empty traffic below comes from the null
    // record and not from a missing image.
    pad_.set_feature_image(0x0D, Image(0x0D, 73).u8(1, 1));
    tovarine_get_device_status_ref(device_, nullptr);
    tovarine_get_capabilities_ref(device_, nullptr);
    EXPECT_TRUE(traffic().empty());
}

// The interlock's text is left for the caller; no read is tried.
TEST_F(FailedReadTest, CalibrationStateSkipsItsReadWhenItsFlagStaysBusy) {
    // A count of -1 keeps the flag busy for the whole wait. Flag 5 is the interlock that the text
    // below calls 32, which is 1 << 5.
    pad_.set_busy(5, -1);
    EXPECT_TRUE(zero_from(tovarine_get_calibrate_state)(device_));
    EXPECT_TRUE(traffic_of(0x82).empty());
    // The number of polls equals the sleep count in the error text: the wait gave up after 2103
    // busy answers.
    EXPECT_EQ(traffic_of(0x0D).size(), 2103u);
    EXPECT_STREQ(tovarine_get_last_error(),
                 "Problem waiting for firmware interlock: device didn't respond in time, sleep: 2103, requested "
                 "interlock: 32, Returned status: 32");
    EXPECT_TRUE(messages_starting("Unable to get report: ").empty());
}

TEST_F(FailedReadTest, ErrorCorrectionTableSkipsItsReadWhenItsFlagStaysBusy) {
    // This get waits on flag 0 and has a much shorter limit than the calibration one: 100 polls,
    // after which the table is not requested.
    pad_.set_busy(0, -1);
    EXPECT_TRUE(zero_from(tovarine_get_error_correction_table)(device_));
    EXPECT_TRUE(traffic_of(0x1A).empty());
    EXPECT_EQ(traffic_of(0x0D).size(), 100u);
    EXPECT_TRUE(messages_starting("Unable to get report: ").empty());
}

}  // namespace
}  // namespace protocol_test
