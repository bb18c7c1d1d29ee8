// Two pads driven from two threads at once, each with its reader running, as
// the JavaScript binding's promise API does with one worker per pad: the
// library keeps no state between the calls of different records that one
// thread could spoil for the other (run under ThreadSanitizer too).
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/library.h"
#include "tovarine/input.h"
#include "tovarine/parameters.h"
#include "tovarine/reports.h"

namespace {

std::atomic<int> reports_heard{0};

void count(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) { ++reports_heard; }

class ParallelPads : public test_support::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        pads = {bed().add_pad(), bed().add_pad()};
        tovarine_list_devices(&list.head);
        devices = list.all();
        ASSERT_EQ(devices.size(), 2u);
        for (tovarine_device* device : devices) {
            ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
            tovarine_register_input_callback(device, count);
            tovarine_device_read_until_done(device);
        }
    }
    void TearDown() override {
        for (tovarine_device* device : devices) tovarine_device_read_done(device);
        LibraryTest::TearDown();
    }
    std::vector<virtual_pad::Pad> pads;
    DeviceList list;
    std::vector<tovarine_device*> devices;
};

// Each thread writes its own display settings, reads them back, and fails a
// read of its own pad: every answer and every reason is its own pad's.
TEST_F(ParallelPads, CallsOnTwoPadsFromTwoThreadsKeepTheirAnswersAndReasons) {
    pads[1].set_fault(TOVARINE_REPORT_CAPABILITIES, virtual_pad::FaultOn::Get, EIO);
    const std::string reason = "Problem getting HID report 11 (5): Input/output error\n";
    std::atomic<int> mismatches{0};
    auto drive = [&](size_t index) {
        tovarine_device* device = devices[index];
        for (int round = 0; round < 200; ++round) {
            tovarine_hid_feature_display_settings settings = {};
            settings.report_id = TOVARINE_REPORT_DISPLAY_SETTINGS;
            settings.brightness = static_cast<uint8_t>(index * 100 + round % 50);
            if (tovarine_set_display_settings(device, settings) != 1) ++mismatches;
            if (tovarine_get_display_settings(device).brightness != settings.brightness) ++mismatches;
            const bool read = tovarine_get_capabilities(device).report_id != 0;
            if (read != (index == 0)) ++mismatches;
            if (!read && tovarine_get_thread_last_error() != reason) ++mismatches;
            if (round % 20 == 0) pads[index].inject({0x01, 0x01, 0x10, 0x00, 0x20, 0x00});
        }
    };
    std::thread one(drive, 0), two(drive, 1);
    one.join();
    two.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reports_heard.load(), 0);
}

}  // namespace
