// Reading on the caller's thread (tovarine_device_read_available) with the
// reader as a backstop (tovarine_device_read_behind), through the Linux
// driver and the virtual pad.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "support/library.h"
#include "support/waiting.h"
#include "tovarine/input.h"

namespace {

using test_support::eventually;
using virtual_pad::Bytes;

struct Received {
    uint16_t x;
    std::thread::id thread;
};
test_support::Inbox<Received> inbox;

void collect(tovarine_device*, tovarine_input_report* report, uint8_t, uint8_t*, uint32_t) {
    inbox.push(Received{report->coordinate.x, std::this_thread::get_id()});
}

// A pen sample numbered `x`.
Bytes coordinate(uint16_t x) { return {0x01, 0x01, uint8_t(x & 0xff), uint8_t(x >> 8), 0x07, 0x00}; }

bool readable(int fd, int timeout_ms) {
    struct pollfd input = {fd, POLLIN, 0};
    return poll(&input, 1, timeout_ms) > 0 && (input.revents & POLLIN);
}

std::vector<uint16_t> numbers(const std::vector<Received>& items) {
    std::vector<uint16_t> result;
    for (const auto& item : items) result.push_back(item.x);
    return result;
}

std::vector<uint16_t> one_to(uint16_t count) {
    std::vector<uint16_t> result;
    for (uint16_t x = 1; x <= count; ++x) result.push_back(x);
    return result;
}

class ReadBehind : public test_support::OnePadTest {
protected:
    void SetUp() override {
        inbox.clear();
        OnePadTest::SetUp();
        ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
        tovarine_register_input_callback(device, collect);
    }
};

TEST_F(ReadBehind, ReadAvailableDispatchesWhatWaitsOnTheCallersThread) {
    const int descriptor = tovarine_device_input_descriptor(device);
    ASSERT_GE(descriptor, 0) << tovarine_get_last_error();
    EXPECT_NE(descriptor, device->fd);
    EXPECT_EQ(tovarine_device_read_available(device, 64), 0) << "nothing waits yet";
    for (uint16_t x = 1; x <= 5; ++x) ASSERT_TRUE(pad.inject(coordinate(x)));
    ASSERT_TRUE(readable(descriptor, 5000)) << "the duplicate sees the pad's input";
    EXPECT_EQ(tovarine_device_read_available(device, 3), 3);
    EXPECT_EQ(tovarine_device_read_available(device, 64), 2);
    EXPECT_EQ(tovarine_device_read_available(device, 64), 0);
    EXPECT_FALSE(readable(descriptor, 0));
    const auto items = inbox.items();
    EXPECT_EQ(numbers(items), one_to(5));
    for (const auto& item : items) EXPECT_EQ(item.thread, std::this_thread::get_id());
    close(descriptor);
}

TEST_F(ReadBehind, AClosedPadReadsNothingAndGivesNoDescriptor) {
    ASSERT_EQ(tovarine_close_device(device), 1);
    tovarine_report_error_internal("untouched");
    EXPECT_EQ(tovarine_device_read_available(device, 64), -1);
    EXPECT_STREQ(tovarine_get_last_error(), "untouched") << "reading a closed pad is its normal end, not a failure";
    EXPECT_EQ(tovarine_device_input_descriptor(device), -1);
    EXPECT_STREQ(tovarine_get_last_error(), "Device is not open.\n");
}

TEST_F(ReadBehind, AnUnplugMetByTheCallersReadClosesThePad) {
    const int descriptor = tovarine_device_input_descriptor(device);
    ASSERT_GE(descriptor, 0);
    pad.unplug();
    struct pollfd hangup = {descriptor, POLLIN, 0};
    ASSERT_GT(poll(&hangup, 1, 5000), 0) << "the duplicate tells the caller";
    EXPECT_EQ(tovarine_device_read_available(device, 64), -1);
    EXPECT_EQ(tovarine_device_is_open(device), 0);
    EXPECT_EQ(device->fd, -1);
    EXPECT_EQ(std::string(tovarine_get_last_error()),
              std::string("Problem reading from the device (") + std::to_string(EIO) + "): " + strerror(EIO) + "\n");
    close(descriptor);
}

TEST_F(ReadBehind, TheBackstopReadsWhatTheCallerLeaves) {
    tovarine_device_read_behind(device, 20);
    ASSERT_NE(device->read_thread, 0u);
    // Far more than the pad's 64-report queue, and nobody else reads.
    constexpr uint16_t count = 300;
    for (uint16_t x = 1; x <= count; ++x) {
        ASSERT_TRUE(pad.inject(coordinate(x))) << "report " << x << " dropped: the backstop did not read";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(inbox.wait_for(count));
    const auto items = inbox.items();
    EXPECT_EQ(numbers(items), one_to(count));
    for (const auto& item : items) EXPECT_NE(item.thread, std::this_thread::get_id());
}

// A caller that reads less than comes (one report every 3 ms at the pad's
// 1,000 a second): the backstop takes the rest, and the two never reorder,
// repeat or lose a report.
TEST_F(ReadBehind, CallerAndBackstopTogetherKeepTheOrder) {
    tovarine_device_read_behind(device, 20);
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop) {
            tovarine_device_read_available(device, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    constexpr uint16_t count = 400;
    uint16_t dropped_at = 0;
    for (uint16_t x = 1; x <= count && dropped_at == 0; ++x) {
        if (!pad.inject(coordinate(x))) dropped_at = x;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool all = dropped_at == 0 && inbox.wait_for(count);
    stop = true;
    caller.join();
    EXPECT_EQ(dropped_at, 0u) << "the pad's queue overflowed: nobody read";
    ASSERT_TRUE(all);
    EXPECT_EQ(numbers(inbox.items()), one_to(count));
}

// A flood that keeps the pad's queue full keeps the backstop reading; a read
// of the caller still gets the exclusion after at most the report the
// backstop is reading, never only once the flood ends.
TEST_F(ReadBehind, TheCallersReadIsNeverStarvedByAReadingBackstop) {
    tovarine_device_read_behind(device, 20);
    std::atomic<bool> stop{false};
    std::atomic<bool> flood_gave_up{false};
    std::thread flood([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (uint16_t x = 1; !stop; x = uint16_t(x % 60000 + 1)) {
            // A full queue drops the report, as hidraw does; the testbed's
            // other threads then get their turn.
            if (!pad.inject(coordinate(x))) std::this_thread::yield();
            if (std::chrono::steady_clock::now() > limit) {
                flood_gave_up = true;
                return;
            }
        }
    });
    const bool flooding = eventually([&] { return inbox.items().size() >= 20; });
    int reads = 0;
    while (flooding && reads < 20 && !flood_gave_up) {
        if (tovarine_device_read_available(device, 1) < 0) break;
        ++reads;
    }
    stop = true;
    flood.join();
    ASSERT_TRUE(flooding) << "the backstop reads the flood";
    EXPECT_EQ(reads, 20) << "the caller's reads waited for the end of the flood";
    EXPECT_FALSE(flood_gave_up);
}

// [what the backstop is doing when read_done comes]
class BackstopStop : public ReadBehind, public ::testing::WithParamInterface<const char*> {};

TEST_P(BackstopStop, ReadDoneWakesItAtOnce) {
    const std::string state = GetParam();
    tovarine_device_read_behind(device, state == "trusting a caller for 60 s" ? 60000 : 20);
    if (state != "waiting for input") {
        // A caller that has just read and takes the report within the
        // backstop's grace, so that the backstop trusts it and sleeps.
        ASSERT_EQ(tovarine_device_read_available(device, 64), 0);
        ASSERT_TRUE(pad.inject(coordinate(1)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tovarine_device_read_available(device, 64) != 1) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto stopping = std::async(std::launch::async, [&] { tovarine_device_read_done(device); });
    // Generous for a loaded machine; a backstop that is not woken never returns.
    EXPECT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    stopping.wait();
    EXPECT_EQ(device->read_thread, 0u);
    EXPECT_EQ(device->is_open, 0);
}

INSTANTIATE_TEST_SUITE_P(States, BackstopStop, ::testing::Values("waiting for input", "trusting a caller for 60 s"));

void read_inside(tovarine_device* device, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) {
    inbox.push(Received{uint16_t(tovarine_device_read_available(device, 1) + 100), std::this_thread::get_id()});
}

TEST_F(ReadBehind, ReadAvailableIsRefusedInsideAnInputCallback) {
    tovarine_unregister_input_callback(device, collect);
    tovarine_register_input_callback(device, read_inside);
    ASSERT_TRUE(pad.inject(coordinate(1)));
    ASSERT_TRUE(pad.inject(coordinate(2)));
    ASSERT_TRUE(eventually([&] { return tovarine_device_read_available(device, 1) == 1; }));
    ASSERT_EQ(inbox.items().size(), 1u);
    EXPECT_EQ(inbox.items()[0].x, 99) << "refused: -1";
    EXPECT_STREQ(tovarine_get_last_error(), "tovarine_device_read_available cannot be called from an input callback.");
}

}  // namespace
