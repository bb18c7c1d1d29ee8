// Device regions through the real driver against the virtual pad: the
// per-region report both ways, the region index, reading them all,
// deleting, the region cache after a write, and the dump.

#include <cerrno>

#include "screens_fixture.h"

namespace screens_test {
namespace {

// Checks how device regions travel between records and feature reports, using a virtual pad that
// logs what the library sends. One table pairs each record with its wire image: the read tests
// load the image and compare the record, the write tests send the record and compare the bytes,
// and the dump tests print entries picked by their position. Later tests cover indexing, listing
// and deleting, and how the cached region list fares when a write or the re-read after it fails.
// Many also check the traffic itself, so an extra, lost or reordered exchange breaks them even
// when the returned data is right.
constexpr uint8_t caption_length = 20;
// 34 bytes surround the caption: 33 in front of it (0 to 32) and one after it. With a caption of
// 20 the text fills bytes 33 to 52, and byte 53 stays zero as its terminator.
constexpr size_t region_length = caption_length + 34;

// Fills the fields that the region types share with distinct values, so a swapped or shifted field
// shows up. The report id stays zero, because a write has to supply it and the read test sets the
// expected one itself.
tovarine_hid_feature_region base_region(uint8_t number, uint32_t type) {
    auto r = zeroed<tovarine_hid_feature_region>();
    r.region_number = number;
    r.type = type;
    r.accept_touch = 1;
    r.has_frame = 1;
    r.output_to_host = 1;
    uint8_t* reserved[] = {&r.reserved1, &r.reserved2, &r.reserved3, &r.reserved4, &r.reserved5,
                           &r.reserved6, &r.reserved7, &r.reserved8, &r.reserved9};
    // Reserved fields run from 0xA1 to 0xA9, matching wire bytes 4 to 12, so reserved data has to
    // survive both directions unchanged.
    for (int i = 0; i < 9; ++i) *reserved[i] = uint8_t(0xA1 + i);
    // 0x0102 has two different bytes, so a wrong byte order would turn 258 into 513.
    r.x1 = 0x0102;
    r.x2 = 239;
    r.y1 = 5;
    r.y2 = 0x0140;
    r.color_foreground = {0x44, 0x33, 0x22, 0x11};  // alpha, blue, green, red
    r.color_background = {0x88, 0x77, 0x66, 0x55};
    return r;
}

// base_region on the wire, from the per-region report's table.
Image base_wire(uint8_t number, uint8_t type) {
    // The image starts with the report id at byte 0 and is built by hand, not with library code,
    // so a mistake shared by the library's reader and writer cannot hide here.
    Image w(0x98, region_length);
    // 0x45 is 1 + 4 + 64, the three shared flags that base_region sets. The remaining bits stay
    // clear, which is why the decode flag is dumped as 0.
    w.u8(1, number).u8(2, type).u8(3, 0x45);  // bits 0 touch, 2 frame, 6 output to host
    for (int i = 0; i < 9; ++i) w.u8(4 + i, uint8_t(0xA1 + i));
    w.le16(13, 0x0102).le16(15, 239).le16(17, 5).le16(19, 0x0140);
    // Colours go out as red, green, blue, alpha, the reverse of the record's order: the foreground
    // record 44 33 22 11 becomes 11 22 33 44 at bytes 21 to 24.
    w.u8(21, 0x11).u8(22, 0x22).u8(23, 0x33).u8(24, 0x44).u8(25, 0x55).u8(26, 0x66).u8(27, 0x77).u8(28, 0x88);
    return w;
}

enum class way { both, read, write };

// One region in both forms. The members are plain function pointers, filled by lambdas without
// captures, so each call builds a fresh record that a test may alter without touching the table.
struct region_case {
    const char* name;
    way direction;
    tovarine_hid_feature_region (*record)();
    Bytes (*wire)();
};

// Other tests pick entries by position: the dump tests use 0, 1, 2, 8, 9 and 11, the list test 0,
// 2 and 5, and the cache tests 0. Add new cases at the end, or adjust those numbers as well.
const region_case region_cases[] = {
    {"container", way::both,
     [] {
         auto r = base_region(3, TOVARINE_REGION_CONTAINER);
         r.container = {1, 3, 0xC1, 0xC2};
         return r;
     },
     [] { return base_wire(3, 0).u8(29, 1).u8(30, 3).u8(31, 0xC1).u8(32, 0xC2).bytes(); }},
    {"line", way::both,
     [] {
         auto r = base_region(4, TOVARINE_REGION_LINE);
         r.line = {0xD1, 7, 0xD2, 0xD3};
         return r;
     },
     [] { return base_wire(4, 2).u8(29, 0xD1).u8(30, 7).u8(31, 0xD2).u8(32, 0xD3).bytes(); }},
    {"button_with_caption", way::both,
     [] {
         auto r = base_region(5, TOVARINE_REGION_BUTTON);
         // Enable, clear and confirm together make 0x0D, which is bits 0, 2 and 3 of byte 29. Bit
         // 1, highlight, stays clear and is covered by the resource button case.
         r.button.enable = 1;
         r.button.clear_on_select = 1;
         r.button.confirm_on_select = 1;
         r.button.button_reserved1 = 0xB1;
         r.button.button_reserved2 = 0xB2;
         r.button.button_reserved3 = 0xB3;
         std::strcpy(r.button.caption, "Sign");
         return r;
     },
     [] { return base_wire(5, 1).u8(29, 0x0D).u8(30, 0xB1).u8(31, 0xB2).u8(32, 0xB3).text(33, "Sign").bytes(); }},
    // Exactly C bytes travel unterminated; the report's last byte ends them.
    {"button_caption_of_exactly_c", way::both,
     [] {
         auto r = base_region(5, TOVARINE_REGION_BUTTON);
         // The rest of the caption is still zero from base_region, so the expected record holds a
         // terminated string of 20 characters.
         std::memset(r.button.caption, 'A', caption_length);
         return r;
     },
     [] { return base_wire(5, 1).text(33, std::string(caption_length, 'A')).bytes(); }},
    {"button_caption_cut_to_c", way::write,
     [] {
         auto r = base_region(5, TOVARINE_REGION_BUTTON);
         // Thirty characters fit the record but not the report. The write has to stop after 20, or
         // the text would run over the last byte and past the end. This case is write only, since
         // reading back could not restore the lost ten.
         std::memset(r.button.caption, 'B', 30);
         return r;
     },
     [] { return base_wire(5, 1).text(33, std::string(caption_length, 'B')).bytes(); }},
    {"button_with_resources", way::both,
     [] {
         auto r = base_region(6, TOVARINE_REGION_BUTTON);
         // Highlight is bit 1 and use_resource bit 4, giving 0x12. With use_resource set, bytes 33
         // and 34 carry the two resource numbers in place of the caption's first two characters.
         r.button.highlight_on_select = 1;
         r.button.use_resource = 1;
         r.button.resource_normal = 5;
         r.button.resource_selected = 6;
         return r;
     },
     [] { return base_wire(6, 1).u8(29, 0x12).u8(33, 5).u8(34, 6).bytes(); }},
    // A button that shows resources has no caption, whatever follows byte 34.
    {"button_with_resources_ignores_text", way::read,
     [] {
         auto r = base_region(6, TOVARINE_REGION_BUTTON);
         r.button.use_resource = 1;
         // The wire text starts with X and Y, and those two bytes are read as resource numbers.
         // The remaining ZZY must leave no trace in the record.
         r.button.resource_normal = 'X';
         r.button.resource_selected = 'Y';
         return r;
     },
     [] { return base_wire(6, 1).u8(29, 0x10).text(33, "XYZZY").bytes(); }},
    // A caption button carries no resource numbers, though its text sits where they would.
    {"button_caption_has_no_resource_numbers", way::read,
     [] {
         auto r = base_region(6, TOVARINE_REGION_BUTTON);
         std::strcpy(r.button.caption, "XY");
         return r;
     },
     [] { return base_wire(6, 1).text(33, "XY").bytes(); }},
    {"graphic", way::both,
     [] {
         auto r = base_region(7, TOVARINE_REGION_GRAPHIC);
         r.graphic.graphic_reserved1 = 0xE1;
         r.graphic.graphic_resource = 9;
         // Both justifications share byte 31, horizontal in the low nibble and vertical in the
         // high one. Right is 1 and center is 8, so this pair becomes 0x81; the text case swaps
         // them and gets 0x18.
         r.graphic.horizontal_justification = TOVARINE_JUSTIFY_RIGHT;
         r.graphic.vertical_justification = TOVARINE_JUSTIFY_CENTER;
         r.graphic.graphic_reserved2 = 0xE2;
         return r;
     },
     [] { return base_wire(7, 3).u8(29, 0xE1).u8(30, 9).u8(31, 0x81).u8(32, 0xE2).bytes(); }},
    {"text", way::both,
     [] {
         auto r = base_region(8, TOVARINE_REGION_TEXT);
         r.text.text_reserved1 = 0xF1;
         r.text.text_resource = 4;
         r.text.font_number = 2;
         r.text.horizontal_justification = TOVARINE_JUSTIFY_CENTER;
         r.text.vertical_justification = TOVARINE_JUSTIFY_RIGHT;
         return r;
     },
     [] { return base_wire(8, 4).u8(29, 0xF1).u8(30, 4).u8(31, 2).u8(32, 0x18).bytes(); }},
    // Nibbles that name no justification stay as they came.
    {"text_other_justifications", way::both,
     [] {
         auto r = base_region(8, TOVARINE_REGION_TEXT);
         // 5 goes to the low nibble and 15 to the high one, giving 0xF5.
         r.text.horizontal_justification = 5;
         r.text.vertical_justification = 15;
         return r;
     },
     [] { return base_wire(8, 4).u8(32, 0xF5).bytes(); }},
    {"no_region", way::both, [] { return base_region(9, TOVARINE_REGION_NULL); },
     [] { return base_wire(9, 255).bytes(); }},
    {"unknown_type_has_no_part", way::write,
     [] {
         auto r = base_region(10, 7);
         // The type-specific part is filled with 0xFF, yet the expected image has zeros from byte
         // 29 on. For a type the library does not know, nothing from that part may leak into the
         // report.
         std::memset(&r.button, 0xFF, sizeof r.button);
         return r;
     },
     [] { return base_wire(10, 7).bytes(); }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// region_case. Failures then show the case name instead of raw bytes.
void PrintTo(const region_case& c, std::ostream* os) { *os << c.name; }

// Turns a record into text, so a mismatch shows which field differs, where a byte comparison only
// yields true or false.
std::string dump(const tovarine_hid_feature_region& r) {
    return protocol_test::printed([&] { tovarine_print_device_regions(&r, 1); });
}

// Cases marked both are picked for either direction. Ask for read or write here; asking for both
// would leave out the one-way cases.
std::vector<region_case> cases_for(way direction) {
    std::vector<region_case> found;
    for (const region_case& c : region_cases)
        if (c.direction == way::both || c.direction == direction) found.push_back(c);
    return found;
}

class RegionRead : public ScreensTest, public testing::WithParamInterface<region_case> {};
class RegionWrite : public ScreensTest, public testing::WithParamInterface<region_case> {};

TEST_P(RegionRead, ReadsTheRegionAtTheIndex) {
    pad_.set_feature_image(0x98, GetParam().wire());
    tovarine_hid_feature_region expected = GetParam().record();
    // A read stores the report id in the record, while the table's records leave it zero.
    expected.report_id = 0x98;

    tovarine_hid_feature_region by_value = tovarine_get_region(device_);
    tovarine_hid_feature_region by_ref;
    // Filling the record with 0x5A first exposes a field that the read fails to set, which a
    // zeroed record would hide.
    std::memset(&by_ref, 0x5A, sizeof by_ref);
    tovarine_get_region_ref(device_, &by_ref);

    EXPECT_EQ(dump(by_value), dump(expected));
    EXPECT_TRUE(same_bytes(by_value, expected));
    EXPECT_TRUE(same_bytes(by_ref, expected));
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0x98, region_length));
    // The list has one entry more than there are exchanges: the polls before each exchange, then
    // those after the last. Here each region read is preceded by one poll.
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 1, 0}));
}

TEST_P(RegionWrite, WritesTheRegionItNames) {
    tovarine_hid_feature_region region = GetParam().record();
    ASSERT_EQ(tovarine_set_region_contents(device_, &region), 1) << tovarine_get_last_error();
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 1u) << "no region cache, so no re-read";
    EXPECT_EQ(t.exchanges[0].direction, Direction::Set);
    // The record's report_id is zero, yet the image starts with 0x98, so the library must supply
    // the id itself.
    EXPECT_EQ(t.exchanges[0].bytes, GetParam().wire());
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 0}));
}

std::string case_name(const testing::TestParamInfo<region_case>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Kinds, RegionRead, testing::ValuesIn(cases_for(way::read)), case_name);
INSTANTIATE_TEST_SUITE_P(Kinds, RegionWrite, testing::ValuesIn(cases_for(way::write)), case_name);

TEST_F(ScreensTest, LongCaptionsAreCutToTheRecord) {
    // A caption length of 150 makes the report 34 + 150 = 184 bytes long. The report carries all
    // 150 characters, but the record keeps 100 and a terminator.
    set_display(16, 150);
    pad_.set_feature_image(0x98, Image(0x98, 184).u8(2, 1).text(33, std::string(150, 'x')));
    tovarine_hid_feature_region r = tovarine_get_region(device_);
    EXPECT_EQ(exchanges().at(0).bytes.size(), 184u);
    EXPECT_EQ(std::string(r.button.caption), std::string(100, 'x'));
}

TEST_F(ScreensTest, FailedRegionReadLeavesAZeroRecord) {
    pad_.set_fault(0x98, virtual_pad::FaultOn::Get, EIO);
    tovarine_hid_feature_region r;
    // Stale bytes must not survive a failed read. The caller gets no error code from this call,
    // and an all-zero record, report id included, is the sign of failure.
    std::memset(&r, 0x5A, sizeof r);
    tovarine_get_region_ref(device_, &r);
    EXPECT_TRUE(same_bytes(r, zeroed<tovarine_hid_feature_region>()));
    EXPECT_TRUE(same_bytes(tovarine_get_region(device_), zeroed<tovarine_hid_feature_region>()));
}

TEST_F(ScreensTest, RegionIndex) {
    // 0xC8 is 200, above the range of a signed byte, so an index that was sign-extended would come
    // back as -56 and fail.
    pad_.set_field("region_index.index", "0xC8");
    EXPECT_EQ(tovarine_get_region_idx(device_), 0xC8);
    ASSERT_EQ(tovarine_set_region_idx(device_, 7), 1);
    EXPECT_EQ(pad_.get_field("region_index.index"), "7");
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, (Bytes{0x96, 0}));
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0x96, 7}));
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0, 0}));

    pad_.set_fault(0x96, virtual_pad::FaultOn::Both, EIO);
    // -1 lies outside the index range of 0 to 255, so a failed read cannot be mistaken for an
    // index. The setter reports failure with 0.
    EXPECT_EQ(tovarine_get_region_idx(device_), -1);
    EXPECT_EQ(tovarine_set_region_idx(device_, 7), 0);
}

TEST_F(ScreensTest, ScreenRegionInfoReadsEveryByte) {
    Image image(0xAA, 25);
    // Byte i holds 0x10 + i, so an expected value tells its own offset: region_count 0x12 is byte
    // 2, text_height 0x18 is byte 8 and reserved16 0x28 is byte 24, the last one.
    for (int i = 1; i < 25; ++i) image.u8(i, uint8_t(0x10 + i));
    pad_.set_feature_image(0xAA, image);
    tovarine_hid_feature_screen_region_info info = tovarine_get_screen_region_info(device_);
    // The record is the report one for one.
    static_assert(sizeof info == 25, "one byte per field");
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&info), reinterpret_cast<uint8_t*>(&info) + 25), image.bytes());
    EXPECT_EQ(info.region_count, 0x12);
    EXPECT_EQ(info.text_height, 0x18);
    EXPECT_EQ(info.reserved16, 0x28);
    ASSERT_EQ(exchanges().size(), 1u);
    EXPECT_EQ(exchanges()[0].bytes, request(0xAA, 25));

    pad_.set_fault(0xAA, virtual_pad::FaultOn::Get, EIO);
    // The record still holds the values of the successful read, so the zeros checked next show
    // that the failed read cleared it.
    tovarine_get_screen_region_info_ref(device_, &info);
    EXPECT_TRUE(same_bytes(info, zeroed<tovarine_hid_feature_screen_region_info>()));
}

// Written through the model, then read back in a row after one index write.
TEST_F(ScreensTest, GetDeviceRegionsReadsEachRegionOnce) {
    pad_.set_field("screen_region_info.region_count", "3");
    std::vector<tovarine_hid_feature_region> written;
    const size_t kinds[] = {0, 2, 5};  // container, caption button, resource button
    for (uint8_t n = 1; n <= 3; ++n) {
        tovarine_hid_feature_region r = region_cases[kinds[n - 1]].record();
        r.region_number = n;
        ASSERT_EQ(tovarine_set_region_contents(device_, &r), 1);
        // Set only after the write, so that the copy equals what a read will return.
        r.report_id = 0x98;
        written.push_back(r);
    }
    // Moves the index away from the first region. The listing has to set it back to 1 itself, or
    // it would start reading at region 9.
    pad_.set_field("region_index.index", "9");
    pad_.clear_log();

    tovarine_hid_feature_region* regions = tovarine_get_device_regions(device_);
    ASSERT_NE(regions, nullptr) << tovarine_get_last_error();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dump(regions[i]), dump(written[i])) << i;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(same_bytes(regions[i], written[i])) << i;
    // The caller owns the returned array and has to release it with this function.
    tovarine_free_device_regions(regions);

    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 5u);
    EXPECT_EQ(t.exchanges[0].bytes, request(0xAA, 25));
    EXPECT_EQ(t.exchanges[1].direction, Direction::Set);
    // The index is written once, to 1, and three region reads follow with no further index write.
    // The listing thus relies on the pad moving to the next region after each read.
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0x96, 1}));
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(t.exchanges[i].bytes, request(0x98, region_length));
    EXPECT_EQ(t.polls, (std::vector<size_t>{0, 0, 1, 1, 1, 0}));
}

TEST_F(ScreensTest, GetDeviceRegionsOfNoneIsAnEmptyArray) {
    pad_.set_field("screen_region_info.region_count", "0");
    tovarine_hid_feature_region* regions = tovarine_get_device_regions(device_);
    // An empty list is still an array, which sets it apart from the null returned on failure. It
    // has to be freed as well, and the index write goes out even though no region read follows.
    EXPECT_NE(regions, nullptr);
    tovarine_free_device_regions(regions);
    ASSERT_EQ(exchanges().size(), 2u);
    EXPECT_EQ(exchanges()[1].bytes, (Bytes{0x96, 1}));
}

// One step of the listing that is made to fail. The exchange count includes the failed one, so it
// shows that the listing stops right there.
struct list_failure {
    const char* name;
    uint8_t id;
    virtual_pad::FaultOn on;
    size_t exchanges;  // what was still sent
};

class DeviceRegionListFailure : public ScreensTest, public testing::WithParamInterface<list_failure> {};

TEST_P(DeviceRegionListFailure, ReturnsNull) {
    pad_.set_field("screen_region_info.region_count", "2");
    pad_.set_fault(GetParam().id, GetParam().on, EIO);
    // Plants the text "stale" as the last error, so the check below can tell that the failing call
    // stored a message of its own.
    mark_last_error();
    EXPECT_EQ(tovarine_get_device_regions(device_), nullptr);
    EXPECT_STRNE(tovarine_get_last_error(), "stale");
    EXPECT_EQ(exchanges().size(), GetParam().exchanges);
    const auto warnings = messages_starting("Problem setting region index: ");
    // Only the index step logs this warning; failures of the other two steps must not produce it.
    EXPECT_EQ(warnings.size(), GetParam().id == 0x96 ? 1u : 0u);
    if (!warnings.empty()) {
        EXPECT_EQ(warnings[0].level, "WARNING");
        std::string reason = tovarine_get_last_error();
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();  // the log line ends there
        EXPECT_EQ(warnings[0].text, "Problem setting region index: " + reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, DeviceRegionListFailure,
                         testing::Values(list_failure{"information", 0xAA, virtual_pad::FaultOn::Get, 1},
                                         list_failure{"index", 0x96, virtual_pad::FaultOn::Set, 2},
                                         list_failure{"region", 0x98, virtual_pad::FaultOn::Get, 3}),
                         [](const testing::TestParamInfo<list_failure>& info) { return info.param.name; });

// Bounded by the display information's 16 regions, not the 40 the
// screen/region information reports.
TEST_F(ScreensTest, DeleteDeviceRegionBounds) {
    pad_.set_field("screen_region_info.region_count", "40");
    // Region numbers start at 1, so 0 is refused, and 17 is the first number past the limit. 40
    // would pass if the wrong count were used.
    for (uint8_t n : {0, 17, 40}) {
        mark_last_error();
        EXPECT_EQ(tovarine_delete_device_region(device_, n), 0) << int(n);
        EXPECT_STREQ(tovarine_get_last_error(), "Region number out of bounds.");
    }
    // Numbers out of bounds are refused before anything is sent to the pad, and the limit is
    // checked without asking the pad for it.
    EXPECT_TRUE(pad_.log().empty());
    EXPECT_EQ(count_messages("Error reported: Region number out of bounds."), 3);
    for (uint8_t n : {1, 16}) EXPECT_EQ(tovarine_delete_device_region(device_, n), 1) << tovarine_get_last_error();
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].bytes, (Bytes{0x99, 1}));
    EXPECT_EQ(t.exchanges[1].bytes, (Bytes{0x99, 16}));
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 1, 0}));
}

TEST_F(ScreensTest, DeleteLeavesTheRegionCache) {
    load_region_cache();
    tovarine_device_region_info* cache = device_->regions;
    ASSERT_EQ(tovarine_delete_device_region(device_, 2), 1);
    // Comparing the pointer shows that the list was neither replaced nor dropped, so after a
    // delete the cache still describes the regions as they were.
    EXPECT_EQ(device_->regions, cache);
}

// The region list is read again after a write, and replaces the cache.
TEST_F(ScreensTest, WriteRereadsTheRegionCache) {
    load_region_cache();
    // Region 2 changes on the pad behind the library's back, while the write names region 3. The
    // new x1 of 77 can therefore reach the cache only by a re-read; region 2 is entry 1 there, as
    // the array starts at zero.
    pad_.set_field("region.2.x1", "77");
    tovarine_hid_feature_region region = region_cases[0].record();
    ASSERT_EQ(tovarine_set_region_contents(device_, &region), 1);
    ASSERT_NE(device_->regions, nullptr);
    EXPECT_EQ(device_->regions[1].x1, 77);
    Traffic t = traffic_split();
    ASSERT_EQ(t.exchanges.size(), 2u);
    EXPECT_EQ(t.exchanges[0].report_id, 0x98);
    // The region list is one report: the id byte and 16 records of 49 bytes, 785 in all.
    EXPECT_EQ(t.exchanges[1].bytes, request(0x6E, 1 + 16 * 49));
    EXPECT_EQ(t.polls, (std::vector<size_t>{1, 1, 0}));
}

TEST_F(ScreensTest, FailedRereadLeavesNoCacheButTheWriteSucceeds) {
    load_region_cache();
    pad_.set_fault(0x6E, virtual_pad::FaultOn::Get, EIO);
    tovarine_hid_feature_region region = region_cases[0].record();
    EXPECT_EQ(tovarine_set_region_contents(device_, &region), 1);
    // The old list is given up once the write has gone through, since it may no longer match the
    // pad. Code that uses the cache has to expect null after a successful write.
    EXPECT_EQ(device_->regions, nullptr);
}

TEST_F(ScreensTest, FailedWriteKeepsTheCache) {
    load_region_cache();
    tovarine_device_region_info* cache = device_->regions;
    pad_.set_fault(0x98, virtual_pad::FaultOn::Set, EIO);
    mark_last_error();
    tovarine_hid_feature_region region = region_cases[0].record();
    EXPECT_EQ(tovarine_set_region_contents(device_, &region), 0);
    EXPECT_STRNE(tovarine_get_last_error(), "stale");
    // Nothing changed on the pad, so the old list stays in place and no re-read is sent, as the
    // single exchange below confirms.
    EXPECT_EQ(device_->regions, cache);
    EXPECT_EQ(exchanges().size(), 1u);
}

TEST_F(ScreensTest, PrintsNull) {
    // A null pointer wins over the count: three records are announced, but none is read.
    EXPECT_EQ(protocol_test::printed([] { tovarine_print_device_regions(nullptr, 3); }),
              "tovarine_device_region_info structure:\n  NULL\n");
}

// The part of the dump that base_region determines, shared by all print cases. Colours print as
// alpha, red, green, blue, so the record 44 33 22 11 appears as #44112233. Of the nine reserved
// fields, two are printed.
const char* const common_dump =
    "      Accepts Touch: 1\n"
    "             Decode: 0\n"
    "          Has Frame: 1\n"
    "     Output To Host: 1\n"
    "         Reserved 1: 161\n"
    "         Reserved 2: 162\n"
    "                 X1: 258\n"
    "                 Y1: 5\n"
    "                 X2: 239\n"
    "                 Y2: 320\n"
    "         Foreground: #44112233\n"
    "         Background: #88556677\n";

struct print_case {
    const char* name;
    size_t record;  // index into region_cases
    const char* head;
    const char* tail;
};

class RegionDump : public ScreensTest, public testing::WithParamInterface<print_case> {};

TEST_P(RegionDump, PrintsOneRecord) {
    tovarine_hid_feature_region r = region_cases[GetParam().record].record();
    EXPECT_EQ(dump(r), std::string("tovarine_device_region_info structure:\n") + GetParam().head + common_dump +
                           GetParam().tail);
}

// Justifications print as numbers, 1 for right and 8 for center. The null region prints an empty
// type name and nothing after the shared part.
INSTANTIATE_TEST_SUITE_P(Kinds, RegionDump,
                         testing::Values(print_case{"container", 0, "   Region 3:\n               Type: Container\n",
                                                    "         Ink Enable: 1\n          Ink Width: 3\n"},
                                         print_case{"line", 1, "   Region 4:\n               Type: Line\n",
                                                    "              Width: 7\n"},
                                         print_case{"button", 2, "   Region 5:\n               Type: Button\n",
                                                    "    Clear on Select: 1\n"
                                                    "             Enable: 1\n"
                                                    "Highlight on Select: 0\n"
                                                    "  Confirm on Select: 1\n"
                                                    "       Use Resource: 0\n"
                                                    "            Caption: Sign\n"
                                                    "Resource Number Normal: 0\n"
                                                    "Resource Number Selected: 0\n"},
                                         print_case{"graphic", 8, "   Region 7:\n               Type: Graphic\n",
                                                    "     Graphic Number: 9\n"
                                                    "Horizontal Justification: 1\n"
                                                    "Vertical Justification: 8\n"},
                                         print_case{"text", 9, "   Region 8:\n               Type: Text\n",
                                                    "    Resource Number: 4\n"
                                                    "        Font Number: 2\n"
                                                    "Horizontal Justification: 8\n"
                                                    "Vertical Justification: 1\n"},
                                         print_case{"no_region", 11, "   Region 9:\n               Type: \n", ""}),
                         [](const testing::TestParamInfo<print_case>& info) { return info.param.name; });

}  // namespace
}  // namespace screens_test
