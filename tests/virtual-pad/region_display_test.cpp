// What the display shows of the regions a host writes: a shown region's
// background, frame and caption, a rewritten container without its ink,
// nothing of a hidden or deleted region, and the device regions of the
// active screen. Reports go in through hidraw; pixels are read from the
// framebuffer.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>

#include "hidraw_helpers.h"
#include "region_reports.h"

namespace {

using namespace vp_test;
using virtual_pad::Framebuffer;
using virtual_pad::Pad;
using virtual_pad::Point;
using virtual_pad::Testbed;

constexpr uint32_t kWhite = 0xFFFFFF, kNavy = 0x000080, kGrey = 0xC8C8C8, kInk = 0x102030;
constexpr uint8_t kContainer = 0, kButton = 1;
constexpr uint8_t kVisible = 0x04, kInUse = 0x08, kFrame = 0x10;
constexpr uint8_t kShown = 0x01 | kVisible | kInUse;  // with touch

// Display pixels to the digitizer's 2400 x 640 range (ten per pixel).
Point at(int x, int y) { return {uint16_t(x * 10 + 5), uint16_t(y * 10 + 5), 0}; }

class VirtualPadRegionDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        bed.reset();
        pad = bed.add_pad();
        node = std::make_unique<Node>(pad.devnode());
        ASSERT_GE(node->fd, 0);
    }
    void TearDown() override {
        node.reset();
        bed.reset();
    }
    void send(const Bytes& report) {
        const Transfer t = set_feature(node->fd, report);
        ASSERT_EQ(t.result, long(report.size())) << "report " << int(report[0]) << ": errno " << t.error;
    }
    Testbed& bed = Testbed::instance();
    Pad pad;
    std::unique_ptr<Node> node;
};

// Every pixel of `r` and the ring around it, as a shown button with a
// caption of `letters` characters (5 x 7 cells, 6 apart) centred in it must
// look. `background` is what the background colour came out as.
void expect_button(const Framebuffer& fb, const RegionSpec& r, uint32_t background, size_t letters) {
    const bool frame = r.flags & kFrame;
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) {
            const uint32_t pixel = fb.pixel(x, y);
            if (x == r.x1 || x == r.x2 || y == r.y1 || y == r.y2) {
                ASSERT_EQ(pixel, frame ? r.foreground : background) << "edge pixel " << x << "," << y;
            } else if (pixel == r.foreground) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
            } else {
                ASSERT_EQ(pixel, background) << "inside pixel " << x << "," << y;
            }
        }
    const int width = int(letters) * 6 - 1;
    EXPECT_EQ(left, r.x1 + (r.x2 - r.x1 + 1 - width) / 2) << "caption centred across";
    EXPECT_EQ(right, left + width - 1) << "caption width";
    EXPECT_EQ(top, r.y1 + (r.y2 - r.y1 + 1 - 7) / 2) << "caption centred down";
    EXPECT_EQ(bottom, top + 6) << "caption height";
    for (int x = r.x1 - 1; x <= r.x2 + 1; ++x) {
        EXPECT_EQ(fb.pixel(x, r.y1 - 1), kWhite) << x;
        EXPECT_EQ(fb.pixel(x, r.y2 + 1), kWhite) << x;
    }
    for (int y = r.y1; y <= r.y2; ++y) {
        EXPECT_EQ(fb.pixel(r.x1 - 1, y), kWhite) << y;
        EXPECT_EQ(fb.pixel(r.x2 + 1, y), kWhite) << y;
    }
}

bool all_of(const Framebuffer& fb, int x1, int y1, int x2, int y2, uint32_t rgb) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (fb.pixel(x, y) != rgb) return false;
    return true;
}

struct ButtonCase {
    const char* name;
    RegionSpec region;
    uint32_t background;  // as shown
};

// Captions whose first and last letters fill their cells, so the ink spans
// the whole caption box.
const ButtonCase kButtonCases[] = {
    {"framed", {3, kButton, kShown | kFrame, 20, 77, 40, 53, kNavy, 0, 0x01, "OK", kGrey, 0xff}, kGrey},
    {"unframed", {4, kButton, kShown, 100, 180, 10, 30, kNavy, 0, 0x01, "CANCEL", 0xFFE0A0, 0xff}, 0xFFE0A0},
    // A background of alpha 0 leaves the display's white.
    {"clear_background", {2, kButton, kShown | kFrame, 190, 229, 0, 15, kNavy, 0, 0x01, "Go", kGrey, 0}, kWhite},
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

class ShownButton : public VirtualPadRegionDisplay, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ShownButton, ShowsItsBackgroundFrameAndCentredCaption) {
    const ButtonCase& c = GetParam();
    send(set_region(c.region));
    expect_button(pad.framebuffer(), c.region, c.background, strlen(c.region.caption));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownButton, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Region 1 starts as a container over the whole display, so this is also
// what a capture's first write does: only the new rectangle is drawn, and
// the text above it stays.
TEST_F(VirtualPadRegionDisplay, RewritingAnInkedContainerBlanksItsInk) {
    send(dark_chunk(0, 0, 40, 8));  // a prompt
    const RegionSpec container = {1,    kContainer, kShown | kFrame, 10,       109, 10, 49, kInk,
                                  0x01, 0,          nullptr,         0xF0F0F0, 0xff};
    send(set_region(container));
    ASSERT_TRUE(all_of(pad.framebuffer(), 0, 0, 39, 7, 0x000000)) << "the prompt stays";
    ASSERT_EQ(pad.stroke({at(20, 20), at(60, 20), at(60, 30)}), 4);
    Framebuffer fb = pad.framebuffer();
    for (int x = 20; x <= 60; ++x) ASSERT_EQ(fb.pixel(x, 20), kInk) << x;

    send(set_region(container));
    fb = pad.framebuffer();
    EXPECT_TRUE(all_of(fb, 11, 11, 108, 48, 0xF0F0F0)) << "no ink inside";
    EXPECT_TRUE(all_of(fb, 10, 10, 109, 10, kInk) && all_of(fb, 10, 49, 109, 49, kInk) &&
                all_of(fb, 10, 10, 10, 49, kInk) && all_of(fb, 109, 10, 109, 49, kInk))
        << "the frame in the foreground colour";
    EXPECT_TRUE(all_of(fb, 0, 0, 39, 7, 0x000000)) << "the prompt stays";
    EXPECT_TRUE(all_of(fb, 110, 0, 239, 63, kWhite));

    // The container inks as before.
    ASSERT_EQ(pad.stroke({at(30, 40), at(50, 40)}), 3);
    EXPECT_TRUE(all_of(pad.framebuffer(), 30, 40, 50, 40, kInk));
}

struct HidingCase {
    const char* name;
    Bytes (*report)(const RegionSpec& shown);
};

const HidingCase kHidingCases[] = {
    {"written_invisible",
     [](const RegionSpec& r) {
         RegionSpec hidden = r;
         hidden.flags &= uint8_t(~kVisible);
         return set_region(hidden);
     }},
    {"written_not_in_use",
     [](const RegionSpec& r) {
         RegionSpec unused = r;
         unused.flags &= uint8_t(~kInUse);
         return set_region(unused);
     }},
    {"written_as_no_region",
     [](const RegionSpec& r) {
         RegionSpec none = r;
         none.type = 255;
         return set_region(none);
     }},
    {"deleted",
     [](const RegionSpec& r) {
         return Bytes{0x72, r.number};
     }},
    {"hidden_by_update", [](const RegionSpec& r) { return update_region(r.number, true, false, r.foreground); }},
};

void PrintTo(const HidingCase& c, std::ostream* out) { *out << c.name; }

class HiddenButton : public VirtualPadRegionDisplay, public ::testing::WithParamInterface<HidingCase> {};

// The button lies in an ink container; once it is gone its place is white
// and ink goes through it.
TEST_P(HiddenButton, LeavesItsPlaceBlankAndLetsInkThrough) {
    const RegionSpec container = {1, kContainer, kShown, 0, 239, 0, 63, kInk, 0x01, 0, nullptr, kWhite, 0xff};
    const RegionSpec button = {3, kButton, kShown | kFrame, 80, 159, 20, 40, kNavy, 0, 0x01, "OK", kGrey, 0xff};
    send(set_region(container));
    send(set_region(button));
    ASSERT_EQ(pad.framebuffer().pixel(90, 30), kGrey);

    send(GetParam().report(button));
    EXPECT_TRUE(all_of(pad.framebuffer(), 80, 20, 159, 40, kWhite));
    ASSERT_EQ(pad.stroke({at(60, 30), at(180, 30)}), 3);
    EXPECT_TRUE(all_of(pad.framebuffer(), 60, 30, 180, 30, kInk));
}

INSTANTIATE_TEST_SUITE_P(Cases, HiddenButton, ::testing::ValuesIn(kHidingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualPadRegionDisplay, HiddenRegionsDrawNothingAndUpdatesKeepTheInk) {
    send(dark_chunk(100, 20, 30, 10));
    const RegionSpec hidden = {3, kButton, kInUse | kFrame, 90, 150, 15, 35, kNavy, 0, 0x01, "OK", kGrey, 0xff};
    send(set_region(hidden));
    EXPECT_TRUE(all_of(pad.framebuffer(), 100, 20, 129, 29, 0x000000)) << "what was there stays";
    EXPECT_EQ(pad.framebuffer().pixel(90, 15), kWhite);

    // Shown by an update: drawn, in the update's foreground colour.
    send(update_region(3, true, true, 0x800000));
    RegionSpec shown = hidden;
    shown.flags |= kVisible;
    shown.foreground = 0x800000;
    expect_button(pad.framebuffer(), shown, kGrey, 2);

    // A colour change of a shown container keeps its ink; the new colour inks.
    const RegionSpec container = {1, kContainer, kShown, 0, 60, 0, 63, kInk, 0x01, 0, nullptr, kWhite, 0xff};
    send(set_region(container));
    ASSERT_EQ(pad.stroke({at(5, 5), at(50, 5)}), 3);
    send(update_region(1, true, true, 0x00A000));
    ASSERT_EQ(pad.stroke({at(5, 50), at(50, 50)}), 3);
    const Framebuffer fb = pad.framebuffer();
    EXPECT_TRUE(all_of(fb, 5, 5, 50, 5, kInk));
    EXPECT_TRUE(all_of(fb, 5, 50, 50, 50, 0x00A000));
}

// Per-region pads show the device regions of the active screen.
TEST_F(VirtualPadRegionDisplay, TheActiveScreenShowsItsDeviceRegions) {
    const RegionSpec go = {5, kButton, kFrame, 20, 77, 40, 53, kNavy, 0, 0x01, "OK", kGrey, 0xff};
    const RegionSpec other = {6, kButton, kFrame, 100, 160, 5, 20, kNavy, 0, 0x01, "CANCEL", kGrey, 0xff};
    send(set_device_region(go));
    send(set_device_region(other));
    EXPECT_TRUE(all_of(pad.framebuffer(), 0, 0, 239, 63, kWhite)) << "screen 1 lists neither";

    send(set_screen(1, {5}));
    send(set_screen(2, {6}));
    send({0xAB, 1});
    expect_button(pad.framebuffer(), go, kGrey, 2);
    EXPECT_TRUE(all_of(pad.framebuffer(), 100, 5, 160, 20, kWhite)) << "region 6 is on screen 2";

    // A write of a region of the active screen draws it; one of another does not.
    RegionSpec yellow = go;
    yellow.background = 0xFFFF00;
    send(set_device_region(yellow));
    send(set_device_region(other));
    expect_button(pad.framebuffer(), yellow, 0xFFFF00, 2);
    EXPECT_TRUE(all_of(pad.framebuffer(), 100, 5, 160, 20, kWhite));

    send({0x99, 5});
    EXPECT_TRUE(all_of(pad.framebuffer(), 0, 0, 239, 63, kWhite)) << "the deleted region's place is blank";

    send({0xAB, 2});
    expect_button(pad.framebuffer(), other, kGrey, 6);
    EXPECT_TRUE(all_of(pad.framebuffer(), 0, 30, 239, 63, kWhite));
}

}  // namespace
