// Each thread's own last-error text: a failure read right after it on the
// same thread is that failure's reason, whatever other threads report
// meanwhile, while the process-wide text still holds the latest of all.
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "support/library.h"
#include "support/waiting.h"
#include "tovarine/commands.h"
#include "tovarine/input.h"

namespace {

std::string errno_text(const char* format_head, int error) {
    return std::string(format_head) + " (" + std::to_string(error) + "): " + strerror(error) + "\n";
}

// Reports "other" as fast as it can until stopped, as a busy reader would.
class Hammer {
public:
    Hammer()
        : thread_([this] {
              while (!stop_) tovarine_report_error_internal("other");
          }) {}
    ~Hammer() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(ThreadLastError, EachThreadKeepsItsOwnReasonAndTheProcessTextTheLatest) {
    std::thread([] { EXPECT_STREQ(tovarine_get_thread_last_error(), "") << "a thread that never failed"; }).join();
    tovarine_report_error_internal("first on main");
    std::thread([] {
        tovarine_report_error_internal("on a worker");
        EXPECT_STREQ(tovarine_get_thread_last_error(), "on a worker");
    }).join();
    EXPECT_STREQ(tovarine_get_thread_last_error(), "first on main");
    EXPECT_STREQ(tovarine_get_last_error(), "on a worker");
}

TEST(ThreadLastError, LongMessagesAreCutAt1022CharactersInBoth) {
    const std::string long_text(2000, 'y');
    tovarine_report_error_internal("%s", long_text.c_str());
    EXPECT_EQ(std::string(tovarine_get_thread_last_error()), std::string(1022, 'y'));
    EXPECT_EQ(std::string(tovarine_get_last_error()), std::string(1022, 'y'));
}

class ThreadLastErrorOnAPad : public test_support::OnePadTest {
protected:
    void SetUp() override {
        OnePadTest::SetUp();
        ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    }
};

test_support::Inbox<uint8_t> delivered;

void collect(tovarine_device*, tovarine_input_report*, uint8_t type, uint8_t*, uint32_t) { delivered.push(type); }

TEST_F(ThreadLastErrorOnAPad, TheReadersUnknownReportNeverReplacesTheCallersReason) {
    delivered.clear();
    tovarine_register_input_callback(device, collect);
    tovarine_device_read_until_done(device);
    pad.set_fault(TOVARINE_REPORT_CAPABILITIES, virtual_pad::FaultOn::Get, EIO);
    ASSERT_EQ(tovarine_get_capabilities(device).report_id, 0);
    const std::string reason = errno_text("Problem getting HID report 11", EIO);
    EXPECT_EQ(tovarine_get_thread_last_error(), reason);

    // The reader reports the unknown report before it delivers the next one.
    pad.inject({0x05, 0, 0, 0, 0, 0, 0});
    pad.inject({0x01, 0x01, 0x10, 0x00, 0x20, 0x00});
    ASSERT_TRUE(delivered.wait_for(1));
    EXPECT_STREQ(tovarine_get_last_error(), "Unknown input report in buffer.");
    EXPECT_EQ(tovarine_get_thread_last_error(), reason);
}

// The serial-number write restores the run mode after a failed send and then
// reports the send's reason again: that reason must be the send's own even
// while other threads keep reporting.
TEST_F(ThreadLastErrorOnAPad, AReasonQuotedAgainIsTheCallersOwn) {
    pad.set_fault(TOVARINE_REPORT_SERIAL_NUMBER, virtual_pad::FaultOn::Set, EIO);
    const std::string reason = errno_text("Problem sending HID report 27", EIO);
    Hammer hammer;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_EQ(tovarine_set_serial_number(device, "SN", 2), 0);
        ASSERT_EQ(tovarine_get_thread_last_error(), reason) << "attempt " << attempt;
    }
}

}  // namespace
