// Clearing the display and reading pixels back, through the real driver and
// the virtual pad.

#include <cerrno>
#include <cstring>

#include "display_fixture.h"

namespace display_test {
namespace {

using ClearScreen = DisplayTest;
using PixelReadBack = DisplayTest;

// Whether this report can be read decides the route the clear takes: tests that want the region
// route make its Get fail with EPIPE, the others plant a screen number in it. The region report
// 0x70 is 112 in decimal, the number that the expected driver messages below carry.
constexpr uint8_t active_screen_report = 0xAB, set_region_report = 0x70;
constexpr size_t set_region_length = 50;  // 20-character captions

// Keeps the log's order, so the first element is the earliest write, and skips Gets of the same
// id, which the clear makes when it looks for an active screen. The entries are copied, so the
// result stays valid after the temporary log passed in is gone.
std::vector<LoggedReport> sets_of(const std::vector<LoggedReport>& log, uint8_t id) {
    std::vector<LoggedReport> out;
    for (const LoggedReport& r : log)
        if (r.direction == Direction::Set && r.report_id == id) out.push_back(r);
    return out;
}

// Region 16 of the default pad (an empty slot) as the clear writes it: a
// container over the 240 x 64 display, decode and in use, visible or not.
Bytes clearing_region(bool visible) {
    // The tests compare the full 50 bytes, so the zero fill is part of the expectation: caption,
    // frame and touch settings must go out as zero, not as leftovers.
    Bytes report(set_region_length, 0);
    report[0] = set_region_report;
    report[1] = 16;
    report[2] = 0;                                            // container
    // Gives 0x0E for the visible write and 0x0A for the hidden one; nothing else differs between
    // the two reports.
    report[3] = uint8_t(0x02 | 0x08 | (visible ? 0x04 : 0));  // decode, in use, visible
    // Coordinates are inclusive and low byte first: 240 columns end at 239, which fits in one byte
    // and leaves the high byte at 12 zero.
    report[11] = 239;                                         // x2 (x1 = 0 at 9-10)
    report[15] = 63;                                          // y2 (y1 = 0 at 13-14)
    return report;
}

// Text is drawn first so that there is something to clear. The clear must then write back the
// screen number it read, and that alone must blank the display without touching a region.
TEST_F(ClearScreen, PadWithAnActiveScreenIsClearedByReactivatingIt) {
    ASSERT_EQ(tovarine_device_draw_text(device_, "Hello", 10, 10, 0, false), 1) << last_error();
    // The 3 has no meaning of its own; it only has to come back unchanged in the report checked
    // below.
    pad_.set_feature_image(active_screen_report, {active_screen_report, 3});
    // Drops the traffic of the drawing, so the counts below are about the clear alone.
    pad_.clear_log();
    ASSERT_EQ(tovarine_clear_screen(device_), 1) << last_error();
    auto sets = sets_of(traffic(), active_screen_report);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].bytes, (Bytes{active_screen_report, 3}));
    EXPECT_TRUE(sets_of(traffic(), set_region_report).empty()) << "no region report at all";
    // An empty rectangle excludes nothing, so this asks for the whole display to be blank.
    EXPECT_TRUE(blank_outside(0, 0, 0, 0));
}

// The failing Get stands for a pad that has no screens. The clear must then show a container that
// covers the display and hide it again, which wipes what was drawn beneath.
TEST_F(ClearScreen, PadWithoutScreensShowsAndHidesAFullDisplayContainer) {
    pad_.set_fault(active_screen_report, virtual_pad::FaultOn::Get, EPIPE);
    ASSERT_EQ(tovarine_device_draw_text(device_, "Hello", 10, 10, 0, false), 1) << last_error();
    // Guards the last display check: if the text had left no ink, a clear that did nothing would
    // pass as well.
    ASSERT_FALSE(blank_outside(0, 0, 0, 0));
    pad_.clear_log();
    ASSERT_EQ(tovarine_clear_screen(device_), 1) << last_error();

    auto sets = sets_of(traffic(), set_region_report);
    // Order matters as much as the count: the visible write has to come before the hidden one.
    // ASSERT stops the test here, because the next lines index both elements.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].bytes, clearing_region(true));
    EXPECT_EQ(sets[1].bytes, clearing_region(false));
    EXPECT_TRUE(sets_of(traffic(), active_screen_report).empty());
    EXPECT_TRUE(blank_outside(0, 0, 0, 0));

    // The cache entry itself was rewritten; the others are untouched.
    const tovarine_device_region_info& last = device_->regions[15];
    // Region numbers start at 1 and the cache at 0, so region 16 is entry 15.
    EXPECT_EQ(last.region_number, 16);
    EXPECT_EQ(last.type, uint32_t(TOVARINE_REGION_CONTAINER));
    EXPECT_EQ(std::make_tuple(last.x1, last.x2, last.y1, last.y2), std::make_tuple(0, 239, 0, 63));
    // The entry ends as the second write left it: hidden, but still in use and decoded.
    EXPECT_EQ(std::make_tuple(last.visible, last.in_use, last.decode, last.accept_touch, last.has_frame),
              std::make_tuple(0, 1, 1, 0, 0));
    // The neighbouring empty slot stands in for the others; a clear that rewrote the wrong index
    // would turn it into a container.
    EXPECT_EQ(device_->regions[14].type, uint32_t(TOVARINE_REGION_NULL));
}

// The clear has happened only when both region writes went through.
struct failed_write_case {
    const char* name;
    void (*spoil)(virtual_pad::Pad&);
    // A std::string, since two of the messages are put together at run time from the errno text.
    std::string message;
};

// For EIO this gives "Problem sending HID report 112 (5): Input/output error" and a newline. The
// system's own text is used so that the comparison follows the C library, and the newline belongs
// to it because last_error() is compared exactly.
std::string errno_message(const char* head, int error) {
    return std::string(head) + " (" + std::to_string(error) + "): " + strerror(error) + "\n";
}

// Each case stops the region writes in another way: the pad rejects the report, it never becomes
// ready, or it is gone. Only the busy case fails in the interlock wait, so its message has neither
// an errno nor a closing newline.
const failed_write_case failed_write_cases[] = {
    {"write_fails", [](virtual_pad::Pad& p) { p.set_fault(set_region_report, virtual_pad::FaultOn::Set, EIO); },
     errno_message("Problem sending HID report 112", EIO)},
    {"pad_busy_for_ever", [](virtual_pad::Pad& p) { p.set_busy(2, -1); },
     "Problem waiting for firmware interlock: device didn't respond in time, sleep: 100, requested interlock: 4, "
     "Returned status: 4"},
    {"unplugged_while_open", [](virtual_pad::Pad& p) { p.unplug(); },
     errno_message("Problem sending HID report 112", ENODEV)},
};

// GoogleTest finds this overload through the namespace of the struct and prints the case name on
// failure; otherwise it would dump the bytes of the struct.
void PrintTo(const failed_write_case& c, std::ostream* out) { *out << c.name; }

class ClearFailedWrites : public DisplayTest, public testing::WithParamInterface<failed_write_case> {};

// The Get fault forces the region route before the case adds its own trouble. The two have to work
// side by side, as the write failure is set on a different report of the same pad.
TEST_P(ClearFailedWrites, FailTheClearWithTheWritesReason) {
    pad_.set_fault(active_screen_report, virtual_pad::FaultOn::Get, EPIPE);
    GetParam().spoil(pad_);
    pad_.clear_log();
    EXPECT_EQ(tovarine_clear_screen(device_), 0);
    EXPECT_EQ(last_error(), GetParam().message);
    EXPECT_EQ(device_->regions[15].visible, 0) << "the cache entry is hidden again all the same";
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearFailedWrites, testing::ValuesIn(failed_write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the screen number can be read but not written back. The clear must not give up on that: it
// goes on to the show and hide writes and reports success.
TEST_F(ClearScreen, FailedReactivationFallsBackToTheRegion) {
    pad_.set_feature_image(active_screen_report, {active_screen_report, 2});
    pad_.set_fault(active_screen_report, virtual_pad::FaultOn::Set, EIO);
    EXPECT_EQ(tovarine_clear_screen(device_), 1) << last_error();
    EXPECT_EQ(sets_of(traffic(), set_region_report).size(), 2u);
}

struct precondition_case {
    const char* name;
    // Takes the device, not the pad: these cases damage the driver's own record, and the pad stays
    // healthy.
    void (*spoil)(tovarine_device*);
    const char* message;
};

// One requirement is broken per case. A report id of zero is what marks the display information as
// unset; a region count of zero leaves no last region for the clear to borrow.
const precondition_case precondition_cases[] = {
    {"no_region_cache", [](tovarine_device* d) { tovarine_replace_region_cache(d, nullptr); },
     "Device regions is null, unable to clear screen."},
    {"display_info_unset", [](tovarine_device* d) { d->display_info.report_id = 0; },
     "Device display info is unset, unable to clear screen."},
    {"no_regions", [](tovarine_device* d) { d->display_info.region_count = 0; },
     "Device has no regions, unable to clear screen."},
};

class ClearPreconditions : public DisplayTest, public testing::WithParamInterface<precondition_case> {};

// Reactivation is ruled out first, because these requirements belong to the region route. They
// must be caught before the first region report leaves.
TEST_P(ClearPreconditions, FailWithTheirMessageAndWriteNoRegion) {
    pad_.set_fault(active_screen_report, virtual_pad::FaultOn::Get, EPIPE);
    GetParam().spoil(device_);
    pad_.clear_log();
    EXPECT_EQ(tovarine_clear_screen(device_), 0);
    EXPECT_EQ(last_error(), GetParam().message);
    EXPECT_TRUE(sets_of(traffic(), set_region_report).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearPreconditions, testing::ValuesIn(precondition_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Four wire bytes of a pixel value as the model sends them.
uint32_t pixel_value(uint32_t rgb) {
    // For 0x112233 the bytes are 11 22 33 FF. Copying them as they stand gives 0xFF332211 on a
    // little-endian host, the same value a raw copy of the wire bytes produces there.
    const uint8_t bytes[4] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

TEST_F(PixelReadBack, ReadsWhatTheDisplayShows) {
    owned_bitmap image(20, 2);
    // Columns 0, 3, 6 up to 18 of the first row become black, so neighbouring values differ and a
    // read that is shifted by one pixel shows up.
    for (int x = 0; x < 20; x += 3) tovarine_set_pixel(&image.bitmap, x, 0, 0x000000FF);
    ASSERT_EQ(tovarine_transfer_bitmap_to_device(device_, &image.bitmap, 40, 7, 1), 1) << last_error();
    pad_.clear_log();

    tovarine_hid_feature_pixels pixels{};
    pixels.x = 40;
    pixels.y = 7;
    ASSERT_EQ(tovarine_get_pixels(device_, &pixels), 1) << last_error();
    EXPECT_EQ(pixels.report_id, 0x69);
    EXPECT_EQ(std::make_tuple(pixels.x, pixels.y, pixels.count), std::make_tuple(40, 7, 256));
    const virtual_pad::Framebuffer fb = pad_.framebuffer();
    for (int i = 0; i < 256; ++i) {
        // The read runs on into the next row: i = 199 is (239, 7), i = 200 is (0, 8) and i = 255
        // is (55, 8).
        const int x = (40 + i) % 240, y = 7 + (40 + i) / 240;
        ASSERT_EQ(pixels.pixels[i], pixel_value(fb.pixel(x, y))) << i;
    }
    // Fixed colours for the first two values, so the loop above cannot pass merely because
    // framebuffer and record are uniform.
    EXPECT_EQ(pixels.pixels[0], pixel_value(black));
    EXPECT_EQ(pixels.pixels[1], pixel_value(white));

    // No interlock: a request and a read, nothing else.
    auto log = traffic();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, Direction::Set);
    EXPECT_EQ(log[0].bytes, (Bytes{0x68, 40, 0, 7, 0}));
    EXPECT_EQ(log[1].direction, Direction::Get);
    EXPECT_EQ(log[1].report_id, 0x69);
    // Seven bytes of id, x, y and count, then 256 values of four bytes: 7 + 1024 = 1031.
    EXPECT_EQ(log[1].bytes.size(), 1031u);
}

// Pins the request format: 300 is 0x012C and goes out as 0x2C, 0x0102 goes out as 0x02, and the
// byte after each stays zero. The call still succeeds.
TEST_F(PixelReadBack, RequestCarriesOnlyTheLowBytes) {
    tovarine_hid_feature_pixels pixels{};
    pixels.x = 300;
    pixels.y = 0x0102;
    ASSERT_EQ(tovarine_get_pixels(device_, &pixels), 1) << last_error();
    EXPECT_EQ(traffic().at(0).bytes, (Bytes{0x68, 0x2C, 0, 0x02, 0}));
}

TEST_F(PixelReadBack, ValuesPastTheCountAreZero) {
    // The filler also occupies the places past the tenth value, so zeros found there cannot have
    // come from the pad.
    Bytes image(1031, 0xEE);
    image[0] = 0x69;
    image[1] = 5, image[2] = 0, image[3] = 6, image[4] = 0;
    image[5] = 10, image[6] = 0;
    pad_.set_feature_image(0x69, image);
    tovarine_hid_feature_pixels pixels{};
    // Old contents in the caller's record, to show that the call itself writes the zeros from
    // index 10 on. The reply's position 5, 6 likewise replaces the requested 0, 0.
    for (uint32_t& value : pixels.pixels) value = 0x12345678;
    ASSERT_EQ(tovarine_get_pixels(device_, &pixels), 1) << last_error();
    EXPECT_EQ(std::make_tuple(pixels.x, pixels.y, pixels.count), std::make_tuple(5, 6, 10));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(pixels.pixels[i], i < 10 ? 0xEEEEEEEEu : 0u) << i;
}

// The record's count says how many of its values are valid: never more
// than the 256 it holds, whatever the pad claims.
TEST_F(PixelReadBack, CountAbove256IsStoredAsTheValuesTheRecordHolds) {
    // The low bytes of these counts are 1, 128 and 255, so a count cut down to one byte would be
    // noticed as well as one stored unclamped.
    for (const uint16_t claimed : {257, 0x0100 + 0x80, 0xFFFF}) {
        SCOPED_TRACE(claimed);
        Bytes image(1031, 0xAB);
        image[0] = 0x69;
        image[5] = uint8_t(claimed), image[6] = uint8_t(claimed >> 8);
        pad_.set_feature_image(0x69, image);
        tovarine_hid_feature_pixels pixels{};
        ASSERT_EQ(tovarine_get_pixels(device_, &pixels), 1) << last_error();
        EXPECT_EQ(pixels.count, 256);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(pixels.pixels[i], 0xABABABABu) << i;
    }
}

// From column 200 of the last row 240 - 200 = 40 pixels remain. Index 39 is the corner pixel (239,
// 63), and index 40 has no pixel behind it and reads zero.
TEST_F(PixelReadBack, NearTheDisplaysEndFewerArePixelsValid) {
    tovarine_hid_feature_pixels pixels{};
    pixels.x = 200;
    pixels.y = 63;
    ASSERT_EQ(tovarine_get_pixels(device_, &pixels), 1) << last_error();
    EXPECT_EQ(pixels.count, 40);
    EXPECT_EQ(pixels.pixels[39], pixel_value(white));
    EXPECT_EQ(pixels.pixels[40], 0u);
}

struct read_failure_case {
    const char* name;
    uint8_t id;
    virtual_pad::FaultOn on;
    const char* error;
};

class PixelReadFailure : public DisplayTest, public testing::WithParamInterface<read_failure_case> {};

// Covers both halves of the exchange, the request and the read. The driver's text stays available
// as the last error, while the log gets it with a prefix, once.
TEST_P(PixelReadFailure, LogsTheLastErrorAndReturnsZero) {
    pad_.set_fault(GetParam().id, GetParam().on, EIO);
    tovarine_hid_feature_pixels pixels{};
    pixels.x = 9;
    EXPECT_EQ(tovarine_get_pixels(device_, &pixels), 0);
    EXPECT_EQ(last_error(), GetParam().error);
    // The driver's text ends in a newline, which ends the log line.
    std::string text = std::string("Unable to get report: ") + GetParam().error;
    text.pop_back();
    EXPECT_EQ(count_messages(text), 1);
    // A failed call leaves the requested position in the record.
    EXPECT_EQ(pixels.x, 9);
}

// The driver prints ids in decimal: 0x68 is 104 and 0x69 is 105; the 5 is EIO.
INSTANTIATE_TEST_SUITE_P(Reports, PixelReadFailure,
                         testing::Values(read_failure_case{"request", 0x68, virtual_pad::FaultOn::Set,
                                                           "Problem sending HID report 104 (5): Input/output error\n"},
                                         read_failure_case{"read", 0x69, virtual_pad::FaultOn::Get,
                                                           "Problem getting HID report 105 (5): Input/output error\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace display_test
