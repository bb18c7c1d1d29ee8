// Region-list calls through the real Linux driver against the virtual pad,
// asserting the exact bytes the pad received.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/library.h"
#include "tovarine/core.h"
#include "tovarine/linux.h"
#include "tovarine/regions.h"
#include "virtual_pad/virtual_pad.h"

namespace {

using bytes = std::vector<uint8_t>;
using virtual_pad::Direction;
using virtual_pad::LoggedReport;

// Both 4s come from bit 2, since 1 << 2 = 4. The text prints the whole status, so it matches only
// while no other bit is busy.
const char* const interlock_timeout =
    "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, requested interlock: 4, "
    "Returned status: 4";
constexpr uint8_t status_report = 0x0D;
constexpr int regions_busy_bit = 2;

// A report as the pad should receive it, written from the wire tables.
struct wire {
    // Byte 0 takes the ID, so the length must be at least 1. The setters copy to offsets counted
    // from that byte and need offset plus count to stay within the length.
    explicit wire(size_t length, uint8_t id) : data(length, 0) { data[0] = id; }
    wire& at(size_t offset, std::initializer_list<uint8_t> values) {
        std::copy(values.begin(), values.end(), data.begin() + offset);
        return *this;
    }
    wire& text(size_t offset, const std::string& s) {
        std::copy(s.begin(), s.end(), data.begin() + offset);
        return *this;
    }
    bytes data;
};

// IDs come out in decimal: a poll and a region write read "get:13 set:112 ".
std::string describe(const std::vector<LoggedReport>& log) {
    std::string out;
    for (const LoggedReport& r : log)
        out += (r.direction == Direction::Get ? "get:" : "set:") + std::to_string(r.report_id) + " ";
    return out;
}

class RegionsOnPad : public testing::Test {
protected:
    void open_pad(uint8_t count, uint8_t caption_length) {
        auto& bed = virtual_pad::Testbed::instance();
        bed.reset();
        pad_ = bed.add_pad();
        pad_.set_field("display_info.region_count", std::to_string(count));
        pad_.set_field("display_info.max_caption_length", std::to_string(caption_length));
        tovarine_init();
        ASSERT_TRUE(test_support::open_listed_pad(pad_, &list_, &device_, tovarine_real_open_device));
        // What the open reads from the display information report.
        device_->display_info.report_id = 0x64;
        device_->display_info.region_count = count;
        device_->display_info.max_caption_length = caption_length;
        count_ = count;
        caption_length_ = caption_length;
        pad_.clear_log();
    }

    void SetUp() override { open_pad(6, 20); }

    void TearDown() override {
        // device_ points into list_, so it is closed before the list is freed.
        if (device_) tovarine_real_close_device(device_);
        tovarine_free_device_list(list_);  // frees the region cache with the record
        tovarine_destroy();
        virtual_pad::Testbed::instance().reset();
    }

    // Hands the table to the device record, which owns it from then on. The pointer is
    // overwritten, not freed, so this is for a device without a cache. The poll and the read it
    // causes are cleared from the log.
    void load_cache() {
        device_->regions = tovarine_get_regions(device_);
        ASSERT_NE(device_->regions, nullptr) << tovarine_get_last_error();
        pad_.clear_log();
    }

    // Reports of the log other than the status polls of the interlock.
    std::vector<LoggedReport> exchanges() const {
        std::vector<LoggedReport> out;
        for (const LoggedReport& r : pad_.log())
            if (r.report_id != status_report) out.push_back(r);
        return out;
    }
    size_t status_polls() const {
        size_t n = 0;
        for (const LoggedReport& r : pad_.log()) n += r.report_id == status_report;
        return n;
    }

    virtual_pad::Pad pad_;
    tovarine_device* list_ = nullptr;
    tovarine_device* device_ = nullptr;
    uint8_t count_ = 0;
    uint8_t caption_length_ = 0;
};

// The memset also clears the padding, which the whole-record memcmp checks depend on. Every colour
// byte differs, so a swapped channel shows on the wire.
tovarine_device_region_info base_region(uint8_t number, uint32_t type) {
    tovarine_device_region_info r;
    std::memset(&r, 0, sizeof r);
    r.region_number = number;
    r.type = type;
    r.accept_touch = 1;
    r.visible = 1;
    r.in_use = 1;
    r.reserved1 = 0x5A;
    r.reserved2 = 0x01020304;
    r.x1 = 10;
    r.x2 = 200;
    r.y1 = 5;
    r.y2 = 60;
    r.color_foreground = {0x44, 0x33, 0x22, 0x11};  // alpha, blue, green, red
    r.color_background = {0x88, 0x77, 0x66, 0x55};
    return r;
}

// The common part of base_region on the wire, for region `number` (report bytes).
wire base_wire(size_t length, uint8_t number, uint8_t type) {
    // Flags 0x0D are accept_touch (bit 0), visible (bit 2) and in_use (bit 3): 1 + 4 + 8.
    // Multi-byte numbers go low byte first, so reserved2 is 04 03 02 01 and 200 is 200, 0; x2
    // comes before y1. Colours go red to alpha, the reverse of the record. Bytes from 25 on stay
    // zero for the part that depends on the type.
    wire w(length, 0x70);
    w.at(1, {number, type, 0x0D, 0x5A, 0x04, 0x03, 0x02, 0x01, 10, 0, 200, 0, 5, 0, 60, 0})
        .at(17, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    return w;
}

// Functions rather than values: the region is built afresh for its test, and the expected report
// needs a length that the fixture knows only once the pad is open.
struct set_case {
    const char* name;
    tovarine_device_region_info (*region)();
    bytes (*expected)(size_t length);
};

const set_case set_cases[] = {
    {"container",
     [] {
         auto r = base_region(2, TOVARINE_REGION_CONTAINER);
         // Field by field: copying a braced temporary would bring its padding along.
         r.container.ink_enable = 1;
         r.container.container_reserved1 = 2;
         r.container.container_reserved2 = 0x9C;
         r.container.container_reserved3 = 0x1234;
         return r;
     },
     [](size_t n) {
         // 0x05 is ink_enable in bit 0 plus container_reserved1 in bits 1-2: 1 + (2 << 1). Of
         // 0x1234 the low byte 0x34 is sent and the next byte stays 0.
         return base_wire(n, 2, 0).at(25, {0x05, 0x9C, 0x34, 0x00}).data;
     }},
    {"button",
     [] {
         auto r = base_region(3, TOVARINE_REGION_BUTTON);
         r.button.parent = 1;
         r.button.enable = 1;
         r.button.clear_on_select = 1;
         r.button.button_reserved = 0x1234;
         std::strcpy(r.button.caption, "Sign here");
         return r;
     },
     [](size_t n) {
         // Byte 25 is the parent. 0x05 is enable (bit 0) and clear_on_select (bit 2);
         // highlight_on_select, in the next case, is bit 1. The caption begins at byte 29.
         return base_wire(n, 3, 1).at(25, {0x01, 0x05, 0x34, 0x00}).text(29, "Sign here").data;
     }},
    {"button_highlight",
     [] {
         auto r = base_region(3, TOVARINE_REGION_BUTTON);
         r.button.highlight_on_select = 1;
         return r;
     },
     [](size_t n) { return base_wire(n, 3, 1).at(26, {0x02}).data; }},
    {"button_caption_of_exactly_c",
     [] {
         auto r = base_region(4, TOVARINE_REGION_BUTTON);
         // Twenty letters fill bytes 29 to 48 and leave byte 49, the last of the 50, at zero.
         std::memset(r.button.caption, 'A', 20);
         return r;
     },
     [](size_t n) { return base_wire(n, 4, 1).text(29, std::string(20, 'A')).data; }},
    {"button_caption_cut_to_c",
     [] {
         auto r = base_region(4, TOVARINE_REGION_BUTTON);
         // Ten letters more than the pad takes are dropped, so the last byte stays zero here too.
         std::memset(r.button.caption, 'B', 30);
         return r;
     },
     [](size_t n) { return base_wire(n, 4, 1).text(29, std::string(20, 'B')).data; }},
    {"line",
     [] {
         auto r = base_region(5, TOVARINE_REGION_LINE);
         r.line.parent = 3;
         r.line.width = 7;
         r.line.line_reserved = 0x1234;
         return r;
     },
     [](size_t n) {
         return base_wire(n, 5, 2).at(25, {0x03, 0x07, 0x34, 0x00}).data;
     }},
    {"no_region_type",
     [] {
         auto r = base_region(6, TOVARINE_REGION_NULL);
         // Filled with 0xFF so that a part sent for this type would show; bytes 25 to 49 must be
         // zero.
         std::memset(&r.button, 0xFF, sizeof r.button);
         return r;
     },
     [](size_t n) { return base_wire(n, 6, 255).data; }},
    {"graphic_type_has_no_part_here",
     [] {
         auto r = base_region(1, TOVARINE_REGION_GRAPHIC);
         std::memset(&r.button, 0xFF, sizeof r.button);
         return r;
     },
     [](size_t n) { return base_wire(n, 1, 3).data; }},
    {"flags_each_bit",
     [] {
         // Just decode and has_frame are on: 0x02 + 0x10 = 0x12.
         auto r = base_region(1, TOVARINE_REGION_LINE);
         r.accept_touch = 0;
         r.decode = 1;
         r.visible = 0;
         r.in_use = 0;
         r.has_frame = 1;
         return r;
     },
     [](size_t n) { return base_wire(n, 1, 2).at(3, {0x12}).data; }},
    {"flags_send_their_own_bits_only",
     [] {
         // The low bit of a flag decides: has_frame 3 gives 0x10, which with visible makes 0x14,
         // and ink_enable 2 gives 0. container_reserved1 becomes (7 & 3) << 1 = 6.
         auto r = base_region(2, TOVARINE_REGION_CONTAINER);
         r.accept_touch = 2;  // its bit is 0; 2 would land on decode's
         r.in_use = 0;
         r.has_frame = 3;
         r.container.ink_enable = 2;
         r.container.container_reserved1 = 7;  // two bits on the wire
         return r;
     },
     [](size_t n) { return base_wire(n, 2, 0).at(3, {0x14}).at(25, {0x06}).data; }},
};

// Lets GoogleTest name a failing case instead of dumping the struct's bytes.
void PrintTo(const set_case& c, std::ostream* os) { *os << c.name; }

class SetRegionWire : public RegionsOnPad, public testing::WithParamInterface<set_case> {};

TEST_P(SetRegionWire, SendsTheBlockAfterTheInterlock) {
    load_cache();
    // Two reports are expected: one status poll that finds nothing busy, then the block. With
    // captions of 20 the block is 20 + 30 = 50 bytes, the ID and one 49-byte region.
    tovarine_device_region_info region = GetParam().region();
    ASSERT_EQ(tovarine_set_region(device_, &region), 1) << tovarine_get_last_error();
    std::vector<LoggedReport> log = pad_.log();
    ASSERT_EQ(log.size(), 2u) << describe(log);
    EXPECT_EQ(log[0].direction, Direction::Get);
    EXPECT_EQ(log[0].report_id, status_report);
    EXPECT_EQ(log[1].direction, Direction::Set);
    EXPECT_EQ(log[1].bytes, GetParam().expected(caption_length_ + 30u));
    // The cache shows the region as written.
    EXPECT_EQ(std::memcmp(&device_->regions[region.region_number - 1], &region, sizeof region), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetRegionWire, testing::ValuesIn(set_cases),
                         [](const testing::TestParamInfo<set_case>& info) { return info.param.name; });

TEST_F(RegionsOnPad, GetRegionsReadsTheWholeTable) {
    pad_.set_field("region.2.type", "1");
    pad_.set_field("region.2.visible", "1");
    // 300 is 0x012C, so both bytes of the coordinate must be read.
    pad_.set_field("region.2.x1", "300");
    pad_.set_field("region.2.y2", "0x1234");
    pad_.set_field("region.2.fg_red", "0x11");
    pad_.set_field("region.2.fg_alpha", "0x44");
    pad_.set_field("region.2.clear_on_select", "1");
    pad_.set_field("region.2.button_reserved", "0xBEEF");
    pad_.set_field("region.2.caption", "Cancel");
    pad_.set_field("region.3.type", "2");
    pad_.set_field("region.3.width", "4");
    pad_.set_field("region.3.parent", "1");
    // Read directly and not through load_cache, which would clear the two reports checked below.
    // The test then owns the table and frees it.
    tovarine_device_region_info* regions = tovarine_get_regions(device_);
    ASSERT_NE(regions, nullptr) << tovarine_get_last_error();

    std::vector<LoggedReport> log = pad_.log();
    ASSERT_EQ(log.size(), 2u) << describe(log);
    EXPECT_EQ(log[0].report_id, status_report);
    EXPECT_EQ(log[1].direction, Direction::Get);
    EXPECT_EQ(log[1].bytes, wire(1 + 6 * 49, 0x6E).data);

    EXPECT_EQ(regions[1].region_number, 2);
    EXPECT_EQ(regions[1].type, 1u);
    EXPECT_EQ(regions[1].visible, 1);
    EXPECT_EQ(regions[1].x1, 300);
    EXPECT_EQ(regions[1].y2, 0x1234);
    EXPECT_EQ(regions[1].color_foreground.red, 0x11);
    EXPECT_EQ(regions[1].color_foreground.alpha, 0x44);
    EXPECT_EQ(regions[1].button.clear_on_select, 1);
    EXPECT_EQ(regions[1].button.button_reserved, 0xBEEF);
    EXPECT_STREQ(regions[1].button.caption, "Cancel");
    EXPECT_EQ(regions[2].line.parent, 1);
    EXPECT_EQ(regions[2].line.width, 4);
    EXPECT_EQ(regions[5].region_number, 6);
    tovarine_free_regions(regions);
}

TEST_F(RegionsOnPad, GetDefaultRegionsReadsReport6F) {
    tovarine_device_region_info* regions = tovarine_get_default_regions(device_);
    ASSERT_NE(regions, nullptr) << tovarine_get_last_error();
    std::vector<LoggedReport> found = exchanges();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, wire(1 + 6 * 49, 0x6F).data);
    // The default layout is one container in region 1 that reaches the last column, width - 1; the
    // other five have type 255, no region.
    EXPECT_EQ(regions[0].type, 0u);
    EXPECT_EQ(regions[0].container.ink_enable, 1);
    EXPECT_EQ(regions[0].x2, std::stoi(pad_.get_field("display_info.width")) - 1);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(regions[k].type, 255u) << k;
    tovarine_free_regions(regions);
}

// The 16-bit reserved fields go out as their low byte alone.
TEST_F(RegionsOnPad, WrittenRegionReadsBack) {
    tovarine_device_region_info region = set_cases[0].region();
    ASSERT_EQ(tovarine_set_region(device_, &region), 1) << tovarine_get_last_error();
    tovarine_device_region_info* regions = tovarine_get_regions(device_);
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(regions[1].container.container_reserved3, 0x0034);
    // The expected record takes on the one known change, 0x1234 to 0x34; after that the rest must
    // match byte for byte.
    region.container.container_reserved3 = 0x0034;
    EXPECT_EQ(std::memcmp(&regions[1], &region, sizeof region), 0);
    tovarine_free_regions(regions);
}

TEST_F(RegionsOnPad, SetRegionBounds) {
    load_cache();
    tovarine_device_region_info last = base_region(6, TOVARINE_REGION_LINE);
    ASSERT_EQ(tovarine_set_region(device_, &last), 1) << tovarine_get_last_error();
    EXPECT_EQ(std::memcmp(&device_->regions[5], &last, sizeof last), 0);
    pad_.clear_log();

    // Zero is below the range, 7 just past it and 255 the largest a byte holds. They are refused
    // before the interlock, so not even a poll goes out.
    for (uint8_t number : {0, 7, 255}) {
        tovarine_device_region_info region = base_region(number, TOVARINE_REGION_LINE);
        EXPECT_EQ(tovarine_set_region(device_, &region), 0);
        EXPECT_EQ(std::string(tovarine_get_last_error()),
                  "Region number was out of bounds, min: 1, max: 6, specified: " + std::to_string(number) + "\n");
    }
    EXPECT_TRUE(pad_.log().empty()) << describe(pad_.log());
}

TEST_F(RegionsOnPad, InterlockTimeoutSendsNothing) {
    load_cache();
    pad_.set_busy(regions_busy_bit, -1);
    tovarine_device_region_info region = base_region(2, TOVARINE_REGION_LINE);
    tovarine_device_region_info before = device_->regions[1];

    EXPECT_EQ(tovarine_set_region(device_, &region), 0);
    EXPECT_STREQ(tovarine_get_last_error(), interlock_timeout);
    EXPECT_EQ(std::memcmp(&device_->regions[1], &before, sizeof before), 0) << "cache changed without a write";

    EXPECT_EQ(tovarine_delete_region(device_, 2), 0);
    EXPECT_STREQ(tovarine_get_last_error(), interlock_timeout);
    EXPECT_EQ(tovarine_get_regions(device_), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(), interlock_timeout);
    EXPECT_EQ(tovarine_get_default_regions(device_), nullptr);
    EXPECT_STREQ(tovarine_get_last_error(), interlock_timeout);

    EXPECT_TRUE(exchanges().empty()) << describe(exchanges());
    // The four calls leave the same error text, so the count is what shows that each one waited
    // its 100 polls.
    EXPECT_EQ(status_polls(), 4u * 100);
}

TEST_F(RegionsOnPad, InterlockThatClearsLetsTheWriteThrough) {
    // Three polls find bit 2 busy and the fourth passes, hence 4 below.
    pad_.set_busy(regions_busy_bit, 3);
    pad_.set_busy(3, -1);  // the screens flag is not the regions' concern
    tovarine_device_region_info region = base_region(2, TOVARINE_REGION_LINE);
    ASSERT_EQ(tovarine_set_region(device_, &region), 1) << tovarine_get_last_error();
    EXPECT_EQ(status_polls(), 4u);
    ASSERT_EQ(exchanges().size(), 1u);
    EXPECT_EQ(exchanges()[0].report_id, 0x70);
}

// `expected` is the whole 12-byte report: ID, number, flags, one reserved byte, four colour bytes
// and a 32-bit value, low byte first.
struct update_case {
    const char* name;
    tovarine_hid_feature_region_update update;
    bytes expected;
};

void PrintTo(const update_case& c, std::ostream* os) { *os << c.name; }

class UpdateRegionWire : public RegionsOnPad, public testing::WithParamInterface<update_case> {};

TEST_P(UpdateRegionWire, SendsAtOnceWithoutTouchingTheCache) {
    load_cache();
    // A copy of the 6 records, since an update must leave the cached ones unchanged.
    std::vector<tovarine_device_region_info> before(device_->regions, device_->regions + 6);
    pad_.set_busy(regions_busy_bit, -1);  // no interlock for updates
    ASSERT_EQ(tovarine_update_region(device_, &GetParam().update), 1) << tovarine_get_last_error();
    std::vector<LoggedReport> log = pad_.log();
    ASSERT_EQ(log.size(), 1u) << describe(log);
    EXPECT_EQ(log[0].direction, Direction::Set);
    EXPECT_EQ(log[0].bytes, GetParam().expected);
    EXPECT_EQ(std::memcmp(device_->regions, before.data(), 6 * sizeof before[0]), 0);
}

// In the first case the record's ID 0x99 is ignored and 0x71 sent. Enable is bit 0 and visible bit
// 1, so both make 0x03. In the last case 2 has a clear low bit and gives 0, while 3 gives
// visible's 0x02.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRegionWire,
    testing::Values(update_case{"all_fields",
                                {0x99, 3, 1, 1, 0x5A, {0x44, 0x33, 0x22, 0x11}, 0x01020304},
                                {0x71, 3, 0x03, 0x5A, 0x11, 0x22, 0x33, 0x44, 0x04, 0x03, 0x02, 0x01}},
                    update_case{
                        "visible_only", {0, 6, 0, 1, 0, {0, 0, 0, 0}, 0}, {0x71, 6, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                    update_case{"enable_only",
                                {0, 1, 1, 0, 0, {0xFF, 0, 0, 0}, 0xFFFFFFFF},
                                {0x71, 1, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                    update_case{"flags_send_their_own_bits_only",
                                {0, 2, 2, 3, 0, {0, 0, 0, 0}, 0},
                                {0x71, 2, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<update_case>& info) { return info.param.name; });

TEST_F(RegionsOnPad, UpdateAndDeleteBounds) {
    // Both calls refuse the number before any traffic, so delete checks it ahead of its wait.
    // Their text is shorter than that of tovarine_set_region and names no range.
    for (uint8_t number : {0, 7}) {
        tovarine_hid_feature_region_update update{};
        update.region_number = number;
        EXPECT_EQ(tovarine_update_region(device_, &update), 0);
        EXPECT_STREQ(tovarine_get_last_error(), "Region number out of bounds.");
        EXPECT_EQ(tovarine_delete_region(device_, number), 0);
        EXPECT_STREQ(tovarine_get_last_error(), "Region number out of bounds.");
    }
    EXPECT_TRUE(pad_.log().empty()) << describe(pad_.log());
}

TEST_F(RegionsOnPad, DeleteWaitsThenSendsTheNumber) {
    load_cache();
    std::vector<tovarine_device_region_info> before(device_->regions, device_->regions + 6);
    // Each delete polls once and then sends two bytes, ID and number, which gives four entries in
    // pairs. The cached table is left as it was, so a caller that needs the new state must read it
    // again.
    for (uint8_t number : {1, 6}) ASSERT_EQ(tovarine_delete_region(device_, number), 1) << tovarine_get_last_error();
    std::vector<LoggedReport> log = pad_.log();
    ASSERT_EQ(log.size(), 4u) << describe(log);
    EXPECT_EQ(log[0].report_id, status_report);
    EXPECT_EQ(log[1].bytes, (bytes{0x72, 1}));
    EXPECT_EQ(log[2].report_id, status_report);
    EXPECT_EQ(log[3].bytes, (bytes{0x72, 6}));
    EXPECT_EQ(std::memcmp(device_->regions, before.data(), 6 * sizeof before[0]), 0);
}

TEST_F(RegionsOnPad, CommitSendsTheLowByteWithoutWaiting) {
    pad_.set_busy(regions_busy_bit, -1);
    // 0x101 goes out as 1. Three entries for three calls show that no poll was made while bit 2
    // was busy.
    for (int32_t value : {1, 0, 0x101}) ASSERT_EQ(tovarine_set_region_commit(device_, value), 1);
    std::vector<LoggedReport> log = pad_.log();
    ASSERT_EQ(log.size(), 3u) << describe(log);
    EXPECT_EQ(log[0].bytes, (bytes{0x73, 1}));
    EXPECT_EQ(log[1].bytes, (bytes{0x73, 0}));
    EXPECT_EQ(log[2].bytes, (bytes{0x73, 1}));
}

TEST_F(RegionsOnPad, CommitZeroDiscardsOnThePad) {
    tovarine_device_region_info region = base_region(2, TOVARINE_REGION_LINE);
    ASSERT_EQ(tovarine_set_region(device_, &region), 1);
    // Commit 0 drops the written region, so the pad's region 2 has type 255. The same write
    // followed by commit 1 shows up in the pad's committed table as type 2, a line.
    ASSERT_EQ(tovarine_set_region_commit(device_, 0), 1);
    EXPECT_EQ(pad_.get_field("region.2.type"), "255");
    ASSERT_EQ(tovarine_set_region(device_, &region), 1);
    ASSERT_EQ(tovarine_set_region_commit(device_, 1), 1);
    EXPECT_EQ(pad_.get_field("committed_region.2.type"), "2");
}

TEST_F(RegionsOnPad, TransportFailures) {
    load_cache();
    tovarine_device_region_info before = device_->regions[1];
    // Status report 0x0D has no fault, so the waiting calls get past the interlock and fail at
    // their own report.
    pad_.set_fault(0x70, virtual_pad::FaultOn::Set, EIO);
    pad_.set_fault(0x6E, virtual_pad::FaultOn::Get, EIO);
    pad_.set_fault(0x6F, virtual_pad::FaultOn::Get, EIO);
    pad_.set_fault(0x71, virtual_pad::FaultOn::Set, EIO);
    pad_.set_fault(0x72, virtual_pad::FaultOn::Set, EIO);
    pad_.set_fault(0x73, virtual_pad::FaultOn::Set, EIO);

    // The library call runs while the arguments are evaluated, so the body sees the text that call
    // left. Putting "stale" back afterwards makes the next call leave a text of its own.
    auto fails = [](const char* what, bool failed) {
        EXPECT_TRUE(failed) << what;
        EXPECT_STRNE(tovarine_get_last_error(), "stale") << what << " left no reason";
        tovarine_report_error_internal("stale");
    };
    tovarine_report_error_internal("stale");
    tovarine_device_region_info region = base_region(2, TOVARINE_REGION_LINE);
    fails("set", tovarine_set_region(device_, &region) == 0);
    EXPECT_EQ(std::memcmp(&device_->regions[1], &before, sizeof before), 0) << "cache changed by a failed write";
    fails("get", tovarine_get_regions(device_) == nullptr);
    fails("default", tovarine_get_default_regions(device_) == nullptr);
    tovarine_hid_feature_region_update update{};
    update.region_number = 1;
    fails("update", tovarine_update_region(device_, &update) == 0);
    fails("delete", tovarine_delete_region(device_, 1) == 0);
    fails("commit", tovarine_set_region_commit(device_, 1) == 0);
}

TEST_F(RegionsOnPad, ReplacingTheCacheFreesTheOldTable) {
    load_cache();
    tovarine_device_region_info* fresh = tovarine_get_regions(device_);
    ASSERT_NE(fresh, nullptr);
    // The device takes `fresh` over here, so the test does not free it; passing null drops it and
    // leaves no cache.
    tovarine_replace_region_cache(device_, fresh);
    EXPECT_EQ(device_->regions, fresh);
    tovarine_replace_region_cache(device_, nullptr);
    EXPECT_EQ(device_->regions, nullptr);
}

// A pad with captions longer than the record holds.
class LongCaptionPad : public RegionsOnPad {
protected:
    // Captions of 150 make a region 29 + 150 = 179 bytes and a block 180.
    void SetUp() override { open_pad(3, 150); }
};

TEST_F(LongCaptionPad, CaptionsAreCutOnTheWayIn) {
    pad_.set_field("region.2.type", "1");
    pad_.set_field("region.2.caption", std::string(150, 'x'));
    // Region 3 starts 2 * 179 bytes into the table. Reading its number right shows that the step
    // follows the pad's caption length and not the 100 characters kept.
    pad_.set_field("region.3.number", "3");
    tovarine_device_region_info* regions = tovarine_get_regions(device_);
    ASSERT_NE(regions, nullptr) << tovarine_get_last_error();
    EXPECT_EQ(exchanges().at(0).bytes.size(), 1u + 3 * 179);
    EXPECT_EQ(std::string(regions[1].button.caption), std::string(100, 'x'));
    EXPECT_EQ(regions[2].region_number, 3);
    tovarine_free_regions(regions);
}

TEST_F(LongCaptionPad, CaptionsGoOutWhole) {
    tovarine_device_region_info region = base_region(2, TOVARINE_REGION_BUTTON);
    // Fills the 100 characters the record keeps; the other 50 caption bytes of the 180-byte block
    // go out as zero.
    std::memset(region.button.caption, 'y', 100);
    ASSERT_EQ(tovarine_set_region(device_, &region), 1) << tovarine_get_last_error();
    ASSERT_EQ(exchanges().size(), 1u);
    EXPECT_EQ(exchanges()[0].bytes, base_wire(180, 2, 1).text(29, std::string(100, 'y')).data);
}

class NoRegionPad : public RegionsOnPad {
protected:
    void SetUp() override { open_pad(0, 20); }
};

TEST_F(NoRegionPad, EmptyTable) {
    tovarine_device_region_info* regions = tovarine_get_regions(device_);
    EXPECT_NE(regions, nullptr) << "an empty table is not a failure";
    tovarine_free_regions(regions);
    // 1 + 0 * 49 leaves just the ID byte, and that read is still made.
    ASSERT_EQ(exchanges().size(), 1u);
    EXPECT_EQ(exchanges()[0].bytes, (bytes{0x6E}));
    tovarine_device_region_info region = base_region(1, TOVARINE_REGION_LINE);
    // With no regions the range runs from 1 to 0, so even number 1 is refused.
    EXPECT_EQ(tovarine_set_region(device_, &region), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Region number was out of bounds, min: 1, max: 0, specified: 1\n");
}

}  // namespace
