// hidapi, an application's HID library, against the virtual pad: it lists
// the pad with its strings, reads a feature report, and reads input reports
// while the device library reads the same pad, each getting every report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hidapi_client.h"
#include "tovarine/ostrevane.h"
#include "virtual_pad/virtual_pad.h"

namespace {

using virtual_pad::Bytes;
using virtual_pad::Pad;
using virtual_pad::Testbed;

// Runs hidapi, through the C wrapper, against devices that the test bed creates, and checks the
// results against the pad's own fields and log. The fixture resets the bed before and after each
// test, so no device or setting carries over. In the last test two readers share one pad: a thread
// fills a local vector through hidapi, while the library's callback fills library_reports. The
// test thread injects numbered reports, waits on both counters and compares the contents once
// reading has ended.
class Hidapi : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

// The wrapper returns how many devices were listed, which may exceed the 16 slots. The count is
// therefore clamped to 0..16 before the resize: 20 listed devices leave 16 entries, not 4 blank
// ones more.
std::vector<hidapi_client_device> enumerate(unsigned short vendor_id) {
    std::vector<hidapi_client_device> devices(16);
    const int count = hidapi_client_enumerate(vendor_id, devices.data(), int(devices.size()));
    devices.resize(size_t(std::max(0, std::min(count, int(devices.size())))));
    return devices;
}

// Finds the entry by device node, since the order of the list is not fixed. The result points into
// `devices`, so that vector must outlive it; a missing pad records a failure and gives null.
const hidapi_client_device* listed(const std::vector<hidapi_client_device>& devices, const Pad& pad) {
    for (const hidapi_client_device& device : devices)
        if (device.path == pad.devnode()) return &device;
    ADD_FAILURE() << pad.devnode() << " not listed";
    return nullptr;
}

TEST_F(Hidapi, EnumerateListsThePadsWithTheirStrings) {
    Pad first = bed.add_pad(), second = bed.add_pad();
    Pad foreign = bed.add_foreign_device();
    Pad i2c = bed.add_i2c_device();
    const std::vector<hidapi_client_device> pads = enumerate(virtual_pad::kDefaultVendorId);
    // The two USB pads and the I2C one share the vendor ID; the foreign device must be filtered
    // out.
    ASSERT_EQ(pads.size(), 3u);
    for (const Pad& pad : {first, second}) {
        SCOPED_TRACE(pad.devnode());
        const hidapi_client_device* device = listed(pads, pad);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->vendor_id, 0x3a1f);
        EXPECT_EQ(device->product_id, 0x0001);
        EXPECT_EQ(device->release_number, 0x0100);
        EXPECT_EQ(device->interface_number, 0);
        EXPECT_STREQ(device->manufacturer, "Tovarine");
        EXPECT_STREQ(device->product, "Ostrevane Pad");
        EXPECT_EQ(std::string(device->serial), pad.get_field("serial_number.serial_number"));
    }
    // The loop has already shown that this pad is listed, so the pointer is not null.
    EXPECT_STREQ(listed(pads, first)->serial, "VP00000001");
    // An I2C device has no USB strings: hidapi names it by its HID name.
    const hidapi_client_device* on_i2c = listed(pads, i2c);
    ASSERT_NE(on_i2c, nullptr);
    EXPECT_STREQ(on_i2c->product, "hid-over-i2c 3A1F:0001");
    EXPECT_STREQ(on_i2c->serial, "");
    // hidapi takes vendor ID 0 as a match for every vendor, so the foreign device joins the other
    // three.
    const std::vector<hidapi_client_device> all = enumerate(0);
    ASSERT_EQ(all.size(), 4u);
    const hidapi_client_device* other = listed(all, foreign);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->vendor_id, virtual_pad::kForeignVendorId);
    EXPECT_STREQ(other->product, virtual_pad::kForeignProduct);
    EXPECT_STREQ(other->serial, "");
}

TEST_F(Hidapi, GetsAFeatureReportAndTheSerialOfAnOpenDevice) {
    Pad pad = bed.add_pad();
    // Changed on the device first, so the 9 in the report shows that the data comes from the pad's
    // present state.
    ASSERT_TRUE(pad.set_field("display_info.region_count", "9"));
    // The first byte tells hidapi which report to fetch; the rest is overwritten by the answer.
    unsigned char report[10] = {0x64};
    // The result counts the report ID as well: 1 ID byte and 9 bytes of data.
    ASSERT_EQ(hidapi_client_get_feature(pad.devnode().c_str(), report, sizeof report), 10);
    // width 240, height 64, depth 1, text 40 x 8, 9 regions, captions of 20
    EXPECT_EQ(Bytes(report, report + 10), Bytes({0x64, 240, 0, 64, 0, 1, 40, 8, 9, 20}));
    const std::vector<virtual_pad::LoggedReport> log = pad.log();
    // Exactly one request reached the pad: neither opening nor closing the device fetched a report
    // of its own.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].direction, virtual_pad::Direction::Get);
    EXPECT_EQ(log[0].report_id, 0x64);
    char serial[64] = {};
    // Success is 0 here, not a byte count as for the feature report.
    EXPECT_EQ(hidapi_client_open_serial(pad.devnode().c_str(), serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "VP00000001");
}

// What the device library's reader hands its input callbacks.
struct LibraryReports {
    // Guards the two vectors. count is atomic instead, so the test can poll it without taking the
    // lock.
    std::mutex mutex;
    std::vector<Bytes> raw;
    std::vector<uint16_t> parsed_x;
    std::atomic<int> count{0};
};
// Global because the input callback has no parameter for user data.
LibraryReports library_reports;

// Copies the bytes, so nothing here depends on how long the buffer lives. A null report is noted
// as 0xffff, which no expected x from 0 to 499 equals. count goes up last, so a report that has
// been counted is already stored.
void collect(tovarine_device*, tovarine_input_report* report, uint8_t, uint8_t* raw, uint32_t length) {
    std::lock_guard<std::mutex> lock(library_reports.mutex);
    library_reports.raw.emplace_back(raw, raw + length);
    library_reports.parsed_x.push_back(report ? report->coordinate.x : 0xffff);
    ++library_reports.count;
}

// Puts i into x, low byte first, which makes each of the 500 reports distinct and shows its place
// in the order. For i = 300 the bytes are 01 01 2c 01 84 00: x is 0x012c, and 900 cut to one byte
// is 0x84.
Bytes coordinate(int i) { return {0x01, 0x01, uint8_t(i), uint8_t(i >> 8), uint8_t(i * 3), 0}; }

TEST_F(Hidapi, ReadsEveryReportWhileTheLibraryReadsTheSamePad) {
    // kReports must be a multiple of kBurst. The outer loop looks at the total only between
    // bursts, so 500 and 50 give exactly ten bursts, while 520 would send 550.
    constexpr int kReports = 500, kBurst = 50;
    Pad pad = bed.add_pad();
    tovarine_init();
    tovarine_device* list = nullptr;
    ASSERT_EQ(tovarine_list_devices(&list), 1);
    tovarine_device* device = list;
    ASSERT_EQ(std::string(device->path), pad.devnode());
    ASSERT_EQ(tovarine_open_device(device), 1) << tovarine_get_last_error();
    // Registered before reading starts, so that the first report already finds its callback.
    tovarine_register_input_callback(device, collect);
    tovarine_device_read_until_done(device);

    // Opened before the first injection, as a reader that joins later would miss reports.
    hidapi_client_reader* reader = hidapi_client_open(pad.devnode().c_str());
    ASSERT_NE(reader, nullptr);
    // Only the hidapi thread writes this vector, and the test reads it after the join, so it needs
    // no lock.
    std::vector<Bytes> hidapi_reports;
    std::atomic<int> hidapi_count{0};
    std::thread hidapi_thread([&] {
        unsigned char report[HIDAPI_CLIENT_REPORT];
        while (hidapi_count < kReports) {
            const int got = hidapi_client_read(reader, report, sizeof report, 5000);
            if (got <= 0) return;  // a hang guard: the counts below then fail
            hidapi_reports.emplace_back(report, report + got);
            ++hidapi_count;
        }
    });
    // Bursts that fit the queues, each taken by both readers before the next.
    int sent = 0;
    while (sent < kReports) {
        for (int i = 0; i < kBurst; ++i, ++sent) ASSERT_TRUE(pad.inject(coordinate(sent))) << sent;
        // Each burst gets its own 10 seconds. When they run out the loop moves on, and the size
        // checks below report the loss.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((hidapi_count < sent || library_reports.count < sent) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The thread uses the reader until it ends, so the join comes before the close.
    hidapi_thread.join();
    hidapi_client_close(reader);
    // The device is the head of the list, so its reading ends before the list is freed.
    tovarine_device_read_done(device);
    tovarine_free_device_list(list);
    tovarine_destroy();

    // Checked first, so that the loop below cannot index past the end of either vector.
    ASSERT_EQ(hidapi_reports.size(), size_t(kReports));
    ASSERT_EQ(library_reports.raw.size(), size_t(kReports));
    for (int i = 0; i < kReports; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(hidapi_reports[size_t(i)], coordinate(i));
        ASSERT_EQ(library_reports.raw[size_t(i)], coordinate(i));
        ASSERT_EQ(library_reports.parsed_x[size_t(i)], uint16_t(i));
    }
}

}  // namespace
