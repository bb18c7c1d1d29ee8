// The default-region restore through the real driver: the discarding commit
// on pads that take it, the comparison and rewrite of the region list on
// pads that do not, and what each failing step leaves in the last error.
#include <cerrno>
#include <cstring>

#include "defaults_fixture.h"
#include "tovarine/screens.h"

namespace defaults_test {
namespace {

using virtual_pad::FaultOn;
using virtual_pad::Pad;

// The default pad: 16 regions with captions of 20 bytes.
constexpr size_t region_list_length = 1 + 16 * (20 + 29);
// One byte more than the 49 bytes an entry takes in the region list. The caption starts at byte
// 29, which leaves 21 bytes for it.
constexpr size_t set_region_length = 20 + 30;

// Action 0 is the discarding commit, and the only action these tests expect to see sent.
Bytes commit(uint8_t action) { return Image(0xAC, 2).u8(1, action); }
// Mode 0 is the command mode the restore enters before committing, mode 2 the pen mode it returns
// to.
Bytes run_mode(uint8_t mode) { return Image(0x0A, 2).u8(1, mode); }

// The status read and the commit's first wait, the commit refused.
script refused_commit() { return script().polls(2).set(commit(0), EPIPE); }
// Each list read waits twice: the restore's own wait and the read's.
script list_reads() { return script().polls(2).get(0x6F, region_list_length).polls(2).get(0x6E, region_list_length); }

// A pad that is not idle makes the restore put a run_mode(0) before the commit and a run_mode(2)
// after it.
void working(Pad& pad) { pad.set_field("status.is_idle", "0"); }
// The fault is on Set only. EPIPE on the commit is what sends the restore on to the region lists
// instead of failing it.
void refuse_commit(Pad& pad) { pad.set_fault(0xAC, FaultOn::Set, EPIPE); }

// ---- which generation the restore takes -----------------------------------

struct path_case {
    const char* name;
    void (*prepare)(Pad&);
    // The full exchange in order, polls included. It stays a script here and is closed with done()
    // in the test body.
    script expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// path_case.
const path_case path_cases[] = {
    {"IdlePadTakesTheDiscardCommit", [](Pad&) {}, script().polls(2).set(commit(0)).polls(2)},
    {"WorkingPadIsTakenToCommandModeAndBack", working,
     script().polls(2).set(run_mode(0)).polls(2).set(commit(0)).polls(3).set(run_mode(2)).polls(1)},
    // Equal lists: nothing is written.
    {"RefusedCommitFallsBackToTheRegionList", refuse_commit, refused_commit().then(list_reads())},
    {"WorkingPadRefusingTheCommitReturnsToPenModeFirst",
     [](Pad& pad) {
         // Both conditions are needed: the busy pad brings in the mode changes, and the refusal
         // comes while it is in command mode. The expected script then has run_mode(2) before the
         // first list read.
         working(pad);
         refuse_commit(pad);
     },
     script()
         .polls(2)
         .set(run_mode(0))
         .polls(2)
         .set(commit(0), EPIPE)
         .polls(1)
         .set(run_mode(2))
         .polls(1)
         .then(list_reads())},
    // A failed status read lets every wait pass at once and tries no commit.
    {"UnreadableStatusGoesStraightToTheRegionList", [](Pad& pad) { pad.set_fault(0x0D, FaultOn::Get, EIO); },
     script().polls(3, EIO).get(0x6F, region_list_length).polls(2, EIO).get(0x6E, region_list_length)},
};

class RestorePath : public DefaultsTest, public testing::WithParamInterface<path_case> {};

// Each case must end in success, whichever route the restore took, so the route shows only in the
// sequence.
TEST_P(RestorePath, SendsTheGenerationsReports) {
    GetParam().prepare(pad_);
    EXPECT_EQ(tovarine_restore_default_regions(device_), 1) << last_error();
    // The order and the number of polls count as well as the reports: a wait too many or too few
    // fails the case even when the pad ends up right.
    EXPECT_EQ(sequence(), GetParam().expected.done());
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Restore, RestorePath, testing::ValuesIn(path_cases),
                         [](const testing::TestParamInfo<path_case>& info) { return info.param.name; });

// The discard drops what the pad had pending and rewrites no region itself.
TEST_F(DefaultsTest, TheDiscardCommitDropsPendingRegionChanges) {
    pad_.set_field("region.5.type", "1");
    ASSERT_EQ(tovarine_restore_default_regions(device_), 1) << last_error();
    // 255 is the type of a region that is not in use by default, so the pending change to 1 is
    // gone.
    EXPECT_EQ(pad_.get_field("region.5.type"), "255");
    // Without a region write or a read of the current list, the value above can only have come
    // from the commit.
    EXPECT_TRUE(traffic_of(0x70).empty());
    EXPECT_TRUE(traffic_of(0x6E).empty());
}

// ---- the rewrite of the region-list generation -----------------------------

// Region 1 changed on the pad, region 5 a button by default, region 16 a line
// the pad should not have: each is written back as its default.
TEST_F(DefaultsTest, EveryChangedRegionIsWrittenBackAsItsDefault) {
    // With the commit accepted the lists would not be read and no region would be rewritten one by
    // one.
    refuse_commit(pad_);
    pad_.set_field("region.1.x2", "100");
    // These fields go to the default list, not the current one. Region 5 therefore differs
    // although nothing changed it on the pad, and the caption and colours have to travel from the
    // default list into the write.
    for (const auto& field : std::vector<std::pair<const char*, const char*>>{{"type", "1"},
                                                                              {"accepts_touch", "1"},
                                                                              {"visible", "1"},
                                                                              {"in_use", "1"},
                                                                              {"x1", "10"},
                                                                              {"x2", "60"},
                                                                              {"y1", "5"},
                                                                              {"y2", "20"},
                                                                              {"fg_red", "0x11"},
                                                                              {"fg_green", "0x22"},
                                                                              {"fg_blue", "0x33"},
                                                                              {"fg_alpha", "0x44"},
                                                                              {"parent", "1"},
                                                                              {"enable", "1"},
                                                                              {"caption", "OK"}})
        ASSERT_TRUE(pad_.set_field(std::string("default_region.5.") + field.first, field.second));
    // The default of region 16 is left alone, so both the type and the width set here have to
    // disappear.
    pad_.set_field("region.16.type", "2");
    pad_.set_field("region.16.width", "3");
    // Drops whatever the setup logged, so that the sequence starts with the restore's own status
    // read.
    pad_.clear_log();

    // The region's default covers the display: x2 is 239 at byte 11 and y2 is 63 at byte 15, low
    // byte first. The 100 set above must not appear.
    const Bytes region1 = Image(0x70, set_region_length)
                              .u8(1, 1)
                              .u8(3, 0x0D)
                              .le16(11, 239)
                              .le16(15, 63)
                              .fill(17, 21, 0xFF)
                              .u8(24, 0xFF)
                              .u8(25, 0x01);
    // The values of the default list at their places in the report: the corners as 16-bit fields
    // from byte 9, the colours from byte 17, the caption from byte 29. The three flags
    // accepts_touch, visible and in_use share byte 3, where 0x0D has three bits set.
    const Bytes region5 = Image(0x70, set_region_length)
                              .u8(1, 5)
                              .u8(2, 1)
                              .u8(3, 0x0D)
                              .le16(9, 10)
                              .le16(11, 60)
                              .le16(13, 5)
                              .le16(15, 20)
                              .u8(17, 0x11)
                              .u8(18, 0x22)
                              .u8(19, 0x33)
                              .u8(20, 0x44)
                              .u8(25, 1)
                              .u8(26, 1)
                              .text(29, "OK");
    // Everything but the number and the type is zero, so the width of 3 is cleared along with the
    // type.
    const Bytes region16 = Image(0x70, set_region_length).u8(1, 16).u8(2, 0xFF);

    ASSERT_EQ(tovarine_restore_default_regions(device_), 1) << last_error();
    // The writes go in ascending region order, each after two polls of its own. The 13 regions
    // that are equal in both lists get no report.
    EXPECT_EQ(
        sequence(),
        refused_commit().then(list_reads()).polls(2).set(region1).polls(2).set(region5).polls(2).set(region16).done());
    bool restored = false;
    // Compares the complete lists on the pad, which also covers fields that the three images leave
    // at zero.
    pad_.with_model([&](virtual_pad::PadModel& m) { restored = m.regions() == m.default_regions(); });
    EXPECT_TRUE(restored);
    // The region cache shows the regions as written.
    ASSERT_NE(device_->regions, nullptr);
    // The cache counts from 0 and the pad from 1: region 1 is regions[0], region 5 is regions[4]
    // and region 16 is regions[15].
    EXPECT_EQ(device_->regions[0].x2, 239);
    EXPECT_EQ(device_->regions[4].type, 1u);
    EXPECT_STREQ(device_->regions[4].button.caption, "OK");
    EXPECT_EQ(device_->regions[15].type, 255u);
}

// ---- failures --------------------------------------------------------------

struct failure_case;

// The case struct takes this class by reference and this class takes the struct as its parameter
// type, hence the forward declaration above.
class RestoreFailure : public DefaultsTest, public testing::WithParamInterface<failure_case> {
public:
    // The lambdas in the table are not members of the fixture, so they reach the pad through this.
    Pad& pad() { return pad_; }
    // The regions' busy flag, from the `skip` + 1st status read after report `id`.
    void busy(uint8_t id, unsigned skip = 0) { busy_after(id, 0x04, skip); }
};

struct failure_case {
    const char* name;
    void (*prepare)(RestoreFailure&);
    // Expected lines and reason are functions, so they are built when the case runs and not while
    // the table is initialised.
    lines (*expected)();
    std::string (*reason)();
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// Region 5 when the default list is untouched: type 255 and zero in every later byte.
Bytes region5_default() { return Image(0x70, set_region_length).u8(1, 5).u8(2, 0xFF); }

// The first six cases follow the fallback route step by step, each one failing a step further on.
// A script that ends at the failing step also shows that nothing was sent after it.
const failure_case failure_cases[] = {
    {"WaitBeforeTheListsTimesOut",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         // The busy flag is tied to the commit report and is raised even though the commit is
         // refused. The next wait then uses up its 100 status reads before giving up.
         t.busy(0xAC);
     },
     [] { return refused_commit().polls(100).done(); }, [] { return interlock_timeout(100, 4, 4); }},
    {"DefaultListUnreadable",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         // The default list is read first, so this failure ends the restore before the current
         // list is asked for.
         pad.set_fault(0x6F, FaultOn::Get, EIO);
     },
     [] { return refused_commit().polls(2).get(0x6F, region_list_length, EIO).done(); },
     [] { return get_failure(0x6F, EIO); }},
    {"WaitBetweenTheListsTimesOut",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         // The default list arrives, and the flag raised after it stops the restore ahead of the
         // second read.
         t.busy(0x6F);
     },
     [] { return refused_commit().polls(2).get(0x6F, region_list_length).polls(100).done(); },
     [] { return interlock_timeout(100, 4, 4); }},
    {"CurrentListUnreadable",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         pad.set_fault(0x6E, FaultOn::Get, EIO);
     },
     [] {
         return refused_commit()
             .polls(2)
             .get(0x6F, region_list_length)
             .polls(2)
             .get(0x6E, region_list_length, EIO)
             .done();
     },
     [] { return get_failure(0x6E, EIO); }},
    {"WaitBeforeARegionWriteTimesOut",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         // One region has to differ. With equal lists no write would be due, and the wait this
         // case is about would not be reached.
         pad.set_field("region.5.type", "1");
         t.busy(0x6E);
     },
     [] { return refused_commit().then(list_reads()).polls(100).done(); }, [] { return interlock_timeout(100, 4, 4); }},
    {"RegionWriteRefused",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         refuse_commit(pad);
         pad.set_field("region.5.type", "1");
         // The region is found changed and its default is sent, but the refusal is passed on as
         // the restore's failure. Unlike the refused commit, it has no fallback.
         pad.set_fault(0x70, FaultOn::Set, EIO);
     },
     [] { return refused_commit().then(list_reads()).polls(2).set(region5_default(), EIO).done(); },
     [] { return send_failure(0x70, EIO); }},
    // The commit went through, but the regions never stopped being busy: the
    // pad is left in command mode.
    {"WaitAfterTheCommitTimesOut",
     [](RestoreFailure& t) {
         Pad& pad = t.pad();
         working(pad);
         // A skip of 1 leaves the first status read after the commit clear and raises the flag
         // from the second on. That gives 1 + 100 = 101 polls.
         t.busy(0xAC, 1);
     },
     [] { return script().polls(2).set(run_mode(0)).polls(2).set(commit(0)).polls(101).done(); },
     [] { return interlock_timeout(100, 4, 4); }},
};

TEST_P(RestoreFailure, ReturnsZeroWithTheStepsReason) {
    GetParam().prepare(*this);
    // Comes after prepare, so that the setup adds nothing to the sequence compared below.
    pad_.clear_log();
    mark_last_error();
    EXPECT_EQ(tovarine_restore_default_regions(device_), 0);
    EXPECT_EQ(sequence(), GetParam().expected());
    // The return value is 0 for every failing step, so the text is what tells the steps apart.
    EXPECT_EQ(last_error(), GetParam().reason());
}

INSTANTIATE_TEST_SUITE_P(Restore, RestoreFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

TEST_F(DefaultsTest, RestoreRefusesANullDevice) {
    EXPECT_EQ(tovarine_restore_default_regions(nullptr), 0);
    EXPECT_EQ(last_error(), "Parameter passed into tovarine_restore_default_regions was null.");
    // The check comes before any exchange, so not even the status is read.
    EXPECT_TRUE(traffic().empty());
}

}  // namespace
}  // namespace defaults_test
