// The C interface under two callers at once: each case runs two threads
// against one record of a virtual pad (or against the library's lifecycle)
// for a fixed number of rounds. The assertions catch what shows in any
// build; the ThreadSanitizer and AddressSanitizer stages catch the rest.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/library.h"
#include "support/waiting.h"
#include "tovarine/display.h"
#include "tovarine/regions.h"

namespace {

using test_support::Watchdog;

constexpr uint8_t active_screen_report = 0xAB;

// Starts both at once and waits for both.
void together(const std::function<void()>& first, const std::function<void()>& second) {
    // These locals are shared by reference with both threads, which is sound because both are
    // joined before the function returns.
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    auto start = [&](const std::function<void()>& body) {
        return std::thread([&, body] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                // The predicate covers either order of arrival and spurious wakeups. The first
                // thread finds ready at 1 and sleeps; the second raises it to 2, wakes the first
                // and passes its own wait without sleeping.
                go.wait(lock, [&] { return ready == 2; });
            }
            // The lock is already released here. Holding it during the body would run the two
            // bodies one after the other and take away the overlap the tests need.
            body();
        });
    };
    std::thread a = start(first), b = start(second);
    a.join();
    b.join();
}

void ignore(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) {}
void ignore_hotplug(tovarine_hotplug_type, const char*) {}

using Concurrent = test_support::OnePadTest;

TEST_F(Concurrent, TwoOpensOfOneRecordLetExactlyOneSucceed) {
    Watchdog guard(std::chrono::seconds(60), "two opens of one record");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int first = -1, second = -1;
        together([&] { first = tovarine_open_device(device); }, [&] { second = tovarine_open_device(device); });
        // An open returns 1 or 0, so the sum is 1 whichever thread wins. Two successes would give
        // 2 and two refusals 0.
        EXPECT_EQ(first + second, 1) << "exactly one open may succeed";
        // Neither open ran on this thread, so the loser's reason has to be readable from a thread
        // that did not make the failing call.
        EXPECT_STREQ(tovarine_get_last_error(), "Device is already open.");
        EXPECT_EQ(test_support::open_registry_entries(device), 1u);
        // Each round must start from a closed record, so a failed close ends the test instead of
        // spoiling the next round.
        ASSERT_EQ(tovarine_close_device(device), 1) << tovarine_get_last_error();
        EXPECT_EQ(test_support::open_registry_entries(device), 0u);
        EXPECT_EQ(device->fd, -1) << "the second open left a descriptor behind";
    }
}

// A thread that sees the record open may use what open cached.
TEST_F(Concurrent, AnOpenRecordAlreadyHoldsWhatOpenCached) {
    Watchdog guard(std::chrono::seconds(60), "open against a watcher");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        bool complete = false;
        together([&] { ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error(); },
                 [&] {
                     while (!tovarine_device_is_open(device)) std::this_thread::yield();
                     // These fields are read as soon as the open state is seen, so open has to
                     // fill them before it lets the record show as open. A plain bool can carry
                     // the result out, because the join inside together orders this write before
                     // the check.
                     complete = device->display_info.report_id != 0 && device->display_info.region_count != 0 &&
                                device->regions != nullptr && device->uuid != nullptr &&
                                device->input_callbacks != nullptr;
                     // What the placement check of text output and the region readers rely on.
                     tovarine_free_regions(tovarine_get_regions(device));
                 });
        EXPECT_TRUE(complete) << "the record was seen open before its cached state was filled";
        ASSERT_EQ(tovarine_close_device(device), 1);
    }
}

TEST_F(Concurrent, ReadDoneAgainstAnOpenReadCloseLoopJoinsEachReaderOnce) {
    Watchdog guard(std::chrono::seconds(120), "read_done against open, read, close");
    std::atomic<bool> cycling{true};
    together(
        [&] {
            for (int round = 0; round < 8; ++round) {
                // read_done also closes the device, so the record's state here depends on how far
                // the other thread has got. A refused open merely uses up the round.
                if (tovarine_open_device(device) != 1) continue;
                tovarine_register_input_callback(device, ignore);
                tovarine_device_read_until_done(device);
                // The result is ignored because read_done may have closed the record first.
                tovarine_close_device(device);
            }
            // The other loop ends only on this flag, and together joins both threads, so it has to
            // be cleared after the last round.
            cycling = false;
        },
        [&] {
            while (cycling) {
                tovarine_device_read_done(device);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    // The last round may have started a reader after the other thread's final read_done. This call
    // collects it with no one else running, so the handle must be 0 afterwards.
    tovarine_device_read_done(device);
    EXPECT_EQ(device->read_thread, 0u);
}

TEST_F(Concurrent, ClearingTheScreenWhileTheRecordClosesTouchesNoFreedTable) {
    Watchdog guard(std::chrono::seconds(120), "clear_screen against open and close");
    // The fault stays set for the whole test, so a clear_screen that gets as far as this read
    // needs the region table, which close releases.
    pad.set_fault(active_screen_report, virtual_pad::FaultOn::Get, EPIPE);  // the region fallback
    std::atomic<bool> cycling{true};
    together(
        [&] {
            for (int round = 0; round < 8; ++round) {
                ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
                // Keeps the record open long enough for the other thread to be inside clear_screen
                // when the close comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                tovarine_close_device(device);
            }
            cycling = false;
        },
        [&] {
            while (cycling) tovarine_clear_screen(device);
        });
}

TEST_F(Concurrent, RestartingTheLibraryWhileOthersLogIsSafe) {
    Watchdog guard(std::chrono::seconds(120), "init and destroy against hotplug registration");
    test_support::LogCapture capture("ALL");
    // The restart comes after the capture is set up, so that init runs with it in place.
    tovarine_destroy();
    tovarine_init();
    std::atomic<bool> cycling{true};
    together(
        [&] {
            for (int round = 0; round < 20; ++round) {
                tovarine_destroy();
                tovarine_init();
            }
            cycling = false;
        },
        [&] {
            // Each pass takes back the callback it added, so registrations do not pile up while
            // the library restarts underneath.
            while (cycling) {
                tovarine_register_hotplug_callback(ignore_hotplug);
                tovarine_unregister_hotplug_callback(ignore_hotplug);
            }
        });
    // Shows that the second thread really got through registration and its logging. The number of
    // passes depends on scheduling, so only more than zero can be asked for.
    EXPECT_GT(capture.count("Successfully added hotplug callback to list."), 0);
}

}  // namespace
