// What a C program may call from inside its callbacks (tovarine/core.h):
// an input callback runs on the reader thread inside its record's reader
// exclusion, a hotplug callback on the monitor thread under the hotplug
// registry lock. Allowed calls work there; the rest fail with a message
// that names them instead of deadlocking.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/library.h"
#include "support/waiting.h"
#include "tovarine/regions.h"

namespace {

using test_support::eventually;
using test_support::Inbox;
using test_support::Watchdog;
using virtual_pad::Bytes;
using virtual_pad::Direction;

// Runs library calls from inside callbacks and brings their results back to the test thread. A
// test fills a plan and raises a flag; the next button press or coordinate makes the reader thread
// run the plan once and push each result with its error text into an inbox the test waits on. The
// hotplug test works the same way with a callback and inbox of its own. Every test holds a
// watchdog, because a broken rule would show as a deadlock and not as a failed check.
constexpr uint8_t set_region_report = 0x70;

// What a callback did, for the test thread to look at.
struct Outcome {
    // For refused calls this must be the function's exact name, because the expected message is
    // built from it.
    std::string call;
    int result;
    // Taken straight after the call, before the next one in the plan resets the text.
    std::string error;
};
// Global because the callbacks are plain functions with no pointer for user data. It outlives a
// test, so SetUp empties it.
Inbox<Outcome> outcomes;

// The calls the next input callback makes, each giving its result (-1 for a
// call that returns nothing).
std::vector<std::pair<std::string, std::function<int(tovarine_device*)>>> planned;
// Raised by the test thread and taken by the reader thread. The plan itself has no lock, so it
// must be complete before this is set.
std::atomic<bool> plan_ready{false};

void run_plan(tovarine_device* device) {
    // The exchange lets one event take the plan. A stroke can raise several events, and the later
    // ones find the flag down.
    if (!plan_ready.exchange(false)) return;
    for (const auto& [name, call] : planned) {
        // A known text first, so an old message cannot be mistaken for one this call wrote.
        tovarine_report_error_internal("untouched");
        const int result = call(device);
        outcomes.push({name, result, tovarine_get_last_error()});
    }
}

void on_input(tovarine_device* device, tovarine_input_report*, uint8_t type, uint8_t*, uint32_t) {
    if (type == TOVARINE_INPUT_BUTTON_DOWN || type == TOVARINE_INPUT_COORDINATE) run_plan(device);
}

// Passed only to calls that must be refused. If one were accepted, the record's callback list
// would grow to two.
void other_input(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) {}
void other_hotplug(tovarine_hotplug_type, const char*) {}

class CallbackRules : public test_support::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        outcomes.clear();
        planned.clear();
        pad = bed().add_pad();
        // Region 3 is set up before the pad is listed and opened, because the tests start from the
        // region table the record holds afterwards. Its entry is at index 2.
        pad.set_field("region.3.number", "3");
        pad.set_field("region.3.type", "1");  // a button
        other_pad = bed().add_pad();
        tovarine_list_devices(&list.head);
        // The conditional yields a reference to one of the two members, so each record is matched
        // to its pad by path and the order of the listing does not matter.
        for (auto* d : list.all()) (pad.devnode() == d->path ? device : other) = d;
        ASSERT_NE(device, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
        ASSERT_EQ(tovarine_open_device(other), 1) << tovarine_get_last_error();
        // Registered from the test thread before the reader starts, so the first report already
        // finds it. Only this record gets a reader; the other is just opened.
        tovarine_register_input_callback(device, on_input);
        tovarine_device_read_until_done(device);
    }
    void TearDown() override {
        // The planned calls capture locals of the test body by reference, and those are gone by
        // now, so a late event must not start the plan.
        plan_ready = false;
        tovarine_device_read_done(device);
        if (tovarine_device_is_open(other)) tovarine_close_device(other);
        tovarine_free_device_list(list.head);
        // The list's destructor frees the head again, so it has to be null by then.
        list.head = nullptr;
        LibraryTest::TearDown();
    }
    // Runs the plan inside the input callback of one coordinate report.
    std::vector<Outcome> run_in_input_callback() {
        plan_ready = true;
        EXPECT_TRUE(pad.inject({0x01, 0x01, 0x10, 0x00, 0x10, 0x00}));
        // Each planned call pushes one outcome. After a time-out the function returns what did
        // arrive, and the caller's size check reports the gap.
        EXPECT_TRUE(outcomes.wait_for(planned.size()));
        return outcomes.items();
    }
    virtual_pad::Pad pad, other_pad;
    DeviceList list;
    tovarine_device* device = nullptr;
    tovarine_device* other = nullptr;
};

// The region entry a button press names may be rewritten on the spot: the
// reader already holds the exclusion that guards the table.
TEST_F(CallbackRules, SetRegionOnAButtonPressChangesTheRegionAtOnce) {
    // Thirty seconds is longer than the inbox's ten, so an outcome that merely never comes fails
    // as an ordinary check before the process is aborted.
    Watchdog guard(std::chrono::seconds(30), "tovarine_set_region inside an input callback");
    // Starting from a copy of the cached entry keeps the fields that the test does not change.
    tovarine_device_region_info changed = device->regions[2];
    changed.x1 = 10;
    changed.x2 = 60;
    std::snprintf(changed.button.caption, sizeof changed.button.caption, "%s", "Sure?");
    planned = {{"tovarine_set_region", [&](tovarine_device* d) { return tovarine_set_region(d, &changed); }}};
    pad.clear_log();
    plan_ready = true;
    ASSERT_EQ(pad.stroke({{50, 20, 3}}), 2);
    ASSERT_TRUE(outcomes.wait_for(1));
    const Outcome outcome = outcomes.items().at(0);
    EXPECT_EQ(outcome.result, 1) << outcome.error;

    std::vector<virtual_pad::LoggedReport> sets;
    // Reads are skipped: exactly one write must come out of the press.
    for (const auto& report : pad.log())
        if (report.direction == Direction::Set) sets.push_back(report);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].report_id, set_region_report);
    EXPECT_EQ(sets[0].bytes[1], 3);  // region number
    // Bytes 9 and 11 carry x1 and x2, here 10 and 60.
    EXPECT_EQ(std::make_pair(sets[0].bytes[9], sets[0].bytes[11]), std::make_pair(uint8_t(10), uint8_t(60)));
    EXPECT_EQ(pad.get_field("region.3.x1"), "10");
    EXPECT_EQ(pad.get_field("region.3.caption"), "Sure?");
    EXPECT_EQ(device->regions[2].x2, 60) << "the cached entry follows the write";

    // The reader goes on as before.
    planned.clear();
    outcomes.clear();
    plan_ready = false;
    EXPECT_TRUE(pad.inject({0x01, 0x00, 0x02, 0x00, 0x03, 0x00}));
    EXPECT_TRUE(eventually([&] { return tovarine_device_is_open(device) == 1; }));
}

TEST_F(CallbackRules, CallsThatWouldDeadlockOrFreeTheDispatchFailByName) {
    Watchdog guard(std::chrono::seconds(30), "refused calls inside an input callback");
    tovarine_device_region_info region_of_other = other->regions[0];
    tovarine_hid_feature_region contents{};
    // Calls that return nothing use the comma operator to yield -1, so their refusal shows only in
    // the error text. The open and the read loop are aimed at the other record, which shows that
    // the ban covers the callback and not just its own device.
    planned = {
        {"tovarine_close_device", [](tovarine_device* d) { return tovarine_close_device(d); }},
        {"tovarine_open_device", [&](tovarine_device*) { return tovarine_open_device(other); }},
        {"tovarine_device_read", [](tovarine_device* d) { return tovarine_device_read(d); }},
        {"tovarine_device_read_until_done",
         [&](tovarine_device*) { return tovarine_device_read_until_done(other), -1; }},
        {"tovarine_device_read_done", [](tovarine_device* d) { return tovarine_device_read_done(d), -1; }},
        {"tovarine_register_input_callback",
         [](tovarine_device* d) { return tovarine_register_input_callback(d, other_input), -1; }},
        {"tovarine_unregister_input_callback",
         [](tovarine_device* d) { return tovarine_unregister_input_callback(d, on_input), -1; }},
        {"tovarine_register_hotplug_callback",
         [](tovarine_device*) { return tovarine_register_hotplug_callback(other_hotplug), -1; }},
        {"tovarine_unregister_hotplug_callback",
         [](tovarine_device*) { return tovarine_unregister_hotplug_callback(other_hotplug), -1; }},
        {"tovarine_replace_region_cache",
         [](tovarine_device* d) { return tovarine_replace_region_cache(d, tovarine_get_regions(d)), -1; }},
        {"tovarine_set_region_contents",
         [&](tovarine_device* d) { return tovarine_set_region_contents(d, &contents); }},
    };
    const std::vector<Outcome> done = run_in_input_callback();
    ASSERT_EQ(done.size(), planned.size());
    for (const Outcome& o : done) {
        SCOPED_TRACE(o.call);
        // 0 is a refusal from a call with a result; -1 stands for a call without one.
        EXPECT_TRUE(o.result == 0 || o.result == -1);
        EXPECT_EQ(o.error, o.call + " cannot be called from an input callback.");
    }
    // Refused must also mean without effect: the device is still open, its regions are still
    // there, one callback is registered and the other record has no reader.
    EXPECT_EQ(tovarine_device_is_open(device), 1);
    EXPECT_NE(device->regions, nullptr);
    ASSERT_NE(device->input_callbacks, nullptr);
    EXPECT_EQ(tovarine_list_count(device->input_callbacks), 1u);
    EXPECT_EQ(other->read_thread, 0u);

    // The region entries of another record are that record's reader's.
    outcomes.clear();
    // The inbox had to be emptied first: its wait counts everything held, so the eleven earlier
    // outcomes would satisfy a wait for two at once.
    planned = {
        {"tovarine_set_region", [&](tovarine_device*) { return tovarine_set_region(other, &region_of_other); }},
        {"tovarine_clear_screen", [&](tovarine_device*) { return tovarine_clear_screen(other); }},
    };
    for (const Outcome& o : run_in_input_callback()) {
        SCOPED_TRACE(o.call);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, o.call + " cannot be called from an input callback of another device.");
    }
}

TEST_F(CallbackRules, ReportExchangesWorkOnAnyOpenPad) {
    Watchdog guard(std::chrono::seconds(30), "report exchanges inside an input callback");
    // Each call gives the id of the report it read, so a wrong or zero id means the exchange
    // failed.
    planned = {
        {"own status", [](tovarine_device* d) { return int(tovarine_get_device_status(d).report_id); }},
        {"other's display information",
         [&](tovarine_device*) { return int(tovarine_get_display_info(other).report_id); }},
    };
    const std::vector<Outcome> done = run_in_input_callback();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].result, 0x0D) << done[0].error;
    EXPECT_EQ(done[1].result, 0x64) << done[1].error;
}

Inbox<Outcome> hotplug_outcomes;
void on_hotplug(tovarine_hotplug_type type, const char* path) {
    // Removals are ignored, so one new pad gives exactly three outcomes.
    if (type != TOVARINE_HOTPLUG_ATTACHED) return;
    tovarine_report_error_internal("untouched");
    tovarine_register_hotplug_callback(on_hotplug);
    hotplug_outcomes.push({"tovarine_register_hotplug_callback", -1, tovarine_get_last_error()});
    tovarine_unregister_hotplug_callback(on_hotplug);
    hotplug_outcomes.push({"tovarine_unregister_hotplug_callback", -1, tovarine_get_last_error()});
    // Opening the pad that just came is what a hotplug callback is for.
    tovarine_device* found = nullptr;
    // The new pad is not in the fixture's list, so a fresh one is made here and freed before the
    // last outcome is pushed.
    tovarine_list_devices(&found);
    // Becomes 1 only if the pad at the reported path was opened and closed again with success.
    int opened = 0;
    for (tovarine_device* d = found; d; d = d->next)
        if (std::string(d->path) == path && tovarine_open_device(d) == 1) opened += tovarine_close_device(d);
    tovarine_free_device_list(found);
    hotplug_outcomes.push({"open and close", opened, tovarine_get_last_error()});
}

TEST_F(CallbackRules, HotplugCallbacksMayOpenPadsButNotChangeTheirRegistry) {
    Watchdog guard(std::chrono::seconds(30), "calls inside a hotplug callback");
    hotplug_outcomes.clear();
    // Registering from the test thread is allowed; the same call made inside the callback is the
    // one refused.
    tovarine_register_hotplug_callback(on_hotplug);
    bed().add_pad();
    ASSERT_TRUE(hotplug_outcomes.wait_for(3));
    const std::vector<Outcome> done = hotplug_outcomes.items();
    EXPECT_EQ(done[0].error, "tovarine_register_hotplug_callback cannot be called from a hotplug callback.");
    EXPECT_EQ(done[1].error, "tovarine_unregister_hotplug_callback cannot be called from a hotplug callback.");
    EXPECT_EQ(done[2].result, 1) << done[2].error;
    tovarine_unregister_hotplug_callback(on_hotplug);
}

}  // namespace
