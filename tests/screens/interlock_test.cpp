// Which busy flags each call waits for, and for how many polls, seen
// through the status reads the pad answered; the calls that never wait.

#include "screens_fixture.h"

namespace screens_test {
namespace {

struct waiting_call {
    const char* name;
    // The most status reads the call makes before it gives up; mask holds the busy bits it waits
    // for, and report is the id of the one exchange that follows.
    uint32_t polls;
    uint32_t mask;
    uint8_t report;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    bool (*call)(tovarine_device*);  // true on success
};

// Success is read from the result: a nonzero report_id where a structure is returned, anything but
// -1 for a getter that returns a number, and 1 for a set or delete. Mask 0x04 is bit 2 and 0x08 is
// bit 3; the calls with 0x0C wait for both.
const waiting_call waiting_calls[] = {
    {"get_region", 100, 0x04, 0x98, [](tovarine_device* d) { return tovarine_get_region(d).report_id != 0; }},
    {"set_region_contents", 100, 0x04, 0x98,
     [](tovarine_device* d) {
         auto r = zeroed<tovarine_hid_feature_region>();
         r.region_number = 1;
         return tovarine_set_region_contents(d, &r) == 1;
     }},
    {"delete_device_region", 100, 0x0C, 0x99,
     [](tovarine_device* d) { return tovarine_delete_device_region(d, 1) == 1; }},
    {"get_screen", 100, 0x08, 0xA2, [](tovarine_device* d) { return tovarine_get_screen(d).report_id != 0; }},
    {"set_screen", 100, 0x08, 0xA2,
     [](tovarine_device* d) {
         auto s = zeroed<tovarine_hid_feature_screen>();
         return tovarine_set_screen(d, &s) == 1;
     }},
    {"delete_screen", 100, 0x08, 0xA3, [](tovarine_device* d) { return tovarine_delete_screen(d, 1) == 1; }},
    {"edit_screen", 100, 0x08, 0xA4,
     [](tovarine_device* d) {
         auto e = zeroed<tovarine_hid_feature_edit_screen>();
         return tovarine_set_edit_screen(d, &e) == 1;
     }},
    {"get_active_screen", 100, 0x08, 0xAB, [](tovarine_device* d) { return tovarine_get_active_screen(d) != -1; }},
    {"set_active_screen", 100, 0x08, 0xAB, [](tovarine_device* d) { return tovarine_set_active_screen(d, 1) == 1; }},
    {"set_resource", 100, 0x0C, 0x8E,
     [](tovarine_device* d) {
         auto c = zeroed<tovarine_hid_feature_resource>();
         return tovarine_set_resource(d, &c) == 1;
     }},
    {"delete_resource", 100, 0x0C, 0x8F, [](tovarine_device* d) { return tovarine_delete_resource(d, 1) == 1; }},
};

// GoogleTest finds this by argument lookup, so a failure names the call instead of dumping the
// bytes of the struct.
void PrintTo(const waiting_call& c, std::ostream* os) { *os << c.name; }

// ScreensTest already brings in the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would add a second base.
class Interlock : public ScreensTest, public testing::WithParamInterface<waiting_call> {
protected:
    // Bits 0 to 5 are the flags covered. A positive polls keeps a flag busy for that many status
    // reads, and -1 keeps it busy without end.
    void set_busy_bits(uint32_t bits, int polls) {
        for (int bit = 0; bit < 6; ++bit)
            if (bits & (1u << bit)) pad_.set_busy(bit, polls);
    }
};

// Flags outside the mask, busy for ever, hold nothing up.
TEST_P(Interlock, OtherFlagsDoNotBlock) {
    // All six flags except the awaited ones: mask 0x0C leaves 0x33.
    const uint32_t others = 0x3F & ~GetParam().mask;
    set_busy_bits(others, -1);
    ASSERT_TRUE(GetParam().call(device_)) << tovarine_get_last_error();
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].report_id, GetParam().report);
    // Entry 0 counts the status reads before the exchange and entry 1 those after it: one look at
    // the flags is enough, and none follows.
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(count_messages(interlock_passed(GetParam().polls, GetParam().mask, others, 0)), 1);
}

TEST_P(Interlock, WaitsWhileTheMaskIsBusy) {
    set_busy_bits(GetParam().mask, 2);
    ASSERT_TRUE(GetParam().call(device_)) << tovarine_get_last_error();
    // Two reads find the mask busy and the third finds it clear. With mask 0x0C both flags get the
    // same count, so they clear together.
    EXPECT_EQ(traffic_split().polls, (std::vector<size_t>{3, 0}));
    EXPECT_EQ(count_messages(interlock_passed(GetParam().polls, GetParam().mask, 0, 2)), 1);
}

// Each flag of the mask alone blocks, up to the poll count; nothing is sent.
TEST_P(Interlock, TimesOutAndSendsNothing) {
    for (int bit = 0; bit < 6; ++bit) {
        if (!(GetParam().mask & (1u << bit))) continue;
        pad_.set_busy(bit, -1);
        // Leaves the reads made for an earlier flag out of the count below.
        pad_.clear_log();
        EXPECT_FALSE(GetParam().call(device_));
        EXPECT_EQ(tovarine_get_last_error(), interlock_timeout(GetParam().polls, GetParam().mask, 1u << bit));
        Traffic t = traffic_split();
        EXPECT_TRUE(t.exchanges.empty()) << bit;
        // With no exchange to split the log, there is a single entry, holding all the reads.
        EXPECT_EQ(t.polls, (std::vector<size_t>{GetParam().polls})) << bit;
        // Frees the flag before the next one is tried. With mask 0x0C, bit 2 would otherwise still
        // be busy during the turn of bit 3, and the error would not name 0x08 alone.
        pad_.set_busy(bit, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Interlock, testing::ValuesIn(waiting_calls),
                         [](const testing::TestParamInfo<waiting_call>& info) { return info.param.name; });

struct direct_call {
    const char* name;
    uint8_t report;
    bool (*call)(tovarine_device*);
};

// Reading a resource is listed here, while set_resource, which uses the same report 0x8E, waits
// for mask 0x0C: the wait depends on the call, not on the report id.
const direct_call direct_calls[] = {
    {"get_region_idx", 0x96, [](tovarine_device* d) { return tovarine_get_region_idx(d) != -1; }},
    {"set_region_idx", 0x96, [](tovarine_device* d) { return tovarine_set_region_idx(d, 1) == 1; }},
    {"screen_region_info", 0xAA, [](tovarine_device* d) { return tovarine_get_screen_region_info(d).report_id != 0; }},
    {"get_screen_idx", 0xA0, [](tovarine_device* d) { return tovarine_get_screen_idx(d) != -1; }},
    {"set_screen_idx", 0xA0, [](tovarine_device* d) { return tovarine_set_screen_idx(d, 1) == 1; }},
    {"get_resource_idx", 0x8C, [](tovarine_device* d) { return tovarine_get_resource_idx(d) != -1; }},
    {"set_resource_idx", 0x8C, [](tovarine_device* d) { return tovarine_set_resource_idx(d, 1) == 1; }},
    {"get_resource_info", 0x8D, [](tovarine_device* d) { return tovarine_get_resource_info(d).report_id != 0; }},
    {"get_resource", 0x8E, [](tovarine_device* d) { return tovarine_get_resource(d).report_id != 0; }},
    {"get_resource_availability", 0x90,
     [](tovarine_device* d) { return tovarine_get_resource_availability(d).report_id != 0; }},
};

void PrintTo(const direct_call& c, std::ostream* os) { *os << c.name; }

class NoInterlock : public ScreensTest, public testing::WithParamInterface<direct_call> {};

TEST_P(NoInterlock, NeverPollsTheStatus) {
    // With every flag busy without end, a call that waited for one of them would time out and fail
    // the assertion below.
    for (int bit = 0; bit < 6; ++bit) pad_.set_busy(bit, -1);
    ASSERT_TRUE(GetParam().call(device_)) << tovarine_get_last_error();
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].report_id, GetParam().report);
    // No status read before the exchange and none after it.
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Calls, NoInterlock, testing::ValuesIn(direct_calls),
                         [](const testing::TestParamInfo<direct_call>& info) { return info.param.name; });

}  // namespace
}  // namespace screens_test
