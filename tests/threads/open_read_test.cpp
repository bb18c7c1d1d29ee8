// Opening, closing and the reader thread, through the Linux driver and the
// virtual pad.
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "support/library.h"
#include "support/waiting.h"
#include "syscall_hooks.h"
#include "tovarine/fonts.h"
#include "tovarine/input.h"

namespace {

using test_support::eventually;
using virtual_pad::Bytes;

struct Received {
    uint8_t type;
    tovarine_input_report report;
    Bytes raw;
};
test_support::Inbox<Received> inbox;

void collect(tovarine_device*, tovarine_input_report* report, uint8_t type, uint8_t* raw, uint32_t length) {
    inbox.push(Received{type, *report, Bytes(raw, raw + length)});
}

bool is_registered_open(tovarine_device* device) { return test_support::open_registry_entries(device) != 0; }

std::string errno_text(const char* format_head, int error) {
    return std::string(format_head) + " (" + std::to_string(error) + "): " + strerror(error) + "\n";
}

class OpenRead : public test_support::OnePadTest {
protected:
    void SetUp() override {
        inbox.clear();
        OnePadTest::SetUp();
    }
    void open_and_read() {
        ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
        tovarine_register_input_callback(device, collect);
        tovarine_device_read_until_done(device);
        ASSERT_NE(device->read_thread, 0u);
    }
};

TEST_F(OpenRead, OpenCachesThePadAndCloseReleasesIt) {
    ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    EXPECT_EQ(device->is_open, 1);
    EXPECT_NE(device->display_info.report_id, 0);
    EXPECT_EQ(std::to_string(device->display_info.width), pad.get_field("display_info.width"));
    EXPECT_EQ(std::to_string(device->display_info.region_count), pad.get_field("display_info.region_count"));
    EXPECT_NE(device->version.report_id, 0);
    EXPECT_EQ(std::to_string(device->version.firmware_version[0]), pad.get_field("version.firmware_major"));
    EXPECT_NE(device->regions, nullptr);
    EXPECT_NE(device->uuid, nullptr);
    EXPECT_NE(device->input_callbacks, nullptr);
    EXPECT_EQ(device->font, &tovarine_default);
    EXPECT_TRUE(is_registered_open(device));

    EXPECT_EQ(tovarine_open_device(device), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Device is already open.");
    EXPECT_EQ(device->is_open, 1);

    EXPECT_EQ(tovarine_close_device(device), 1);
    EXPECT_EQ(device->is_open, 0);
    EXPECT_EQ(device->regions, nullptr);
    EXPECT_EQ(device->uuid, nullptr);
    EXPECT_EQ(device->input_callbacks, nullptr);
    EXPECT_EQ(device->fd, -1);
    EXPECT_NE(device->display_info.report_id, 0) << "display information is kept after close";
    EXPECT_FALSE(is_registered_open(device));

    EXPECT_EQ(tovarine_close_device(device), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Device is already closed.");
}

TEST_F(OpenRead, NullDevicesAreRefused) {
    EXPECT_EQ(tovarine_open_device(nullptr), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Parameter passed into tovarine_open_device was null.");
    EXPECT_EQ(tovarine_close_device(nullptr), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Parameter passed into tovarine_close_device was null.");
}

TEST_F(OpenRead, AFailedFetchLeavesTheRecordClosedAndReusable) {
    constexpr uint8_t version_report = 0x16;
    pad.set_fault(version_report, virtual_pad::FaultOn::Get, EIO);
    EXPECT_EQ(tovarine_open_device(device), 0);
    EXPECT_EQ(std::string(tovarine_get_last_error()), errno_text("Problem getting HID report 22", EIO));
    EXPECT_EQ(device->is_open, 0);
    EXPECT_EQ(device->regions, nullptr);
    EXPECT_EQ(device->uuid, nullptr);
    EXPECT_EQ(device->input_callbacks, nullptr);
    EXPECT_EQ(device->fd, -1);
    EXPECT_FALSE(is_registered_open(device));

    pad.clear_faults();
    EXPECT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
}

TEST_F(OpenRead, OpenWaitsAboutTenSecondsForAPadThatStaysInitialising) {
    pad.set_initializing(-1);
    pad.clear_log();
    ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    // The status reads that precede the first fetch of the open.
    int status_reads = 0;
    for (const auto& report : pad.log()) {
        if (report.report_id != 0x0D) break;
        ++status_reads;
    }
    EXPECT_EQ(status_reads, 100) << "one status read per 100 ms sleep, at most 100";
}

TEST_F(OpenRead, ClearLastErrorSendsTheZeroedStatusReport) {
    ASSERT_EQ(tovarine_open_device(device), 1);
    pad.clear_log();
    EXPECT_EQ(tovarine_clear_last_error(device), 1);
    auto log = pad.log();
    ASSERT_EQ(log.size(), 1u);
    Bytes expected(73, 0);
    expected[0] = 0x0D;
    EXPECT_EQ(log[0].direction, virtual_pad::Direction::Set);
    EXPECT_EQ(log[0].bytes, expected);
}

TEST_F(OpenRead, TheReaderDeliversReportsInOrderAndDropsMalformedOnes) {
    open_and_read();
    const Bytes coordinate = {0x01, 0x11, 0x10, 0x01, 0x20, 0x00};
    pad.inject(coordinate);
    pad.inject({0x01, 0x01});              // too short
    pad.inject({0x05, 0, 0, 0, 0, 0, 0});  // unknown report
    pad.inject({0x01, 0x00, 0x02, 0x00, 0x03, 0x00});
    ASSERT_TRUE(inbox.wait_for(2));
    ASSERT_TRUE(eventually([&] { return strcmp(tovarine_get_last_error(), "Unknown input report in buffer.") == 0; }));
    auto items = inbox.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, 1);
    EXPECT_EQ(items[0].raw, coordinate);
    EXPECT_EQ(items[0].report.coordinate.x, 0x110);
    EXPECT_EQ(items[0].report.coordinate.y, 0x20);
    EXPECT_EQ(items[0].report.coordinate.sample_info.down, 1);
    EXPECT_EQ(items[1].report.coordinate.x, 2);
    EXPECT_EQ(items[1].report.coordinate.sample_info.down, 0);

    tovarine_device_read_done(device);
    EXPECT_EQ(device->read_thread, 0u);
    EXPECT_EQ(device->is_open, 0);
}

// The pad reports the region under the pen; the library turns samples on a
// button region into button events by the table it read at open.
TEST_F(OpenRead, PenStrokesOnAButtonBecomeButtonEvents) {
    pad.set_field("region.1.type", "0");  // a container
    pad.set_field("region.3.number", "3");
    pad.set_field("region.3.type", "1");  // a button
    pad.set_field("region.3.caption", "OK");
    open_and_read();
    auto types = [](const std::vector<Received>& items) {
        std::vector<int> result;
        for (const auto& item : items) result.push_back(item.type);
        return result;
    };
    // Press and lift on the button: 3 pen-down samples and the pen-up one.
    ASSERT_EQ(pad.stroke({{50, 20, 3}, {51, 20, 3}, {52, 21, 3}}), 4);
    ASSERT_TRUE(inbox.wait_for(4));
    auto press = inbox.items();
    EXPECT_EQ(types(press), (std::vector<int>{TOVARINE_INPUT_BUTTON_DOWN, TOVARINE_INPUT_BUTTON_MOVE,
                                              TOVARINE_INPUT_BUTTON_MOVE, TOVARINE_INPUT_BUTTON_PRESS}));
    for (const auto& item : press) {
        ASSERT_NE(item.report.button.region, nullptr);
        EXPECT_EQ(item.report.button.region, &device->regions[2]) << "entry 3 of the cached table";
        EXPECT_EQ(item.report.button.region->region_number, 3);
    }
    EXPECT_EQ(press[1].report.button.x, 51);
    EXPECT_EQ(device->button_down, 0);

    // Down on the button, then sliding onto the container.
    inbox.clear();
    ASSERT_EQ(pad.stroke({{50, 20, 3}, {80, 30, 1}, {90, 30, 1}}), 4);
    ASSERT_TRUE(inbox.wait_for(4));
    auto slide = inbox.items();
    EXPECT_EQ(types(slide), (std::vector<int>{TOVARINE_INPUT_BUTTON_DOWN, TOVARINE_INPUT_BUTTON_UP,
                                              TOVARINE_INPUT_EXTENDED_COORDINATE, TOVARINE_INPUT_EXTENDED_COORDINATE}));
    EXPECT_EQ(slide[1].report.button.region, &device->regions[2]) << "ButtonUp names the button the press began on";
    EXPECT_EQ(slide[2].report.coordinate.region, 1);
    EXPECT_EQ(slide[3].report.coordinate.sample_info.down, 0);
}

TEST_F(OpenRead, ACallbackRegisteredTwiceRunsTwiceUntilUnregistered) {
    ASSERT_EQ(tovarine_open_device(device), 1);
    tovarine_register_input_callback(device, collect);
    tovarine_register_input_callback(device, collect);
    tovarine_unregister_input_callback(device, collect);
    tovarine_register_input_callback(device, collect);
    tovarine_device_read_until_done(device);
    pad.inject({0x01, 0x00, 0x02, 0x00, 0x03, 0x00});
    ASSERT_TRUE(inbox.wait_for(2));
    tovarine_device_read_done(device);
    EXPECT_EQ(inbox.items().size(), 2u);
}

TEST_F(OpenRead, UnplugWhileReadingClosesTheDeviceFromItsReader) {
    open_and_read();
    pad.unplug();
    ASSERT_TRUE(eventually([&] { return tovarine_device_is_open(device) == 0; }));
    ASSERT_TRUE(eventually([&] { return !is_registered_open(device); }));
    EXPECT_EQ(std::string(tovarine_get_last_error()), errno_text("Problem reading from the device", EIO));
    EXPECT_EQ(device->fd, -1);
    EXPECT_NE(device->read_thread, 0u) << "the handle stays until read_done";
    tovarine_device_read_done(device);
    EXPECT_EQ(device->read_thread, 0u);
    EXPECT_STREQ(tovarine_get_last_error(), "Device is already closed.");
}

TEST_F(OpenRead, ReadDoneWithoutAReaderDoesNothing) {
    ASSERT_EQ(tovarine_open_device(device), 1);
    tovarine_device_read_done(device);
    EXPECT_EQ(device->is_open, 1);
    EXPECT_EQ(device->read_thread, 0u);
}

TEST_F(OpenRead, CallbackRegistrationOnAClosedDeviceAddsNothing) {
    test_support::LogCapture capture("INFO");
    tovarine_destroy();
    tovarine_init();
    tovarine_report_error_internal("untouched");
    tovarine_register_input_callback(device, collect);
    EXPECT_EQ(device->input_callbacks, nullptr);
    tovarine_unregister_input_callback(device, collect);
    EXPECT_STREQ(tovarine_get_last_error(), "untouched");
    EXPECT_EQ(capture.count("Successfully added input callback to list."), 1);
    EXPECT_EQ(capture.count("Callbacks list is empty, nothing to remove."), 1);
}

// A caller that runs its own loop: one step waits for the next report and
// reads it, whether it waits already or comes during the wait.
TEST_F(OpenRead, OneReadStepWaitsForTheNextReportAndReadsIt) {
    ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    tovarine_register_input_callback(device, collect);
    ASSERT_TRUE(pad.inject({0x01, 0x01, 0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(tovarine_device_read(device), 1);
    EXPECT_EQ(inbox.items().size(), 1u) << "a waiting report";
    auto step = std::async(std::launch::async, [&] { return tovarine_device_read(device); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the step is in its wait now
    ASSERT_TRUE(pad.inject({0x01, 0x01, 0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(step.get(), 1);
    EXPECT_EQ(inbox.items().size(), 2u) << "the report that came during the wait";
    tovarine_close_device(device);
}

// The feeder keeps the pad's queue full, so the reader always finds a report:
// the close still gets the reader's exclusion after the report in hand, not
// only once the stream stops (the feeder gives up after 20 s).
TEST_F(OpenRead, CloseFromAnotherThreadWhileReportsStreamIsSafe) {
    open_and_read();
    std::atomic<bool> stop{false};
    std::atomic<bool> feeder_gave_up{false};
    std::thread feeder([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop) {
            if (!pad.inject({0x01, 0x01, 0x05, 0x00, 0x06, 0x00})) std::this_thread::yield();  // the queue is full
            if (std::chrono::steady_clock::now() > limit) {
                feeder_gave_up = true;
                return;
            }
        }
    });
    ASSERT_TRUE(inbox.wait_for(20));
    tovarine_device_read_done(device);
    stop = true;
    feeder.join();
    EXPECT_FALSE(feeder_gave_up) << "the close waited for the stream to stop";
    EXPECT_EQ(device->is_open, 0);
    size_t delivered = inbox.items().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(inbox.items().size(), delivered) << "a report was delivered after read_done returned";
}

// A wait that says "readable" and a read that then finds nothing: the read
// must not block inside the reader's exclusive step, or close() waits for
// the next report, which may never come.
TEST_F(OpenRead, StaleReadinessNeverHoldsCloseBehindTheRead) {
    ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    tovarine_register_input_callback(device, collect);
    syscall_hooks::fake_readiness_once(device->fd);
    tovarine_device_read_until_done(device);
    ASSERT_TRUE(eventually(syscall_hooks::readiness_faked));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader is in its read now

    auto closing = std::async(std::launch::async, [&] { return tovarine_close_device(device); });
    const bool closed = closing.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!closed) pad.inject({0x01, 0x00, 0x01, 0x00, 0x01, 0x00});  // lets a blocked read return
    EXPECT_TRUE(closed) << "close waited behind a read that found nothing";
    EXPECT_EQ(closing.get(), 1) << tovarine_get_last_error();
}

// After an unplug the reader closes the descriptor. A feature call on
// another thread that already holds the number must finish with it before
// the number is given back to the system, where the next open may reuse it.
TEST_F(OpenRead, AFeatureCallNeverReachesTheDescriptorTheReaderClosed) {
    open_and_read();
    constexpr size_t status_length = 73;
    syscall_hooks::HeldIoctl held(device->fd, HIDIOCGFEATURE(status_length));
    tovarine_hid_feature_device_status status{};
    status.report_id = 0xFF;
    std::thread caller([&] { status = tovarine_get_device_status(device); });
    ASSERT_TRUE(held.wait_until_held(std::chrono::seconds(5)));

    pad.unplug();
    EXPECT_TRUE(eventually([&] { return tovarine_device_is_open(device) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // room for the reader's close to finish
    held.release();
    caller.join();
    EXPECT_FALSE(held.reached_another_file()) << "the transfer went on with a descriptor number it no longer owned";
    EXPECT_EQ(status.report_id, 0) << "the pad is gone";
    ASSERT_TRUE(eventually([&] { return !is_registered_open(device); }));
    EXPECT_EQ(device->fd, -1);
}

}  // namespace
