// The error-correction table write: pending edits dropped, command mode, the
// 2,200-poll interlock, the table, pen mode again; and where each failure
// leaves the pad.
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "report_fixture.h"

namespace parameters_test {
namespace {

using virtual_pad::Direction;

const char* const timeout_text =
    "Problem waiting for firmware interlock: device didn't respond in time, sleep: 2200, requested interlock: 1, "
    "Returned status: 1";

tovarine_hid_feature_error_correction_table table(uint8_t seed) {
    auto t = zeroed<tovarine_hid_feature_error_correction_table>();
    t.report_id = 0x55;  // not sent: the write puts in its own ID
    for (size_t i = 0; i < sizeof t.data; ++i) t.data[i] = static_cast<uint8_t>(i * 13 + seed);
    return t;
}

// The report the pad should receive for `t`, written byte by byte.
Bytes wire_of(const tovarine_hid_feature_error_correction_table& t) {
    Image image(0x1A, 2049);
    for (size_t i = 0; i < sizeof t.data; ++i) image.u8(1 + i, t.data[i]);
    return image.bytes();
}

Bytes md5(const uint8_t* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr), 1);
    return Bytes(digest, digest + length);
}

class ErrorCorrectionWriteTest : public ReportTest {
protected:
    // The sets the pad received, in order, each as its bytes (an errno'd one marked by its error).
    std::vector<virtual_pad::LoggedReport> sets() const {
        std::vector<virtual_pad::LoggedReport> found;
        for (const auto& report : traffic())
            if (report.direction == Direction::Set) found.push_back(report);
        return found;
    }
    std::string run_mode() const { return pad_.get_field("run_mode.mode"); }
};

TEST_F(ErrorCorrectionWriteTest, DropsEditsSwitchesModesAndSendsTheTable) {
    const auto t = table(3);
    ASSERT_EQ(tovarine_set_error_correction(device_, t), 1) << tovarine_get_last_error();
    const auto sent = sets();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0xAC, 0x00}));
    EXPECT_EQ(sent[1].bytes, (Bytes{0x0A, 0x00}));
    EXPECT_EQ(sent[2].bytes, wire_of(t));
    EXPECT_EQ(sent[3].bytes, (Bytes{0x0A, 0x02}));
    for (const auto& s : sent) EXPECT_EQ(s.error, 0);
    EXPECT_EQ(run_mode(), "2");
    EXPECT_EQ(count_messages("Firmware interlock successfully waited for, sleep: 2200, requested interlock: 1, "
                             "returned status: 0, took: 0"),
              1);

    // The pad now answers the new table, so a fresh UUID is its digest.
    uint8_t* uuid = tovarine_get_device_uuid(device_);
    ASSERT_NE(uuid, nullptr);
    EXPECT_EQ(Bytes(uuid, uuid + 16), md5(t.data, sizeof t.data));
    tovarine_free_device_uuid(uuid);
}

// Without the screen generation's commit, the region list's discards the edit.
TEST_F(ErrorCorrectionWriteTest, FallsBackToTheRegionCommit) {
    pad_.set_fault(0xAC, virtual_pad::FaultOn::Set, EIO);
    const auto t = table(4);
    ASSERT_EQ(tovarine_set_error_correction(device_, t), 1) << tovarine_get_last_error();
    const auto sent = sets();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0xAC, 0x00}));
    EXPECT_EQ(sent[0].error, EIO);
    EXPECT_EQ(sent[1].bytes, (Bytes{0x73, 0x00}));
    EXPECT_EQ(sent[2].bytes, (Bytes{0x0A, 0x00}));
    EXPECT_EQ(sent[3].bytes, wire_of(t));
    EXPECT_EQ(sent[4].bytes, (Bytes{0x0A, 0x02}));
}

// The switch to command mode keeps the error-correction flag busy for exactly
// as long as the mode change's own wait (500 polls) and the write's (2,200)
// last: the table is not sent, and pen mode is set again once the pad is free.
TEST_F(ErrorCorrectionWriteTest, InterlockTimeOutSendsNoTableAndRestoresPenMode) {
    pad_.with_model([](virtual_pad::PadModel& m) { m.busy_after_set[0x0A] = {0x01, 500 + 2200}; });
    EXPECT_EQ(tovarine_set_error_correction(device_, table(5)), 0);
    const auto sent = sets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes, (Bytes{0xAC, 0x00}));
    EXPECT_EQ(sent[1].bytes, (Bytes{0x0A, 0x00}));
    EXPECT_EQ(sent[2].bytes, (Bytes{0x0A, 0x02}));
    EXPECT_STREQ(tovarine_get_last_error(), timeout_text) << "the write's reason, not the mode change's";
    EXPECT_EQ(run_mode(), "2");

    size_t polls_after_switch = 0;
    bool switched = false;
    for (const auto& report : traffic()) {
        if (report.direction == Direction::Set && report.report_id == 0x0A && report.bytes[1] == 0x00) switched = true;
        if (report.direction == Direction::Set && report.report_id == 0x0A && report.bytes[1] == 0x02) break;
        if (switched && report.direction == Direction::Get && report.report_id == 0x0D) ++polls_after_switch;
    }
    EXPECT_EQ(polls_after_switch, 500u + 2200u + 1u) << "both waits in full, then the restore's first poll";
}

TEST_F(ErrorCorrectionWriteTest, AFailedSendRestoresPenMode) {
    for (const int error : {EIO, EPIPE}) {
        SCOPED_TRACE(strerror(error));
        pad_.clear_faults();
        pad_.set_field("run_mode.mode", "1");
        pad_.set_fault(0x1A, virtual_pad::FaultOn::Set, error);
        pad_.clear_log();
        const auto t = table(6);
        EXPECT_EQ(tovarine_set_error_correction(device_, t), 0);
        const auto sent = sets();
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[1].bytes, (Bytes{0x0A, 0x00}));
        EXPECT_EQ(sent[2].bytes, wire_of(t));
        EXPECT_EQ(sent[2].error, error);
        EXPECT_EQ(sent[3].bytes, (Bytes{0x0A, 0x02}));
        EXPECT_EQ(std::string(tovarine_get_last_error()),
                  "Problem sending HID report 26 (" + std::to_string(error) + "): " + strerror(error) + "\n");
        EXPECT_EQ(run_mode(), "2");
    }
}

}  // namespace
}  // namespace parameters_test
