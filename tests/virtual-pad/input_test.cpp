// Input reports, unplug and replug, hotplug events and region writes of the
// virtual pad, through plain hidraw reads and a udev monitor.
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "hidraw_helpers.h"

namespace {

using namespace vp_test;
using virtual_pad::Pad;
using virtual_pad::Point;
using virtual_pad::Testbed;

// Follows data in both directions: reports the pad sends are read back from an open node, and
// region writes from the host are checked through the pad's fields and the lists it returns. A
// node has to be open before the pad sends, because a report reaches only the descriptors open at
// that moment. Unplugging ends the open descriptors for good, so after a replug the tests open the
// node again. The shared Testbed is reset around each test, which lets them count on their own pad
// being the only device.
class VirtualPadInput : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

TEST_F(VirtualPadInput, StrokeArrivesAsExtendedCoordinateReports) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const std::vector<Point> points = {{0x0102, 0x0304, 0}, {0x0110, 0x0320, 3}, {0x0120, 0x0330, 3}};
    // Three points make four reports, because lifting the pen sends the last point once more.
    ASSERT_EQ(pad.stroke(points, 500), 4);
    // Coordinates are sent low byte first, so x 0x0102 appears as 02 01. The second byte is 1
    // while the pen is down and 0 for the lift.
    const std::vector<Bytes> expected = {
        {0x02, 0x01, 0x02, 0x01, 0x04, 0x03, 0x00},  // down
        {0x02, 0x01, 0x10, 0x01, 0x20, 0x03, 0x03},  // move
        {0x02, 0x01, 0x20, 0x01, 0x30, 0x03, 0x03},  // move
        {0x02, 0x00, 0x20, 0x01, 0x30, 0x03, 0x03},  // up at the last point
    };
    for (const Bytes& report : expected) EXPECT_EQ(read_report(node.fd, 1000), report);
    EXPECT_TRUE(read_report(node.fd, 20).empty());  // nothing more
}

// One read() is one report, whatever its length; malformed ones pass as sent.
TEST_F(VirtualPadInput, RawReportsKeepTheirBoundaries) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const uint16_t adc[4] = {1, 2, 3, 0xffff};
    const uint16_t debug[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t tracks[3] = {0, 1, 17};
    const std::vector<Bytes> reports = {
        virtual_pad::coordinate_report(true, true, 0x1234, 0x0056),
        {0x01, 0x11, 0x34},  // short
        {0x05, 0x00},        // unknown ID
        virtual_pad::adc_report(2, 0x11, adc),
        virtual_pad::card_report(1, tracks, "%B1234^DOE/J?", ";1234=?", ""),
        virtual_pad::debug_coordinate_report(0x01, debug, 0x0a0b, 0x7f),
    };
    // All six are queued before the first read, so a read that ran reports together would return
    // too many bytes for the comparison below.
    for (const Bytes& report : reports) ASSERT_TRUE(pad.inject(report));
    for (const Bytes& report : reports) EXPECT_EQ(read_report(node.fd, 1000), report);
    // From here on the report builders themselves are checked, at fixed byte positions.
    EXPECT_EQ(reports[0], Bytes({0x01, 0x11, 0x34, 0x12, 0x56, 0x00}));
    EXPECT_EQ(reports[3], Bytes({0x03, 0x02, 0x11, 1, 0, 2, 0, 3, 0, 0xff, 0xff}));
    ASSERT_EQ(reports[4].size(), 231u);
    EXPECT_EQ(reports[4][1], 1);
    EXPECT_EQ(reports[4][4], 17);
    EXPECT_EQ(reports[4][5], '%');
    // The first string starts at byte 5, after the ID, one byte and the three track numbers; the
    // second starts 79 bytes later, however short the first one is.
    EXPECT_EQ(reports[4][84], ';');
    EXPECT_EQ(reports[4][124], 0);
    ASSERT_EQ(reports[5].size(), 22u);
    EXPECT_EQ(reports[5][3], 10);
    // The eight values start at byte 3 and take two bytes each, so the last begins at 3 + 2 * 7 =
    // 17.
    EXPECT_EQ(reports[5][17], 17);
    EXPECT_EQ(reports[5][19], 0x0b);
    EXPECT_EQ(reports[5][21], 0x7f);
}

TEST_F(VirtualPadInput, UnplugFailsOpenDescriptorsAndReplugWorksAgain) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    ASSERT_EQ(get_feature(node.fd, 0x64, 10).result, 10);
    // A reader blocked in select() wakes up and its read fails.
    int read_error = 0;
    std::thread reader([&] { read_report(node.fd, 5000, &read_error); });
    // Gives the reader time to block in select(). If it starts late it still gets EIO, as the
    // direct read further down does.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pad.unplug();
    // Joined first, because the thread writes read_error.
    reader.join();
    EXPECT_EQ(read_error, EIO);
    Bytes buffer(64);
    EXPECT_EQ(::read(node.fd, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, EIO);
    // Feature transfers on a dead descriptor fail with ENODEV, whereas read() fails with EIO.
    EXPECT_EQ(get_feature(node.fd, 0x64, 10).error, ENODEV);
    EXPECT_EQ(set_feature(node.fd, {0x73, 1}).error, ENODEV);
    EXPECT_FALSE(pad.inject({0x01, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(enumerate_hidraw().empty());

    pad.replug();
    EXPECT_EQ(get_feature(node.fd, 0x64, 10).error, ENODEV);  // the old descriptor stays dead
    Node again(pad.devnode());
    ASSERT_GE(again.fd, 0);
    EXPECT_EQ(get_feature(again.fd, 0x64, 10).result, 10);
    ASSERT_TRUE(pad.inject({0x01, 0x01, 1, 0, 2, 0}));
    EXPECT_EQ(read_report(again.fd, 1000), Bytes({0x01, 0x01, 1, 0, 2, 0}));
    EXPECT_EQ(enumerate_hidraw().size(), 1u);
}

TEST_F(VirtualPadInput, MonitorSeesRemoveAndAddOfTheHidrawNode) {
    Pad pad = bed.add_pad();
    udev* context = udev_new();
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr);
    // Receiving must be on before the unplug, since a netlink monitor does not deliver events from
    // before that.
    udev_monitor_enable_receiving(monitor);
    // Returns the action and node path as text, or a plain word when no event arrives within two
    // seconds, so that a failed comparison says what happened.
    auto next_event = [&]() -> std::string {
        pollfd fd{udev_monitor_get_fd(monitor), POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) return "timeout";
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) return "none";
        const char* node = udev_device_get_devnode(device);
        // Copied into a string before the unref, because both pointers belong to the device
        // object.
        std::string text = std::string(udev_device_get_action(device)) + " " + (node ? node : "?");
        udev_device_unref(device);
        return text;
    };
    pad.unplug();
    EXPECT_EQ(next_event(), "remove " + pad.devnode());
    pad.replug();
    EXPECT_EQ(next_event(), "add " + pad.devnode());
    udev_monitor_unref(monitor);
    udev_unref(context);
}

// The region list as the firmware keeps it: a write lands in the working copy,
// a discarding commit restores the kept copy, the defaults stay.
TEST_F(VirtualPadInput, RegionWritesAndCommits) {
    Pad pad = bed.add_pad();
    ASSERT_TRUE(pad.set_field("display_info.region_count", "4"));
    ASSERT_TRUE(pad.set_field("display_info.max_caption_length", "8"));
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    // A region takes 29 bytes plus the caption length, here 37, and the list is the ID plus four
    // regions: 149 bytes.
    const size_t block = 8 + 29, length = 1 + 4 * block;
    // 38 bytes: the report ID and then one region block of 37.
    Bytes set(8 + 30, 0);
    set[0] = 0x70;
    set[1] = 2;     // region number
    set[2] = 1;     // button
    set[3] = 0x0d;  // touch, visible, in use
    set[9] = 10;    // x1
    set[17] = 0x11, set[18] = 0x22, set[19] = 0x33, set[20] = 0x44;
    set[26] = 0x03;  // enable, highlight
    std::copy_n("OK", 2, set.begin() + 29);
    ASSERT_EQ(set_feature(node.fd, set).result, long(set.size()));
    Transfer list = get_feature(node.fd, 0x6E, length);
    ASSERT_EQ(list.result, long(length));
    // Region 2 is the second block, so it starts at 1 + 37 = 38. It must match the written report
    // without its ID.
    EXPECT_TRUE(std::equal(set.begin() + 1, set.end(), list.bytes.begin() + 1 + long(block)));
    EXPECT_EQ(pad.get_field("region.2.caption"), "OK");
    // The third of the four colour bytes written above, 0x33, which is 51 in decimal.
    EXPECT_EQ(pad.get_field("region.2.fg_blue"), "51");

    ASSERT_EQ(set_feature(node.fd, {0x71, 2, 0x02, 0, 1, 2, 3, 4, 0, 0, 0, 0}).result, 12);  // disable, keep visible
    EXPECT_EQ(pad.get_field("region.2.enable"), "0");
    EXPECT_EQ(pad.get_field("region.2.visible"), "1");
    EXPECT_EQ(pad.get_field("region.2.fg_alpha"), "4");

    ASSERT_EQ(set_feature(node.fd, {0x73, 0}).result, 2);  // discard
    // Nothing had been kept yet, so the discard drops both the write and the update, and region 2
    // is unused again, with type 255.
    EXPECT_EQ(pad.get_field("region.2.type"), "255");
    ASSERT_EQ(set_feature(node.fd, set).result, long(set.size()));
    ASSERT_EQ(set_feature(node.fd, {0x73, 1}).result, 2);  // keep
    ASSERT_EQ(set_feature(node.fd, {0x72, 2}).result, 2);  // delete, then discard the delete
    EXPECT_EQ(pad.get_field("region.2.type"), "255");
    ASSERT_EQ(set_feature(node.fd, {0x73, 0}).result, 2);
    // The delete touched only the working copy; the discard brings back the region kept before it,
    // a button with type 1.
    EXPECT_EQ(pad.get_field("region.2.type"), "1");

    const Transfer defaults = get_feature(node.fd, 0x6F, length);
    ASSERT_EQ(defaults.result, long(length));
    EXPECT_EQ(defaults.bytes[1], 1);                // region 1
    EXPECT_EQ(defaults.bytes[2], 0);                // a container
    // The type byte of the second block. Region 2 is in the kept list by now, yet the defaults
    // still show it as unused.
    EXPECT_EQ(defaults.bytes[1 + block + 1], 255);  // region 2 unused
}

}  // namespace
