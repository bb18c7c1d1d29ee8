// The firmware interlock: polls of the device-status report until the
// requested busy flags clear, with its exact log and error texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "pad_fixture.h"

namespace protocol_test {
namespace {

// `polls` is the limit the caller asked for, not the number made; `took` counts the polls that
// still found a requested flag set. A pass on the third poll with a limit of 100 gives sleep: 100,
// took: 2.
std::string success_text(uint32_t polls, uint32_t mask, uint32_t status, uint32_t took) {
    return "Firmware interlock successfully waited for, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", returned status: " + std::to_string(status) +
           ", took: " + std::to_string(took);
}

// Matched in full, so the capital in "Returned status" counts: the success text has it in lower
// case.
std::string failure_text(uint32_t polls, uint32_t mask, uint32_t status) {
    return "Problem waiting for firmware interlock: device didn't respond in time, sleep: " + std::to_string(polls) +
           ", requested interlock: " + std::to_string(mask) + ", Returned status: " + std::to_string(status);
}

class InterlockTest : public PadTest {
protected:
    // Every report the pad saw was a 73-byte status request.
    void expect_status_polls(size_t count) {
        // traffic() holds whatever reached the pad since the last clear, so a report of another
        // kind fails the check too.
        const auto reports = traffic();
        EXPECT_EQ(reports.size(), count);
        for (const auto& r : reports) EXPECT_EQ(r.bytes, request(0x0D, 73));
    }
    std::vector<log_line> lines_of(const std::string& function) const {
        std::vector<log_line> found;
        for (const auto& line : log())
            if (line.function == function) found.push_back(line);
        return found;
    }
};

TEST_F(InterlockTest, FlagClearingOnTheThirdPollTookTwo) {
    // Bit 2 is mask 0x04. Two polls read it as busy and the third reads 0, hence status 0 and took
    // 2.
    pad_.set_busy(2, 2);
    EXPECT_EQ(wait_for_interlock(device_, 100, 0x04), 1);
    expect_status_polls(3);
    EXPECT_EQ(count_messages(success_text(100, 4, 0, 2)), 1);
    // Only its exit is logged, besides the success line.
    const auto own = lines_of("wait_for_interlock");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].level, "INFO");
    EXPECT_EQ(own[1].text, "<== Leaving Function");
}

TEST_F(InterlockTest, TimeOutReportsPollsMaskAndLastStatus) {
    // Bits 3 and 1 give status 8 + 2 = 10. Mask 8 covers bit 3 alone, yet the text carries the
    // whole status.
    pad_.set_busy(3, -1);
    pad_.set_busy(1, -1);
    EXPECT_EQ(wait_for_interlock(device_, 5, 0x08), 0);
    expect_status_polls(5);
    EXPECT_EQ(tovarine_get_last_error(), failure_text(5, 8, 10));
    EXPECT_EQ(count_messages("Error reported: " + failure_text(5, 8, 10)), 1);
    const auto own = lines_of("wait_for_interlock");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].level, "WARNING");
    EXPECT_EQ(own[1].text, "<== Leaving Function");
}

// The count is signed: 0 and 2^31 or more make no poll at all.
TEST_F(InterlockTest, NoPollsFailAtOnceWithStatusZero) {
    pad_.set_busy(0, -1);
    // Read as signed, 0x80000000 is -2147483648 and 0xFFFFFFFF is -1, so neither allows a poll.
    // The text still shows them unsigned, as in sleep: 4294967295.
    for (uint32_t polls : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(wait_for_interlock(device_, polls, 0x01), 0) << polls;
        EXPECT_EQ(tovarine_get_last_error(), failure_text(polls, 1, 0));
    }
    expect_status_polls(0);
}

TEST_F(InterlockTest, MaskZeroPassesOnTheFirstPoll) {
    // Six bits set make 63. Status AND 0 is 0, so a full busy status still passes.
    for (int bit = 0; bit < 6; ++bit) pad_.set_busy(bit, -1);
    EXPECT_EQ(wait_for_interlock(device_, 100, 0), 1);
    expect_status_polls(1);
    EXPECT_EQ(count_messages(success_text(100, 0, 63, 0)), 1);
}

// Bit 1 is in no mask the library waits on.
TEST_F(InterlockTest, BitOneAloneBlocksNoCaller) {
    pad_.set_busy(1, -1);
    for (uint32_t mask : {0x01u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x20u}) {
        pad_.clear_log();
        EXPECT_EQ(wait_for_interlock(device_, 3, mask), 1) << mask;
        expect_status_polls(1);
        EXPECT_EQ(count_messages(success_text(3, mask, 2, 0)), 1);
    }
}

TEST_F(InterlockTest, OtherBusyBitsDoNotBlockTheMask) {
    pad_.set_busy(4, -1);
    // The first wait below polls once and uses up one of the three busy reads of bit 5. The second
    // then finds it busy twice and passes with took 2, while bit 4 leaves 0x10 in the status.
    pad_.set_busy(5, 3);
    EXPECT_EQ(wait_for_interlock(device_, 10, 0x01), 1);
    expect_status_polls(1);
    EXPECT_EQ(wait_for_interlock(device_, 10, 0x20), 1);
    EXPECT_EQ(count_messages(success_text(10, 0x20, 0x10, 2)), 1);
}

// A pad that does not answer the status report lets the caller through.
TEST_F(InterlockTest, UnansweredStatusPassesWithStatusZero) {
    // Mask 0x3F covers bit 0, so an answered poll would have blocked; the pass comes from the
    // failed read.
    pad_.set_busy(0, -1);
    pad_.set_fault(0x0D, virtual_pad::FaultOn::Get, EIO);
    EXPECT_EQ(wait_for_interlock(device_, 100, 0x3F), 1);
    ASSERT_EQ(traffic().size(), 1u);
    EXPECT_NE(traffic()[0].error, 0);
    EXPECT_EQ(count_messages(success_text(100, 0x3F, 0, 0)), 1);
}

TEST_F(InterlockTest, LegacyFirmwarePassesSilentlyWithoutTraffic) {
    pad_.set_busy(0, -1);
    tovarine_set_legacy_firmware(7, true);
    const size_t lines_before = log().size();
    EXPECT_EQ(wait_for_interlock(device_, 100, 0x3F), 1);
    // Zero polls fail on other firmware, as tested above; here the legacy check comes before the
    // count.
    EXPECT_EQ(wait_for_interlock(device_, 0, 0x01), 1);
    EXPECT_TRUE(traffic().empty());
    EXPECT_EQ(log().size(), lines_before);

    // Reads that wait on the interlock go straight to their report.
    pad_.set_feature_image(0x1A, Image(0x1A, 2049).u8(1, 0x5A));
    EXPECT_EQ(tovarine_get_error_correction_table(device_).data[0], 0x5A);
    ASSERT_EQ(traffic().size(), 1u);
    EXPECT_EQ(traffic()[0].report_id, 0x1A);

    // Bit 0 has been busy throughout and blocks again now, so it was the setting that let the
    // waits through. The log is cleared because the table read is still in it.
    tovarine_set_legacy_firmware(0, false);
    pad_.clear_log();
    EXPECT_EQ(wait_for_interlock(device_, 2, 0x01), 0);
    expect_status_polls(2);
}

}  // namespace
}  // namespace protocol_test
