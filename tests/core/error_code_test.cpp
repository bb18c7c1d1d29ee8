// The code beside the last-error text, from real situations on a virtual
// pad, and the interrupt of a record's waits.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "support/library.h"
#include "support/waiting.h"
#include "tovarine/display.h"
#include "tovarine/protocol.h"
#include "tovarine/regions.h"
#include "tovarine/reports.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(const char* head, int error) {
    return std::string(head) + " (" + std::to_string(error) + "): " + strerror(error) + "\n";
}

long elapsed_ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class ErrorCodes : public test_support::OnePadTest {
protected:
    void Open() { ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error(); }

    // The thread's text, code, errno and system call after `call` failed.
    void ExpectFailure(const std::function<bool()>& failed, const std::string& text, tovarine_error_code code,
                       int system_error = 0, const char* system_call = "") {
        ASSERT_TRUE(failed()) << "the call succeeded";
        EXPECT_EQ(tovarine_get_thread_last_error(), text);
        EXPECT_EQ(tovarine_get_thread_last_error_code(), code);
        EXPECT_EQ(tovarine_get_last_error_code(), code);
        EXPECT_EQ(tovarine_get_thread_last_error_errno(), system_error);
        EXPECT_STREQ(tovarine_get_thread_last_error_syscall(), system_call);
    }
    bool CapabilitiesFail() { return tovarine_get_capabilities(device).report_id == 0; }
};

TEST_F(ErrorCodes, APadNeverOpenedIsNotOpenWhateverTheTextSays) {
    ExpectFailure([&] { return CapabilitiesFail(); }, "Report id 11 isn't supported by this device.\n",
                  TOVARINE_ERROR_NOT_OPEN);
    ExpectFailure([&] { return tovarine_device_draw_text(device, "x", 10, 10, 0, false) == 0; },
                  "Requested coordinate is off the screen in the horizontal direction.", TOVARINE_ERROR_NOT_OPEN);
    ExpectFailure([&] { return tovarine_close_device(device) == 0; }, "Device is already closed.",
                  TOVARINE_ERROR_NOT_OPEN);
}

TEST_F(ErrorCodes, OpeningTwiceAndNullRecords) {
    Open();
    ExpectFailure([&] { return tovarine_open_device(device) == 0; }, "Device is already open.",
                  TOVARINE_ERROR_ALREADY_OPEN);
    EXPECT_EQ(tovarine_device_is_open(device), 1) << "the first open stands";
    ExpectFailure([] { return tovarine_open_device(nullptr) == 0; },
                  "Parameter passed into tovarine_open_device was null.", TOVARINE_ERROR_INVALID_ARGUMENT);
    ExpectFailure([&] { return tovarine_device_draw_text(device, "x", 5000, 0, 0, false) == 0; },
                  "Requested coordinate is off the screen in the horizontal direction.",
                  TOVARINE_ERROR_INVALID_ARGUMENT);
}

TEST_F(ErrorCodes, AFaultIsIoWithItsErrnoAndAStallTooAndEnodevIsUnplugged) {
    Open();
    pad.set_fault(TOVARINE_REPORT_CAPABILITIES, virtual_pad::FaultOn::Get, EIO);
    ExpectFailure([&] { return CapabilitiesFail(); }, errno_text("Problem getting HID report 11", EIO),
                  TOVARINE_ERROR_IO, EIO, "ioctl");
    pad.set_fault(TOVARINE_REPORT_CAPABILITIES, virtual_pad::FaultOn::Get, ENODEV);
    ExpectFailure([&] { return CapabilitiesFail(); }, errno_text("Problem getting HID report 11", ENODEV),
                  TOVARINE_ERROR_UNPLUGGED, ENODEV, "ioctl");
}

TEST_F(ErrorCodes, TheInterlockTimingOutIsBusy) {
    Open();
    pad.set_busy(2, -1);
    ExpectFailure([&] { return tovarine_delete_region(device, 1) == 0; },
                  "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, "
                  "requested interlock: 4, Returned status: 4",
                  TOVARINE_ERROR_BUSY);
    pad.set_busy(2, 0);
}

TEST_F(ErrorCodes, AfterCloseNotOpenAfterUnplugUnplugged) {
    Open();
    tovarine_close_device(device);
    const std::string closed = errno_text("Problem getting HID report 11", EBADF);
    ExpectFailure([&] { return CapabilitiesFail(); }, closed, TOVARINE_ERROR_NOT_OPEN);

    Open();
    tovarine_device_read_until_done(device);
    pad.unplug();
    ASSERT_TRUE(test_support::eventually([&] { return tovarine_device_is_open(device) == 0; }));
    ExpectFailure([&] { return CapabilitiesFail(); }, closed, TOVARINE_ERROR_UNPLUGGED);
    // The reader closed it: closing again says so, and keeps it unplugged.
    tovarine_device_read_done(device);
    ExpectFailure([&] { return CapabilitiesFail(); }, closed, TOVARINE_ERROR_UNPLUGGED);
    ExpectFailure([&] { return tovarine_open_device(device) == 0; }, errno_text("Problem opening device", ENOENT),
                  TOVARINE_ERROR_UNPLUGGED, ENOENT, "open");
    pad.replug();
    Open();
    tovarine_close_device(device);
    ExpectFailure([&] { return CapabilitiesFail(); }, closed, TOVARINE_ERROR_NOT_OPEN);
}

TEST_F(ErrorCodes, AReportTheDescriptorLacksIsUnsupported) {
    virtual_pad::PadOptions options;
    std::vector<virtual_pad::DeclaredReport> reports;
    for (const auto& report : virtual_pad::default_reports())
        if (report.id != TOVARINE_REPORT_CAPABILITIES) reports.push_back(report);
    options.report_descriptor = virtual_pad::build_report_descriptor(reports);
    bed().add_pad(options);
    DeviceList two;
    tovarine_list_devices(&two.head);
    ASSERT_EQ(two.all().size(), 2u);
    tovarine_device* lacking = two.all()[1];
    ASSERT_EQ(tovarine_open_device(lacking), 1) << tovarine_get_last_error();
    EXPECT_EQ(tovarine_get_capabilities(lacking).report_id, 0);
    EXPECT_STREQ(tovarine_get_thread_last_error(), "Report id 11 isn't supported by this device.\n");
    EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_UNSUPPORTED);
    tovarine_close_device(lacking);
}

TEST_F(ErrorCodes, EachThreadKeepsItsOwnCode) {
    ASSERT_TRUE(CapabilitiesFail());
    std::thread([] {
        EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_NONE) << "a thread that never failed";
        tovarine_report_error_internal("on a worker");
        EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_FAILED);
        tovarine_report_error_code_internal(TOVARINE_ERROR_IO, EPIPE, "write", "piped");
        EXPECT_EQ(tovarine_get_thread_last_error_errno(), EPIPE);
    }).join();
    EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_NOT_OPEN);
    EXPECT_EQ(tovarine_get_thread_last_error_errno(), 0);
    EXPECT_EQ(tovarine_get_last_error_code(), TOVARINE_ERROR_IO) << "the process-wide code is the latest of all";
    EXPECT_STREQ(tovarine_get_last_error(), "piped");
}

// The initialisation wait gives up after about ten seconds; a fetch that
// then fails keeps its text, and the code says why it failed.
TEST_F(ErrorCodes, AnOpenThatFailsAfterTheInitialisationWaitGaveUpIsBusy) {
    pad.set_fault(TOVARINE_REPORT_DISPLAY_INFO, virtual_pad::FaultOn::Get, EIO);
    ASSERT_EQ(tovarine_open_device(device), 0);
    const std::string text = tovarine_get_thread_last_error();
    EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_IO) << "a pad that has started: the fault itself";

    pad.set_initializing(-1);
    const Clock::time_point start = Clock::now();
    ExpectFailure([&] { return tovarine_open_device(device) == 0; }, text, TOVARINE_ERROR_BUSY, EIO, "ioctl");
    EXPECT_GE(elapsed_ms(start), 9000) << "the wait gave up early";
    pad.set_initializing(0);
}

// ---- the interrupt ---------------------------------------------------------

TEST_F(ErrorCodes, AnInterruptEndsAnOpenThatWaitsForInitialisation) {
    pad.set_initializing(-1);
    const Clock::time_point start = Clock::now();
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tovarine_interrupt_device(device);
    });
    ExpectFailure([&] { return tovarine_open_device(device) == 0; },
                  "Opening was interrupted while the device was initialising.", TOVARINE_ERROR_ABORTED);
    interrupter.join();
    const long took = elapsed_ms(start);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1500) << "the open ended long after the interrupt";
    EXPECT_EQ(tovarine_device_is_open(device), 0);
    EXPECT_EQ(pad.open_descriptors(), 0u) << "the node is closed again";

    // Set, it stays set: the next open fails at its first wait.
    ExpectFailure([&] { return tovarine_open_device(device) == 0; },
                  "Opening was interrupted while the device was initialising.", TOVARINE_ERROR_ABORTED);
    EXPECT_EQ(tovarine_device_interrupted(device), 1);
    tovarine_clear_device_interrupt(device);
    EXPECT_EQ(tovarine_device_interrupted(device), 0);
    pad.set_initializing(0);
    Open();
}

TEST_F(ErrorCodes, AnInterruptEndsAnInterlockWait) {
    Open();
    pad.set_busy(2, -1);
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tovarine_interrupt_device(device);
    });
    const Clock::time_point start = Clock::now();
    ExpectFailure([&] { return wait_for_interlock(device, 5000, TOVARINE_INTERLOCK_REGIONS) == 0; },
                  "Problem waiting for firmware interlock: the wait was interrupted, sleep: 5000, requested "
                  "interlock: 4, Returned status: 4",
                  TOVARINE_ERROR_ABORTED);
    interrupter.join();
    EXPECT_LT(elapsed_ms(start), 2500) << "the interlock ran on to its time-out";
    tovarine_clear_device_interrupt(device);
    pad.set_busy(2, 0);
}

TEST_F(ErrorCodes, WhileTheInterruptIsSetTheCallerSendsNothingAfterwardsItDoes) {
    Open();
    tovarine_interrupt_device(device);
    pad.clear_log();
    EXPECT_EQ(tovarine_delete_region(device, 1), 0);
    EXPECT_EQ(tovarine_get_thread_last_error_code(), TOVARINE_ERROR_ABORTED);
    EXPECT_TRUE(pad.log().empty()) << "not even a status poll";
    tovarine_clear_device_interrupt(device);
    EXPECT_EQ(tovarine_delete_region(device, 1), 1) << tovarine_get_last_error();
    bool sent = false;
    for (const auto& logged : pad.log()) sent = sent || logged.report_id == TOVARINE_REPORT_DELETE_REGION;
    EXPECT_TRUE(sent);
}

TEST_F(ErrorCodes, NullRecordsAreRefused) {
    EXPECT_EQ(tovarine_interrupt_device(nullptr), 0);
    EXPECT_EQ(tovarine_clear_device_interrupt(nullptr), 0);
    EXPECT_EQ(tovarine_device_interrupted(nullptr), 0);
}

}  // namespace
