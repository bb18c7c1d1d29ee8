// Primitives, the last-error buffer, the driver registry and listing across
// drivers.
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "support/library.h"

namespace {

TEST(LastError, LongMessagesAreCutAt1022Characters) {
    std::string long_text(2000, 'x');
    tovarine_report_error_internal("%s", long_text.c_str());
    EXPECT_EQ(strlen(tovarine_get_last_error()), 1022u);
    // Compares addresses, not text: both getters must return the same buffer.
    EXPECT_EQ(tovarine_get_last_error(), tovarine_get_last_error_internal());
}

// Two threads report 900 equal characters each, 2000 times. The text is under the 1022-character
// cut, so the final message must be one writer's text in full.
TEST(LastError, ConcurrentFailuresNeverInterleave) {
    std::atomic<bool> go{false};
    auto writer = [&](char c) {
        std::string text(900, c);
        // Both threads spin until the flag is set, so that their writes overlap instead of one
        // thread finishing before the other starts.
        while (!go) {
        }
        for (int i = 0; i < 2000; ++i) tovarine_report_error_internal("%s", text.c_str());
    };
    std::thread one(writer, 'a'), two(writer, 'b');
    go = true;
    one.join();
    two.join();
    std::string result = tovarine_get_last_error();
    // The length must hold before result[0] is used to build the expected text.
    ASSERT_EQ(result.size(), 900u);
    EXPECT_EQ(result, std::string(900, result[0])) << "characters of two failures interleaved";
}

TEST(Ticks, WrapModulo2To32) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    // The later comparison subtracts in 32 bits, so a wrap between the two readings does no harm:
    // expected 4294967290 and ticks 5 give a difference of 11.
    uint64_t expected = (uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_usec) / 1000) % (uint64_t(1) << 32);
    uint32_t ticks = tovarine_get_ticks();
    // The wall clock is far past 2^32 ms since the epoch, so a saturating or
    // unwrapped counter would be far off.
    EXPECT_LT(uint32_t(ticks - uint32_t(expected)), 1000u);
}

TEST(Event, StaysSignalledUntilReset) {
    tovarine_event event;
    tovarine_event_init(&event);
    tovarine_event_trigger(&event);
    // The second wait passes only if the first did not clear the signal. Running on another thread
    // lets a wait that hangs be noticed after five seconds.
    auto waits = std::async(std::launch::async, [&] {
        tovarine_event_wait(&event);
        tovarine_event_wait(&event);
        return true;
    });
    ASSERT_EQ(waits.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    tovarine_event_reset(&event);
    auto blocked = std::async(std::launch::async, [&] { return tovarine_event_wait(&event); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // This trigger also releases the waiting thread, which must be done with the event before it
    // is destroyed below.
    tovarine_event_trigger(&event);
    EXPECT_EQ(blocked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    tovarine_event_destroy(&event);
}

TEST(Versions, AreTheReleaseNumbers) {
    EXPECT_STREQ(tovarine_get_ostrevane_version(), "2.2.75");
    EXPECT_EQ(tovarine_get_ostrevane_version_major(), 2);
    EXPECT_EQ(tovarine_get_ostrevane_version_minor(), 2);
    EXPECT_EQ(tovarine_get_ostrevane_version_release(), 75);
    EXPECT_STREQ(tovarine_get_ostrevane_build_date(), "2022-08-30 23:26:10+0000");
}

// A driver of the test's own that hands out a fixed number of records and
// counts the records it frees.
struct FakeDriver {
    tovarine_device_driver record{};
    int devices = 0;
    bool fails = false;
    int freed = 0;
};
// Driver callbacks are plain functions, so the template index N is how each one finds its own
// entry. Static storage keeps the records valid while the registry points at them.
FakeDriver fakes[3];

template <int N>
int fake_list(tovarine_device_driver* driver, tovarine_device** list) {
    FakeDriver& fake = fakes[N];
    *list = nullptr;
    // A failing fake leaves the list null and reports a text with its own number, so a test can
    // tell which driver failed.
    if (fake.fails) {
        tovarine_report_error_internal("fake %d failed", N);
        return 0;
    }
    // Counts down and puts each record at the head, so the IDs come out ascending: fake 0 with two
    // devices gives 1, then 2.
    for (int i = fake.devices; i > 0; --i) {
        // Zeroed memory leaves the unset members null, and calloc pairs with the free in
        // fake_free.
        auto* d = static_cast<tovarine_device*>(calloc(1, sizeof(tovarine_device)));
        d->product_id = uint16_t(N * 10 + i);
        d->driver = driver;
        d->next = *list;
        *list = d;
    }
    return 1;
}
template <int N>
int fake_free(tovarine_device* device) {
    ++fakes[N].freed;
    free(device);
    return 1;
}
template <int N>
const char* fake_name() {
    static const char* names[] = {"FAKE0", "FAKE1", "FAKE2"};
    return names[N];
}
int fake_destroy(tovarine_device_driver*) { return 1; }
void fake_shutdown() {}

// Starts from a fresh FakeDriver, so counts from an earlier test do not carry over.
template <int N>
void install_fake(int devices, bool fails, bool initialized) {
    fakes[N] = FakeDriver{};
    fakes[N].devices = devices;
    fakes[N].fails = fails;
    fakes[N].record.list_devices = fake_list<N>;
    fakes[N].record.free_device = fake_free<N>;
    fakes[N].record.get_driver_name = fake_name<N>;
    fakes[N].record.destroy = fake_destroy;
    fakes[N].record.shutdown = fake_shutdown;
    tovarine_add_device_driver(&fakes[N].record);
    // Set after registration, so the value the test asked for is the one that stands.
    fakes[N].record.initialized = initialized;
}

class Registry : public test_support::LibraryTest {};

// Uses plain TEST instead of the Registry fixture because it needs the library not to be
// initialised.
TEST(RegistryBeforeInit, IsEmptyAndIgnoresDrivers) {
    EXPECT_EQ(tovarine_get_driver_count(), 0u);
    EXPECT_EQ(tovarine_get_drivers(), nullptr);
    install_fake<0>(1, false, true);
    EXPECT_EQ(tovarine_get_driver_count(), 0u);
    EXPECT_EQ(fakes[0].record.report_error, nullptr) << "core slots filled for an ignored driver";
    // A non-null start value shows that the call itself stored the null.
    tovarine_device* list = reinterpret_cast<tovarine_device*>(1);
    EXPECT_EQ(tovarine_list_devices(&list), 1);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Registry, InitRegistersTheLinuxDriverOnceAcrossRestarts) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(tovarine_get_driver_count(), 1u);
        auto* driver = static_cast<tovarine_device_driver*>(tovarine_get_drivers()->head->data);
        EXPECT_EQ(driver, &tovarine_real_driver);
        EXPECT_STREQ(driver->get_driver_name(), "REAL");
        EXPECT_EQ(driver->initialized, 1);
        EXPECT_EQ(driver->report_error, tovarine_report_error_internal);
        EXPECT_EQ(driver->get_device_callbacks, tovarine_get_device_callbacks);
        // Destroying and starting again must leave one driver, not two, and the init at the end of
        // the round is what the next round's checks need.
        tovarine_destroy();
        EXPECT_EQ(tovarine_get_drivers(), nullptr);
        tovarine_init();
    }
}

TEST_F(Registry, ADriverRegisteredTwiceIsListedOnce) {
    install_fake<0>(0, false, true);
    install_fake<0>(0, false, true);
    // The count is two because the Linux driver is registered as well.
    EXPECT_EQ(tovarine_get_driver_count(), 2u);
    EXPECT_EQ(tovarine_remove_device_driver(&fakes[0].record), 1);
    EXPECT_EQ(tovarine_remove_device_driver(&fakes[0].record), 0);
    EXPECT_EQ(tovarine_get_driver_count(), 1u);
}

// One failing driver does not fail the listing: the call still returns 1 and the driver's message
// stays as the last error. Only fake 0 contributes records.
TEST_F(Registry, ListingJoinsInitialisedDriversInOrderAndSkipsFailures) {
    install_fake<0>(2, false, true);
    install_fake<1>(3, true, true);    // fails: its devices are left out
    install_fake<2>(1, false, false);  // not initialised: never asked
    tovarine_device* first = nullptr;
    tovarine_device* second = nullptr;
    ASSERT_EQ(tovarine_list_devices(&first), 1);
    EXPECT_STREQ(tovarine_get_last_error(), "fake 1 failed");
    ASSERT_EQ(tovarine_list_devices(&second), 1);
    ASSERT_EQ(tovarine_count_device_list(first), 2u);
    EXPECT_EQ(first->product_id, 1);
    EXPECT_EQ(first->next->product_id, 2);
    EXPECT_NE(first, second) << "each listing makes new records";
    tovarine_free_device_list(first);
    tovarine_free_device_list(second);
    // Two listings of two records each, freed through the driver that made them, give four.
    EXPECT_EQ(fakes[0].freed, 4);
    EXPECT_EQ(fakes[1].freed + fakes[2].freed, 0);
    // The fakes are taken off again so that the registry keeps no pointers to them after this
    // test.
    tovarine_remove_device_driver(&fakes[0].record);
    tovarine_remove_device_driver(&fakes[1].record);
    tovarine_remove_device_driver(&fakes[2].record);
}

TEST_F(Registry, ListingWithNoPadStoresNull) {
    tovarine_device* list = reinterpret_cast<tovarine_device*>(1);
    EXPECT_EQ(tovarine_list_devices(&list), 1);
    EXPECT_EQ(list, nullptr);
    // A null list counts as empty, so a caller can count the result without checking it first.
    EXPECT_EQ(tovarine_count_device_list(list), 0u);
}

}  // namespace
