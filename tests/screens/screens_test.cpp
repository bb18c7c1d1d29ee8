// Screens through the real driver against the virtual pad: the screen
// report both ways, edits, deletes, the active screen, the screen index,
// the commit, and the host-side helper that adds a region to a record.

#include <cerrno>
#include <functional>

#include "screens_fixture.h"

namespace screens_test {
namespace {

// Sends screen records through the driver and checks what crosses the wire, what comes back, and
// how often the status was polled around each exchange. Records come from a small builder that
// starts at all zeros and appends region and next-screen pairs, raising the count with each, so
// whole records can be compared byte by byte. The fixture empties the log before a test, so the
// split traffic holds that test's reports alone, with one more poll count than exchanges. Later
// tests let the pad's model store, edit and commit screens and read them back. The last group
// needs no pad.
tovarine_hid_feature_screen screen_with(uint8_t number, std::initializer_list<std::pair<uint8_t, uint8_t>> entries) {
    auto s = zeroed<tovarine_hid_feature_screen>();
    s.number = number;
    for (const auto& e : entries) {
        s.regions[s.count] = e.first;
        s.screens_next[s.count] = e.second;
        ++s.count;
    }
    return s;
}

// Both sides are functions, so each case builds its bytes and its record when the test runs. The
// record leaves report_id at zero; the test fills it in.
struct screen_read_case {
    const char* name;
    Bytes (*wire)();
    tovarine_hid_feature_screen (*record)();
};

const screen_read_case screen_reads[] = {
    {"every_field",
     [] {
         // The report is 80 bytes: the id at 0, number at 1, flags at 2, reserved bytes at 3 to
         // 16, time-out at 17, its next screen at 18, count at 19, regions from 20 to 49 and next
         // screens from 50 to 79.
         Image w(0xA2, 80);
         w.u8(1, 3).u8(2, 0x10);
         for (int i = 0; i < 14; ++i) w.u8(3 + i, uint8_t(0x31 + i));
         // Count 3 takes regions 4, 5, 6 from bytes 20 to 22 and their next screens 1, 2, 3 from
         // bytes 50 to 52. The fourth pair sits at bytes 23 and 53.
         w.u8(17, 60).u8(18, 2).u8(19, 3).u8(20, 4).u8(21, 5).u8(22, 6).u8(50, 1).u8(51, 2).u8(52, 3);
         // Entries past the count are not taken.
         return w.u8(23, 0xEE).u8(53, 0xEE).bytes();
     },
     [] {
         auto s = screen_with(3, {{4, 1}, {5, 2}, {6, 3}});
         s.reset_timeout_on_activity = 1;
         uint8_t* reserved = &s.reserved1;  // reserved1 .. reserved14 lie in a row
         for (int i = 0; i < 14; ++i) reserved[i] = uint8_t(0x31 + i);
         s.timeout = 60;
         s.timeout_screen_next = 2;
         return s;
     }},
    {"flag_byte_all_ones", [] { return Image(0xA2, 80).u8(2, 0xFF).bytes(); },
     [] {
         // The flag becomes exactly 1 whatever else the byte holds; the other seven bits leave no
         // trace in the record.
         auto s = zeroed<tovarine_hid_feature_screen>();
         s.reset_timeout_on_activity = 1;
         return s;
     }},
    // A count the report cannot carry is cut to the 30 entries it does.
    {"count_beyond_the_report",
     [] {
         Image w(0xA2, 80);
         w.u8(1, 1).u8(19, 40);
         // The last pair, i = 29, lands on bytes 49 and 79, the final byte of the report. A reader
         // that trusted the count of 40 would run past the end.
         for (int i = 0; i < 30; ++i) w.u8(20 + i, uint8_t(i + 1)).u8(50 + i, uint8_t(100 + i));
         return w.bytes();
     },
     [] {
         // The count is set by hand, since the builder would count the pairs itself. Entries 30 to
         // 99 of the record stay zero.
         auto s = screen_with(1, {});
         s.count = 30;
         for (int i = 0; i < 30; ++i) {
             s.regions[i] = uint8_t(i + 1);
             s.screens_next[i] = uint8_t(100 + i);
         }
         return s;
     }},
};

// googletest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const screen_read_case& c, std::ostream* os) { *os << c.name; }

// ScreensTest already brings the test base class, so only the parameter interface is added here.
class ScreenRead : public ScreensTest, public testing::WithParamInterface<screen_read_case> {};

TEST_P(ScreenRead, ReadsTheScreenAtTheIndex) {
    pad_.set_feature_image(0xA2, GetParam().wire());
    tovarine_hid_feature_screen expected = GetParam().record();
    // The id is the same for every case, so it is set once here rather than in the table.
    expected.report_id = 0xA2;
    tovarine_hid_feature_screen by_ref;
    // A non-zero fill exposes any byte the call leaves unwritten, unused entries included, because
    // the comparison covers the whole record.
    std::memset(&by_ref, 0x5A, sizeof by_ref);
    tovarine_get_screen_ref(device_, &by_ref);
    EXPECT_TRUE(same_bytes(by_ref, expected));
    EXPECT_TRUE(same_bytes(tovarine_get_screen(device_), expected));
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0xA2, 80));
    // One poll goes before each of the two reads and none follows the last: a read waits for the
    // pad first and not afterwards.
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 1, 0}));
}

// The name becomes part of the test's name, where googletest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenRead, testing::ValuesIn(screen_reads),
                         [](const testing::TestParamInfo<screen_read_case>& info) { return info.param.name; });

TEST_F(ScreensTest, ScreenWriteSendsAllThirtyEntries) {
    auto s = screen_with(2, {});
    s.count = 30;
    s.reset_timeout_on_activity = 1;
    s.reserved14 = 0x4E;
    s.timeout = 9;
    s.timeout_screen_next = 4;
    // All 100 entries of the record are filled, with the count at 30, the highest that is
    // accepted. Entries from index 30 on hold non-zero values that must not reach the report.
    for (int i = 0; i < 100; ++i) {
        s.regions[i] = uint8_t(i + 1);
        s.screens_next[i] = uint8_t(0x80 + i);
    }
    ASSERT_EQ(tovarine_set_screen(device_, &s), 1) << tovarine_get_last_error();
    Image w(0xA2, 80);
    // The activity flag travels as 0x10 in byte 2, and reserved14 is the last of the reserved
    // bytes, at 16.
    w.u8(1, 2).u8(2, 0x10).u8(16, 0x4E).u8(17, 9).u8(18, 4).u8(19, 30);
    for (int i = 0; i < 30; ++i) w.u8(20 + i, uint8_t(i + 1)).u8(50 + i, uint8_t(0x80 + i));
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].bytes, w.bytes());
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
}

// Entries past the count travel too: the report has room for 30.
TEST_F(ScreensTest, ScreenWriteSendsEntriesPastTheCount) {
    // The count stays 1 while two more values are planted beyond it: region 8 at index 1 goes to
    // byte 21, and next screen 9 at index 29 goes to byte 79.
    auto s = screen_with(5, {{7, 1}});
    s.regions[1] = 8;
    s.screens_next[29] = 9;
    ASSERT_EQ(tovarine_set_screen(device_, &s), 1);
    EXPECT_EQ(exchanges().at(0).bytes,
              Image(0xA2, 80).u8(1, 5).u8(19, 1).u8(20, 7).u8(21, 8).u8(50, 1).u8(79, 9).bytes());
}

TEST_F(ScreensTest, ScreenWithMoreEntriesThanTheReportIsRefused) {
    auto s = screen_with(1, {});
    // The record has room for 100 entries, so the helper accepts the 31st; the limit of 30 belongs
    // to the report and is checked when the screen is sent.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(tovarine_add_region_to_screen(&s, i + 1, 1), 1);
    EXPECT_EQ(tovarine_set_screen(device_, &s), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Screen has 31 entries, a screen report carries at most 30");
    // The refusal comes before any traffic, so not even a status poll is in the log.
    EXPECT_TRUE(pad_.log().empty());
}

// The record has 15 fields and the wire 13 bytes, because the three flag fields share one byte.
struct edit_case {
    const char* name;
    tovarine_hid_feature_edit_screen edit;
    Bytes wire;
};

class EditScreen : public ScreensTest, public testing::WithParamInterface<edit_case> {};

TEST_P(EditScreen, SendsTheEdit) {
    ASSERT_EQ(tovarine_set_edit_screen(device_, &GetParam().edit), 1) << tovarine_get_last_error();
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    // The wire starts with 0xA4 whether the record's own id is 0x99 or 0, so the caller need not
    // set it.
    EXPECT_EQ(t.exchanges[0].bytes, GetParam().wire);
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
}

// The add flag is worth 1, remove 2 and timeout 4 in byte 7. Add with timeout gives 1 + 4 = 0x05,
// and all three give 0x07. The bytes around them are copied in order.
INSTANTIATE_TEST_SUITE_P(Cases, EditScreen,
                         testing::Values(edit_case{"add_with_timeout",
                                                   {0x99, 1, 2, 3, 4, 5, 6, 1, 0, 1, 3, 7, 2, 30, 4},
                                                   {0xA4, 1, 2, 3, 4, 5, 6, 0x05, 3, 7, 2, 30, 4}},
                                         edit_case{"remove",
                                                   {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 9, 0, 0, 0},
                                                   {0xA4, 0, 0, 0, 0, 0, 0, 0x02, 8, 9, 0, 0, 0}},
                                         edit_case{"all_flags",
                                                   {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0},
                                                   {0xA4, 0, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<edit_case>& info) { return info.param.name; });

TEST_F(ScreensTest, DeleteAndActivateSendTheNumber) {
    ASSERT_EQ(tovarine_delete_screen(device_, 4), 1);
    ASSERT_EQ(tovarine_set_active_screen(device_, 6), 1);
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, (Bytes{0xA3, 4}));
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0xAB, 6}));
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 1, 0}));
    // The number also has to arrive in the pad's own state, not just in the logged bytes.
    EXPECT_EQ(pad_.get_field("active_screen.screen"), "6");
}

TEST_F(ScreensTest, ActiveScreenRead) {
    pad_.set_field("active_screen.screen", "0xFE");
    // 0xFE comes back as 254, not as a negative number, which leaves -1 free to mean failure.
    EXPECT_EQ(tovarine_get_active_screen(device_), 0xFE);
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0xAB, 2));
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
    pad_.set_fault(0xAB, virtual_pad::FaultOn::Get, EIO);
    EXPECT_EQ(tovarine_get_active_screen(device_), -1);
}

TEST_F(ScreensTest, ScreenIndex) {
    pad_.set_field("screen_index.index", "200");
    EXPECT_EQ(tovarine_get_screen_idx(device_), 200);
    ASSERT_EQ(tovarine_set_screen_idx(device_, 3), 1);
    EXPECT_EQ(pad_.get_field("screen_index.index"), "3");
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0xA0, 3}));
    // Unlike the other screen calls here, reading and writing the index polls the status neither
    // before nor after.
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0, 0}));
    pad_.set_fault(0xA0, virtual_pad::FaultOn::Both, EIO);
    // The read fails with -1, as 0 could be a real index; the write fails with 0, as it answers 1
    // on success.
    EXPECT_EQ(tovarine_get_screen_idx(device_), -1);
    EXPECT_EQ(tovarine_set_screen_idx(device_, 3), 0);
}

TEST_F(ScreensTest, TransportFailures) {
    for (uint8_t id : {0xA2, 0xA3, 0xA4, 0xAB, 0xAC}) pad_.set_fault(id, virtual_pad::FaultOn::Both, EIO);
    // The call under test is evaluated as an argument, so it has finished before the error text is
    // looked at. The text is then made stale again, or a reason left by one call would pass for
    // the next one's.
    auto fails = [](const char* what, bool failed) {
        EXPECT_TRUE(failed) << what;
        EXPECT_STRNE(tovarine_get_last_error(), "stale") << what << " left no reason";
        mark_last_error();
    };
    mark_last_error();
    auto s = screen_with(1, {{1, 1}});
    tovarine_hid_feature_edit_screen edit{};
    fails("set", tovarine_set_screen(device_, &s) == 0);
    // This call returns a record rather than a status, so a report_id of zero is the sign of
    // failure.
    fails("get", tovarine_get_screen(device_).report_id == 0);
    fails("delete", tovarine_delete_screen(device_, 1) == 0);
    fails("edit", tovarine_set_edit_screen(device_, &edit) == 0);
    fails("activate", tovarine_set_active_screen(device_, 1) == 0);
    fails("commit", tovarine_set_screen_region_commit(device_, 1) == 0);
}

// ---- the commit --------------------------------------------------------------

TEST_F(ScreensTest, CommitSendsTheLowByteOfTheAction) {
    // The action is 32 bits wide but the report has one byte for it: 256 is 0x100 and sends 0,
    // while -1 sends 0xFF.
    const std::pair<int32_t, uint8_t> actions[] = {{1, 1}, {0, 0}, {90, 0x5A}, {256, 0}, {-1, 0xFF}};
    for (const auto& a : actions) ASSERT_EQ(tovarine_set_screen_region_commit(device_, a.first), 1) << a.first;
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(t.exchanges[i].bytes, (Bytes{0xAC, actions[i].second})) << i;
    // One poll before the first commit, then one after each (which is also before the next).
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 2, 2, 2, 2, 1}));
    // Each commit waits twice on mask 12, which is bits 2 and 3 (4 + 8). The limits tell the waits
    // apart: 2101 polls before the report, 2100 after it. A pad that is idle at the first poll
    // counts as having taken 0.
    EXPECT_EQ(count_messages(interlock_passed(2101, 12, 0, 0)), 5);
    EXPECT_EQ(count_messages(interlock_passed(2100, 12, 0, 0)), 5);
}

// The pad is busy storing after the commit: the second wait sees it through.
TEST_F(ScreensTest, CommitWaitsForThePadToStore) {
    // Bit 2 is busy for two polls, so the third lets the commit go. Storing then holds bit 3
    // (0x08) for four polls and the fifth ends the wait. Bit 1 stays busy throughout, which is why
    // both success lines return status 2.
    pad_.set_busy(2, 2);
    pad_.with_model([](virtual_pad::PadModel& m) { m.busy_after_set[0xAC] = {0x08, 4}; });
    pad_.set_busy(1, -1);  // never part of the mask
    ASSERT_EQ(tovarine_set_screen_region_commit(device_, 1), 1) << tovarine_get_last_error();
    EXPECT_EQ(traffic_split().polls, (std::vector<size_t>{3, 5}));
    EXPECT_EQ(count_messages(interlock_passed(2101, 12, 2, 2)), 1);
    EXPECT_EQ(count_messages(interlock_passed(2100, 12, 2, 4)), 1);
}

TEST_F(ScreensTest, CommitThatCannotStartSendsNothing) {
    // Bit 3 never clears, so the first wait uses up its 2101 polls and returns status 8. The
    // commit is not sent after that.
    pad_.set_busy(3, -1);
    EXPECT_EQ(tovarine_set_screen_region_commit(device_, 1), 0);
    EXPECT_EQ(tovarine_get_last_error(), interlock_timeout(2101, 12, 8));
    Traffic t = traffic_split();
    EXPECT_TRUE(t.exchanges.empty());
    EXPECT_EQ(t.polls, (std::vector<size_t>{2101}));
}

// The commit went out but its end was not seen: a failure, with the interlock's text.
TEST_F(ScreensTest, CommitWhoseEndIsNotSeenFails) {
    // The first wait passes at once. Bit 2 (0x04) then stays busy after the report, so the second
    // wait runs through all 2100 polls. A result of 0 therefore does not mean that the pad
    // received nothing.
    pad_.with_model([](virtual_pad::PadModel& m) { m.busy_after_set[0xAC] = {0x04, -1}; });
    EXPECT_EQ(tovarine_set_screen_region_commit(device_, 0), 0);
    EXPECT_EQ(tovarine_get_last_error(), interlock_timeout(2100, 12, 4));
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u);
    EXPECT_EQ(t.exchanges[0].bytes, (Bytes{0xAC, 0}));
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 2100}));
}

// ---- against the model -----------------------------------------------------------

TEST_F(ScreensTest, ScreensReadBackInARowAfterOneIndexWrite) {
    auto one = screen_with(1, {{2, 2}, {3, 1}});
    auto two = screen_with(2, {{4, 1}});
    two.timeout = 15;
    two.timeout_screen_next = 1;
    ASSERT_EQ(tovarine_set_screen(device_, &one), 1);
    ASSERT_EQ(tovarine_set_screen(device_, &two), 1);
    ASSERT_EQ(tovarine_set_screen_idx(device_, 1), 1);
    // Each read moves the pad's index on by one: the first takes screen 1, the second screen 2,
    // and the index ends at 3.
    tovarine_hid_feature_screen first = tovarine_get_screen(device_);
    tovarine_hid_feature_screen second = tovarine_get_screen(device_);
    // The records were sent with an id of zero, while those read back carry the report's id.
    one.report_id = two.report_id = 0xA2;
    EXPECT_TRUE(same_bytes(first, one));
    EXPECT_TRUE(same_bytes(second, two));
    EXPECT_EQ(tovarine_get_screen_idx(device_), 3);
}

TEST_F(ScreensTest, EditsApplyToTheStoredScreen) {
    auto s = screen_with(2, {{5, 1}, {6, 1}});
    ASSERT_EQ(tovarine_set_screen(device_, &s), 1);
    tovarine_hid_feature_edit_screen add{}, change{}, remove{}, timeout{};
    // Adding region 7 appends it. Region 5 is already listed, so the same add flag only changes
    // its next screen, from 1 to 4.
    add.add = 1, add.screen = 2, add.region = 7, add.next_screen = 3;
    change.add = 1, change.screen = 2, change.region = 5, change.next_screen = 4;
    remove.remove = 1, remove.screen = 2, remove.region = 6;
    timeout.timeout = 1, timeout.screen = 2, timeout.timeout_value = 20, timeout.timeout_screen_next = 1;
    for (const auto* e : {&add, &change, &remove, &timeout}) ASSERT_EQ(tovarine_set_edit_screen(device_, e), 1);

    ASSERT_EQ(tovarine_set_screen_idx(device_, 2), 1);
    tovarine_hid_feature_screen read = tovarine_get_screen(device_);
    // Starting from 5 and 6, the edits append 7 and then take out 6, so 7 moves up into the second
    // place and the count is 2.
    auto expected = screen_with(2, {{5, 4}, {7, 3}});
    expected.report_id = 0xA2;
    expected.timeout = 20;
    expected.timeout_screen_next = 1;
    EXPECT_TRUE(same_bytes(read, expected));
}

TEST_F(ScreensTest, CommitKeepsOrDropsPendingScreens) {
    auto kept = screen_with(1, {{2, 2}});
    ASSERT_EQ(tovarine_set_screen(device_, &kept), 1);
    ASSERT_EQ(tovarine_set_screen_region_commit(device_, TOVARINE_COMMIT_SAVE), 1);
    // This has the same number as the saved screen, so without the discard it would be what the
    // read finds.
    auto dropped = screen_with(1, {{9, 9}});
    ASSERT_EQ(tovarine_set_screen(device_, &dropped), 1);
    ASSERT_EQ(tovarine_set_screen_region_commit(device_, TOVARINE_COMMIT_DISCARD), 1);
    ASSERT_EQ(tovarine_set_screen_idx(device_, 1), 1);
    kept.report_id = 0xA2;
    EXPECT_TRUE(same_bytes(tovarine_get_screen(device_), kept));

    ASSERT_EQ(tovarine_set_screen_region_commit(device_, TOVARINE_COMMIT_FACTORY_DEFAULTS), 1);
    // The index must be written again, because the read above moved it on.
    ASSERT_EQ(tovarine_set_screen_idx(device_, 1), 1);
    EXPECT_EQ(tovarine_get_screen(device_).count, 0);
}

// ---- the host-side helper ----------------------------------------------------------

struct add_case {
    // Also used as the test's name, so it keeps to letters, digits and underscores.
    const char* name;
    std::function<tovarine_hid_feature_screen()> before;
    // These are plain ints, wider than the bytes they end up in, so a case can pass a value that
    // does not fit.
    int region, next;
    int result;
    std::function<tovarine_hid_feature_screen()> after;
};

// Index i holds region i + 1, so regions 1 to 100 are listed and 101 is the first that is not.
tovarine_hid_feature_screen full_screen() {
    auto s = screen_with(1, {});
    s.count = 100;
    for (int i = 0; i < 100; ++i) s.regions[i] = uint8_t(i + 1), s.screens_next[i] = 1;
    return s;
}

const add_case add_cases[] = {
    {"new_region",
     [] {
         return screen_with(1, {{3, 1}});
     },
     4, 2, 1,
     [] {
         return screen_with(1, {{3, 1}, {4, 2}});
     }},
    {"listed_region_changes_its_next",
     [] {
         return screen_with(1, {{3, 1}, {4, 1}});
     },
     3, 5, 1,
     [] {
         // The entry is changed where it stands: the order and the count of 2 stay as they were.
         return screen_with(1, {{3, 5}, {4, 1}});
     }},
    {"low_bytes_only", [] { return screen_with(1, {}); }, 0x104, 0x203, 1,
     [] {
         // Only the low bytes are kept: 0x104 becomes region 4 and 0x203 next screen 3.
         return screen_with(1, {{4, 3}});
     }},
    {"listed_region_of_a_full_record", full_screen, 50, 7, 1,
     [] {
         auto s = full_screen();
         // Region 50 sits at index 49. A full record still takes a change to a listed region; only
         // a new one is turned away, with the record left as it was.
         s.screens_next[49] = 7;
         return s;
     }},
    {"new_region_of_a_full_record", full_screen, 101, 7, 0, full_screen},
};

void PrintTo(const add_case& c, std::ostream* os) { *os << c.name; }

// No pad is opened, since the helper works on the caller's record alone.
class AddRegionToScreen : public testing::TestWithParam<add_case> {};

TEST_P(AddRegionToScreen, EditsTheRecordOnly) {
    tovarine_hid_feature_screen s = GetParam().before();
    EXPECT_EQ(tovarine_add_region_to_screen(&s, GetParam().region, GetParam().next), GetParam().result);
    // The expected record is built separately, so stray writes outside the edited entry show up as
    // well.
    EXPECT_TRUE(same_bytes(s, GetParam().after()));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddRegionToScreen, testing::ValuesIn(add_cases),
                         [](const testing::TestParamInfo<add_case>& info) { return info.param.name; });

}  // namespace
}  // namespace screens_test
