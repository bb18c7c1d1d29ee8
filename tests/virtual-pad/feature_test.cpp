// Enumeration, descriptor and feature reports of the virtual pad, seen through
// libudev and the hidraw ioctls.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "hidraw_helpers.h"

namespace {

using namespace vp_test;
using virtual_pad::Direction;
using virtual_pad::FaultOn;
using virtual_pad::Pad;
using virtual_pad::Testbed;

// Exercises the virtual pad from both ends: a test prepares the device through its Pad object,
// talks to it through an open hidraw node, and compares what the host received with what the pad
// stored or logged. Values go in through set_field, set_feature_image, set_fault or set_busy, and
// come out through get_feature; sets travel the other way and show up in log() or get_field. The
// Testbed is one shared instance, so it is reset before and after each test to keep devices and
// faults from leaking into the next.
class VirtualPad : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

TEST_F(VirtualPad, EnumerationSeesPadsForeignAndI2cDevices) {
    Pad first = bed.add_pad(), second = bed.add_pad();
    Pad foreign = bed.add_foreign_device();
    Pad i2c = bed.add_i2c_device();
    const std::vector<Listed> listed = enumerate_hidraw();
    ASSERT_EQ(listed.size(), 4u);
    // Looks a pad up by its node path, so the order of the listing does not matter. A missing pad
    // is recorded as a failure and yields an empty Listed, which avoids dereferencing the end
    // iterator.
    auto find = [&](const Pad& pad) {
        auto it =
            std::find_if(listed.begin(), listed.end(), [&](const Listed& l) { return l.devnode == pad.devnode(); });
        EXPECT_NE(it, listed.end()) << pad.devnode();
        return it == listed.end() ? Listed() : *it;
    };
    for (const Pad& pad : {first, second}) {
        const Listed l = find(pad);
        EXPECT_TRUE(l.has_usb_parent);
        EXPECT_EQ(l.vendor, "3a1f");
        EXPECT_EQ(l.product_id, "0001");
        EXPECT_EQ(l.manufacturer, "Tovarine");
        EXPECT_EQ(l.product, "Ostrevane Pad");
    }
    EXPECT_NE(first.devnode(), second.devnode());
    const Listed f = find(foreign);
    EXPECT_TRUE(f.has_usb_parent);
    EXPECT_EQ(f.vendor, "1209");
    EXPECT_EQ(f.product, "Foreign HID");
    // This device has a hidraw node like the others but no usb_device above it in sysfs.
    EXPECT_FALSE(find(i2c).has_usb_parent);
}

TEST_F(VirtualPad, DescriptorDeclaresThePadsReports) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    int size = 0;
    ASSERT_EQ(ioctl(node.fd, HIDIOCGRDESCSIZE, &size), 0);
    hidraw_report_descriptor descriptor{};
    // The kernel reads this field to learn how many bytes to copy, so it must be filled in before
    // the second ioctl.
    descriptor.size = uint32_t(size);
    ASSERT_EQ(ioctl(node.fd, HIDIOCGRDESC, &descriptor), 0);
    std::set<unsigned> ids;
    for (int i = 0; i < size;) {
        // Walks the descriptor item by item, so that a data byte that happens to be 0x85 is not
        // taken for a Report ID item.
        const uint8_t prefix = descriptor.value[i];
        if (prefix == 0x85) ids.insert(descriptor.value[i + 1]);
        // The low two bits of the prefix give the data size, with 3 standing for four bytes. For
        // 0x85 they are 1, so the step is 2.
        i += 1 + ((prefix & 3) == 3 ? 4 : (prefix & 3));
    }
    // Checks only that these IDs are present; further IDs in the descriptor would not fail the
    // test.
    for (unsigned id : {1u,    2u,    3u,    12u,   254u,  0x0Bu, 0x0Du, 0x10u, 0x15u, 0x16u, 0x17u,
                        0x1Au, 0x1Bu, 0x28u, 0x64u, 0x6Eu, 0x6Fu, 0x70u, 0x71u, 0x72u, 0x73u, 0x82u})
        EXPECT_TRUE(ids.count(id)) << "report " << id;
    hidraw_devinfo info{};
    ASSERT_EQ(ioctl(node.fd, HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, 3u);
    EXPECT_EQ(uint16_t(info.vendor), 0x3a1f);
}

// Every identity report answers with its own length and ID; a read of the
// table's named field lands at the documented offset.
TEST_F(VirtualPad, IdentityReportsHaveTheirLengthsAndLayout) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    // One field given as text, and the bytes it must produce at `offset`, counted from the report
    // ID at 0. `length` includes the ID.
    struct Case {
        uint8_t id;
        size_t length;
        const char* field;
        const char* value;
        size_t offset;
        Bytes wire;
    };
    // Numbers go out low byte first: "1000" is 0x03e8 and becomes e8 03. The calibrate point is
    // shifted up three bits, so 8 becomes 0x40, and the table data is read as pairs of hex digits.
    const Case cases[] = {
        {0x0B, 65, "capabilities.display_width", "0x1234", 9, {0x34, 0x12}},
        {0x0B, 65, "capabilities.reserved_10", "0xffff", 47, {0xff, 0xff}},
        {0x64, 10, "display_info.max_caption_length", "33", 9, {33}},
        {0x16, 9, "version.asic_signature", "0xbeef", 7, {0xef, 0xbe}},
        {0x1B, 35, "serial_number.serial_number", "SN-42", 1, {'S', 'N', '-', '4', '2', 0}},
        {0x17, 9, "coordinate_range.y_max", "1000", 7, {0xe8, 0x03}},
        {0x10, 2, "contact_count_maximum.contact_count_max", "5", 1, {5}},
        {0x28, 5, "operating_modes.pen_mode", "4", 4, {4}},
        {0x82, 2, "calibrate.point", "8", 1, {0x40}},
        {0x15, 2, "power_state.power_state", "2", 1, {2}},
        {0x1A, 2049, "error_correction_table.data", "a1b2", 1, {0xa1, 0xb2, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(pad.set_field(c.field, c.value));
        // Asks for 16 bytes more than the report has, so the result shows the pad's own length and
        // not the size of the request: for report 0x64, 26 are asked for and 10 come back.
        const Transfer full = get_feature(node.fd, c.id, c.length + 16);
        EXPECT_EQ(full.result, long(c.length)) << "errno " << full.error;
        EXPECT_EQ(full.bytes[0], c.id);
        EXPECT_TRUE(std::equal(c.wire.begin(), c.wire.end(), full.bytes.begin() + long(c.offset)));
    }
}

TEST_F(VirtualPad, FeatureGetAnswersTheTestsImageAndFaults) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const Bytes image = {0x64, 0xf0, 0x00, 0x40, 0x00, 0x01, 0x28, 0x08, 0x05, 0x0a};
    // The image is the complete report, with its ID as the first byte.
    pad.set_feature_image(0x64, image);
    Transfer t = get_feature(node.fd, 0x64, 10);
    EXPECT_EQ(t.result, 10);
    EXPECT_EQ(t.bytes, image);
    t = get_feature(node.fd, 0x64, 4);  // a short get copies only what fits
    EXPECT_EQ(t.result, 4);
    EXPECT_EQ(t.bytes, Bytes(image.begin(), image.begin() + 4));
    t = get_feature(node.fd, 0x05, 8);  // not a report of this pad: the device stalls
    EXPECT_EQ(t.result, -1);
    EXPECT_EQ(t.error, EPIPE);
    pad.set_fault(0x64, FaultOn::Get, EIO);
    t = get_feature(node.fd, 0x64, 10);
    EXPECT_EQ(t.error, EIO);
    EXPECT_EQ(set_feature(node.fd, {0x64, 1}).error, 0);  // a get fault leaves sets alone
    pad.clear_faults();
    EXPECT_EQ(get_feature(node.fd, 0x64, 10).result, 10);
    const std::vector<virtual_pad::LoggedReport> log = pad.log();
    // Failed transfers are logged too: two good gets, the stall, the faulted get, the set, and the
    // get after the faults were cleared.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[2].error, EPIPE);
    EXPECT_EQ(log[3].error, EIO);
    EXPECT_EQ(log[4].direction, Direction::Set);
}

TEST_F(VirtualPad, SetsAreLoggedWithExactBytes) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    const Bytes first = {0x73, 0x01}, second = {0x2c, 0x12, 0x34};
    ASSERT_EQ(set_feature(node.fd, first).result, 2);
    ASSERT_EQ(set_feature(node.fd, second).result, 3);
    ASSERT_EQ(get_feature(node.fd, 0x16, 9).result, 9);
    std::vector<virtual_pad::LoggedReport> log = pad.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].direction, Direction::Set);
    EXPECT_EQ(log[0].bytes, first);
    EXPECT_EQ(log[1].report_id, 0x2c);
    EXPECT_EQ(log[1].bytes, second);
    EXPECT_EQ(log[2].direction, Direction::Get);
    // For a get the log holds the request: the zeroed buffer of get_feature with the ID in front,
    // not the pad's answer.
    EXPECT_EQ(log[2].bytes, Bytes({0x16, 0, 0, 0, 0, 0, 0, 0, 0}));  // what the host passed in
    pad.clear_log();
    EXPECT_TRUE(pad.log().empty());
}

// The six busy flags of the status report each clear after their polls;
// is_idle is 0 while anything is counted.
TEST_F(VirtualPad, BusyFlagsClearAfterTheirPolls) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    pad.set_busy(2, 3);
    pad.set_busy(5, 1);
    pad.set_initializing(2);
    // One bit for each flag: flags 2 and 5 give 0x04 + 0x20 = 0x24 on the first poll, flag 2 alone
    // lasts through the third, and then nothing is left.
    const uint8_t expected_busy[] = {0x24, 0x04, 0x04, 0x00, 0x00};
    // 0x01 for the two initialising polls, 0x00 on the third because flag 2 is still counted, then
    // 0x10 for idle.
    const uint8_t expected_state[] = {0x01, 0x01, 0x00, 0x10, 0x10};
    for (int poll = 0; poll < 5; ++poll) {
        // Each get of this report counts as one poll, so an extra read here would shift both
        // tables.
        const Transfer t = get_feature(node.fd, 0x0D, 73);
        ASSERT_EQ(t.result, 73);
        EXPECT_EQ(t.bytes[3], expected_busy[poll]) << "poll " << poll;
        EXPECT_EQ(t.bytes[1], expected_state[poll]) << "poll " << poll;
    }
    pad.set_busy(0, -1);  // for ever, until cleared
    for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x01);
    pad.set_busy(0, 0);
    EXPECT_EQ(get_feature(node.fd, 0x0D, 73).bytes[3], 0x00);
}

TEST_F(VirtualPad, ZeroStatusSetClearsThePadsError) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    ASSERT_TRUE(pad.set_field("status.last_error", "0x0203"));
    ASSERT_TRUE(pad.set_field("status.errorInfo", "region out of memory"));
    Transfer t = get_feature(node.fd, 0x0D, 73);
    // The error code 0x0203 is sent low byte first, with the text right behind it from byte 9.
    EXPECT_EQ(t.bytes[7], 0x03);
    EXPECT_EQ(t.bytes[8], 0x02);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t.bytes[9])), "region out of memory");
    Bytes not_a_clear(73, 0);
    not_a_clear[0] = 0x0D;
    // A single non-zero byte after the ID is enough to make this an ordinary set, and the error
    // stays: 515 is 0x0203.
    not_a_clear[5] = 1;
    ASSERT_EQ(set_feature(node.fd, not_a_clear).result, 73);
    EXPECT_EQ(pad.get_field("status.last_error"), "515");
    Bytes clear(73, 0);
    clear[0] = 0x0D;
    ASSERT_EQ(set_feature(node.fd, clear).result, 73);
    t = get_feature(node.fd, 0x0D, 73);
    // From byte 7 to the end, so both the error code and its text must be gone.
    EXPECT_TRUE(std::all_of(t.bytes.begin() + 7, t.bytes.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
