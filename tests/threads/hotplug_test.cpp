// The hotplug monitor: every callback hears each add and remove of a hidraw
// node once, and tear-down leaves no monitor behind.
#include <dirent.h>

#include <string>
#include <utility>

#include "support/library.h"
#include "support/waiting.h"

namespace {

using Event = std::pair<int, std::string>;
// The callbacks are plain functions that get only a type and a path, so the inboxes have to be
// globals. They outlive a single test, which is why SetUp empties them.
test_support::Inbox<Event> first_inbox, second_inbox;

void first(tovarine_hotplug_type type, const char* path) { first_inbox.push({type, path}); }
void second(tovarine_hotplug_type type, const char* path) { second_inbox.push({type, path}); }

// The kernel keeps one directory per thread here. Skipping names that begin with a dot leaves out
// "." and "..", so a process with a single thread counts 1.
int thread_count() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

class Hotplug : public test_support::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        first_inbox.clear();
        second_inbox.clear();
    }
    void TearDown() override {
        // Both calls are made whatever the test registered, since removing an absent callback does
        // nothing.
        tovarine_unregister_hotplug_callback(first);
        tovarine_unregister_hotplug_callback(second);
        LibraryTest::TearDown();
    }
    // Waits for `count` events and then a moment longer, so duplicates show.
    std::vector<Event> settle(test_support::Inbox<Event>& inbox, size_t count) {
        // A non-fatal check, as the function returns a value. After a timeout the caller still
        // gets what did arrive and can compare it.
        EXPECT_TRUE(inbox.wait_for(count));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return inbox.items();
    }
};

TEST_F(Hotplug, EveryCallbackHearsAddAndRemoveOnce) {
    tovarine_register_hotplug_callback(first);
    tovarine_register_hotplug_callback(second);
    auto pad = bed().add_pad();
    auto foreign = bed().add_foreign_device();  // no vendor filter on events
    pad.unplug();
    // Type 0 is an add and 1 a remove. The comparison also fixes the order: both adds, then the
    // removal of the first pad.
    std::vector<Event> expected = {{0, pad.devnode()}, {0, foreign.devnode()}, {1, pad.devnode()}};
    EXPECT_EQ(settle(first_inbox, 3), expected);
    EXPECT_EQ(settle(second_inbox, 3), expected);
}

TEST_F(Hotplug, ChangeAndBindEventsCallNoCallback) {
    test_support::LogCapture capture("INFO");
    tovarine_destroy();
    tovarine_init();
    tovarine_register_hotplug_callback(first);
    auto pad = bed().add_pad();
    ASSERT_TRUE(first_inbox.wait_for(1));
    pad.uevent("change");
    pad.uevent("bind");
    pad.unplug();  // a later event that does count, to know the others were seen
    EXPECT_EQ(settle(first_inbox, 2), (std::vector<Event>{{0, pad.devnode()}, {1, pad.devnode()}}));
    int detected = 0;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that adds 1 for each matching message.
    for (const auto& message : capture.messages()) detected += message.rfind("Detected hotplug event:", 0) == 0;
    EXPECT_EQ(detected, 2) << "the add and the remove, nothing for change or bind";
    tovarine_destroy();
    tovarine_init();
}

TEST_F(Hotplug, UnregisteredCallbacksHearNothingMore) {
    tovarine_register_hotplug_callback(first);
    tovarine_register_hotplug_callback(second);
    tovarine_unregister_hotplug_callback(second);
    tovarine_unregister_hotplug_callback(second);  // not there any more: nothing happens
    auto pad = bed().add_pad();
    // Waiting for the first callback's event proves that the add was handled, so the empty second
    // inbox below is not just an early look.
    EXPECT_EQ(settle(first_inbox, 1).size(), 1u);
    EXPECT_TRUE(second_inbox.items().empty());
}

TEST_F(Hotplug, RestartingTheLibraryLeavesExactlyOneMonitor) {
    int threads_before = thread_count();
    for (int i = 0; i < 5; ++i) {
        tovarine_destroy();
        tovarine_init();
    }
    // There is no wait before this count, so each destroy must have ended its monitor thread by
    // the time it returns. One thread left behind per restart would make it threads_before + 5.
    EXPECT_EQ(thread_count(), threads_before);
    tovarine_register_hotplug_callback(first);
    auto pad = bed().add_pad();
    EXPECT_EQ(settle(first_inbox, 1), (std::vector<Event>{{0, pad.devnode()}}));
}

TEST_F(Hotplug, NoCallbackRunsAfterDestroy) {
    tovarine_register_hotplug_callback(first);
    tovarine_destroy();
    bed().add_pad();
    // An event that must not come cannot be waited for, so the test allows a fixed time for a
    // stray one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(first_inbox.items().empty());
    // Brings the library back up before TearDown calls into it again.
    tovarine_init();
}

}  // namespace
