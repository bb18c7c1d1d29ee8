// What the pad does with its own pen beyond reporting it: ink in an
// ink-enabled container, button presses, and the display as a PNG file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "hidraw_helpers.h"
#include "region_reports.h"

namespace {

using namespace vp_test;
using virtual_pad::Framebuffer;
using virtual_pad::Pad;
using virtual_pad::Point;
using virtual_pad::Testbed;

constexpr uint32_t kWhite = 0xFFFFFF, kInk = 0x102030;

class VirtualPadPen : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

constexpr uint8_t kShown = 0x0d;  // touch, visible, in use
const RegionSpec kInkArea = {2, 0, kShown, 10, 109, 10, 49, kInk, 0x01, 0, nullptr};

// Display pixels to the digitizer's 2400 x 640 range (ten per pixel).
Point at(int x, int y) { return {uint16_t(x * 10 + 5), uint16_t(y * 10 + 5), 0}; }

TEST_F(VirtualPadPen, InkFollowsThePenInsideAnInkContainer) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    ASSERT_EQ(set_feature(node.fd, set_region(kInkArea)).result, 50);
    ASSERT_EQ(pad.stroke({at(20, 20), at(60, 20), at(60, 30)}), 4);
    // A second stroke is not joined to the first.
    ASSERT_EQ(pad.stroke({at(100, 40), at(130, 40)}), 3);
    const Framebuffer fb = pad.framebuffer();
    for (int x = 20; x <= 60; ++x) EXPECT_EQ(fb.pixel(x, 20), kInk) << x;
    for (int y = 20; y <= 30; ++y) EXPECT_EQ(fb.pixel(60, y), kInk) << y;
    for (int x = 100; x <= 109; ++x) EXPECT_EQ(fb.pixel(x, 40), kInk) << x;
    EXPECT_EQ(fb.pixel(110, 40), kWhite);  // the container ends at x 109
    EXPECT_EQ(fb.pixel(19, 20), kWhite);
    EXPECT_EQ(fb.pixel(80, 35), kWhite);  // between the strokes
    EXPECT_EQ(fb.pixel(61, 31), kWhite);
}

TEST_F(VirtualPadPen, NoInkWithoutInkEnableOrOverAButton) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    RegionSpec plain = kInkArea;
    plain.specific24 = 0;  // ink off
    ASSERT_EQ(set_feature(node.fd, set_region(plain)).result, 50);
    ASSERT_EQ(pad.stroke({at(20, 20), at(40, 20)}), 3);
    ASSERT_EQ(set_feature(node.fd, set_region(kInkArea)).result, 50);
    const RegionSpec button = {3, 1, kShown, 30, 50, 25, 35, 0, 0, 0x01, "OK"};
    ASSERT_EQ(set_feature(node.fd, set_region(button)).result, 50);
    ASSERT_EQ(pad.stroke({at(20, 30), at(60, 30)}), 3);
    const Framebuffer fb = pad.framebuffer();
    EXPECT_EQ(fb.pixel(30, 20), kWhite);
    EXPECT_EQ(fb.pixel(25, 30), kInk);
    EXPECT_EQ(fb.pixel(40, 30), kWhite);  // under the button
    EXPECT_EQ(fb.pixel(55, 30), kInk);
}

// A press is what the pad sends when its button is touched: pen down and up
// at the button's centre, naming the region.
TEST_F(VirtualPadPen, PressTouchesAButtonByCaptionOrNumber) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const RegionSpec button = {3, 1, kShown, 150, 199, 10, 40, 0, 0, 0x01, "OK"};
    ASSERT_EQ(set_feature(node.fd, set_region(button)).result, 50);
    // Centre pixel (174, 25) is digitizer (1745, 255).
    const Bytes down = {0x02, 0x01, 0xd1, 0x06, 0xff, 0x00, 3}, up = {0x02, 0x00, 0xd1, 0x06, 0xff, 0x00, 3};
    for (const char* name : {"OK", "3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pad.press(name), 2);
        EXPECT_EQ(read_report(node.fd, 1000), down);
        EXPECT_EQ(read_report(node.fd, 1000), up);
    }
    EXPECT_EQ(pad.press("Cancel"), -1);  // no button has that caption
    EXPECT_EQ(pad.press("9"), -1);       // region 9 is no region (type 255)
    EXPECT_EQ(pad.press("99"), -1);      // beyond the region count
    EXPECT_TRUE(read_report(node.fd, 20).empty());
}

// The PNG is read back by an independent decoder (Pillow).
TEST_F(VirtualPadPen, SnapshotAsPngShowsTheDisplay) {
    // Debian's Python, where python3-pil installs Pillow.
    if (system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "Pillow not installed";
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    ASSERT_EQ(set_feature(node.fd, set_region(kInkArea)).result, 50);
    ASSERT_EQ(pad.stroke({at(20, 20), at(30, 20)}), 3);
    const std::string path = std::string(::testing::TempDir()) + "/pad-" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(pad.snapshot(path));
    const std::string command = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                                "'); print(im.format, im.size[0], im.size[1], im.mode, im.getpixel((25, 20)), "
                                "im.getpixel((25, 21)))\"";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    pclose(out);
    EXPECT_EQ(std::string(line), "PNG 240 64 RGB (16, 32, 48) (255, 255, 255)\n");
    std::remove(path.c_str());
}

}  // namespace
