// The hidraw node as the kernel keeps it for each open descriptor: a queue
// of its own (64 reports), copies of every report from the moment it was
// opened, and the information ioctls.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "hidraw_helpers.h"

namespace {

using namespace vp_test;
using virtual_pad::Pad;
using virtual_pad::Testbed;

class VirtualPadDescriptors : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

Bytes numbered(int i) { return {0x01, 0x01, uint8_t(i), uint8_t(i >> 8), 0, 0}; }

// Reads whatever is queued now, in order.
std::vector<Bytes> drain(int fd) {
    std::vector<Bytes> reports;
    for (Bytes report; !(report = read_report(fd, 50)).empty();) reports.push_back(report);
    return reports;
}

TEST_F(VirtualPadDescriptors, EachDescriptorQueuesSixtyFourReportsOfItsOwn) {
    Pad pad = bed.add_pad();
    Node first(pad.devnode());
    ASSERT_GE(first.fd, 0);
    int accepted = 0;
    for (int i = 0; i < 70; ++i) accepted += pad.inject(numbered(i)) ? 1 : 0;
    EXPECT_EQ(accepted, 64);
    // A full queue drops the report for its descriptor only.
    Node second(pad.devnode());
    ASSERT_GE(second.fd, 0);
    EXPECT_FALSE(pad.inject(numbered(100)));
    EXPECT_EQ(drain(second.fd), std::vector<Bytes>{numbered(100)});
    const std::vector<Bytes> kept = drain(first.fd);
    ASSERT_EQ(kept.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(kept[size_t(i)], numbered(i));
    EXPECT_TRUE(pad.inject(numbered(101)));  // both have room again
}

TEST_F(VirtualPadDescriptors, ADescriptorSeesOnlyReportsSentAfterItWasOpened) {
    Pad pad = bed.add_pad();
    EXPECT_FALSE(pad.inject(numbered(1)));  // nobody has the node open: the report reaches no one
    Node early(pad.devnode());
    ASSERT_GE(early.fd, 0);
    ASSERT_TRUE(pad.inject(numbered(2)));
    Node late(pad.devnode());
    ASSERT_GE(late.fd, 0);
    ASSERT_TRUE(pad.inject(numbered(3)));
    EXPECT_EQ(drain(early.fd), (std::vector<Bytes>{numbered(2), numbered(3)}));
    EXPECT_EQ(drain(late.fd), std::vector<Bytes>{numbered(3)});
    // Closing one descriptor leaves the other's queue as it was.
    { Node gone(pad.devnode()); }
    ::close(late.fd);
    late.fd = -1;
    ASSERT_TRUE(pad.inject(numbered(4)));
    EXPECT_EQ(drain(early.fd), std::vector<Bytes>{numbered(4)});
}

// Two readers of one node, each in its own thread, while the pad sends: each
// gets all of them, in order. The pad sends in bursts that fit the queue and
// waits for both readers between bursts, so nothing is dropped by design.
TEST_F(VirtualPadDescriptors, TwoReadersEachReceiveEveryReportInOrder) {
    constexpr int kReports = 1000, kBurst = 50;
    Pad pad = bed.add_pad();
    Node nodes[2] = {Node(pad.devnode()), Node(pad.devnode())};
    ASSERT_GE(nodes[0].fd, 0);
    ASSERT_GE(nodes[1].fd, 0);
    std::atomic<int> received[2] = {{0}, {0}};
    std::vector<Bytes> seen[2];
    std::thread readers[2];
    for (int r = 0; r < 2; ++r)
        readers[r] = std::thread([&, r] {
            while (received[r] < kReports) {
                Bytes report = read_report(nodes[r].fd, 5000);
                if (report.empty()) return;  // a hang guard: the count below then fails
                seen[r].push_back(report);
                ++received[r];
            }
        });
    int sent = 0;
    while (sent < kReports) {
        for (int i = 0; i < kBurst; ++i, ++sent) ASSERT_TRUE(pad.inject(numbered(sent))) << sent;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((received[0] < sent || received[1] < sent) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (std::thread& reader : readers) reader.join();
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(seen[r].size(), size_t(kReports));
        for (int i = 0; i < kReports; ++i) ASSERT_EQ(seen[r][size_t(i)], numbered(i)) << i;
    }
}

TEST_F(VirtualPadDescriptors, UnplugWakesEveryReader) {
    Pad pad = bed.add_pad();
    Node nodes[2] = {Node(pad.devnode()), Node(pad.devnode())};
    int errors[2] = {0, 0};
    short events[2] = {0, 0};
    std::thread readers[2];
    for (int r = 0; r < 2; ++r)
        readers[r] = std::thread([&, r] {
            pollfd ready = {nodes[r].fd, POLLIN, 0};
            if (poll(&ready, 1, 5000) == 1) events[r] = ready.revents;
            Bytes buffer(64);
            if (::read(nodes[r].fd, buffer.data(), buffer.size()) < 0) errors[r] = errno;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pad.unplug();
    for (std::thread& reader : readers) reader.join();
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(events[r] & POLLHUP) << r;  // as hidraw signals a device that is gone
        EXPECT_EQ(errors[r], EIO) << r;
    }
}

// Text ioctls answer the text with its terminator, cut to the caller's
// length, and return the count copied.
TEST_F(VirtualPadDescriptors, InformationIoctlsAnswerAsHidraw) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    hidraw_devinfo info{};
    ASSERT_EQ(ioctl(node.fd, HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, 0x03u);
    EXPECT_EQ(uint16_t(info.vendor), 0x3a1f);
    EXPECT_EQ(uint16_t(info.product), 0x0001);
    // The path names the USB port, which differs from pad to pad.
    const std::string port = ancestor_value(pad.syspath(), "usb", "usb_device", "devpath");
    ASSERT_FALSE(port.empty());
    const std::string phys = "usb-0000:00:14.0-" + port + "/input0";
    struct Case {
        unsigned long request;
        int result;
        std::string text;
    } const cases[] = {
        {HIDIOCGRAWNAME(256), 23, "Tovarine Ostrevane Pad"},
        {HIDIOCGRAWNAME(8), 8, "Tovarine"},
        {HIDIOCGRAWPHYS(256), int(phys.size() + 1), phys},
        {HIDIOCGRAWUNIQ(256), 11, "VP00000001"},
        {HIDIOCGRAWUNIQ(4), 4, "VP00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(ioctl(node.fd, c.request, buffer), c.result);
        EXPECT_EQ(std::string(buffer, c.text.size()), c.text);
        if (size_t(c.result) > c.text.size()) {
            EXPECT_EQ(buffer[c.text.size()], '\0');
        }
    }
}

}  // namespace
