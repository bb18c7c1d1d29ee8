// The Linux driver through the real libudev and hidraw calls, against the
// virtual pad.
#include <cerrno>
#include <cstring>

#include "support/library.h"

namespace {

using virtual_pad::Bytes;
using virtual_pad::Direction;

// 0xFFFFFFFF is the error result, for upper case, a 0x prefix or a trailing space alike. The valid
// text "ffffffff" gives the same number, so a caller can't tell the two apart. Empty text yields
// 0, and leading zeros may take the text past eight digits.
TEST(HexToDecimal, ParsesLowerCaseHexOnly) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {{"18", 0x18},        {"", 0},
                 {"3a1f", 0x3a1f},    {"ffffffff", 0xffffffff},
                 {"1A", 0xFFFFFFFF},  {"0x12", 0xFFFFFFFF},
                 {"12 ", 0xFFFFFFFF}, {"0000000001", 1}};
    for (const Case& c : cases) EXPECT_EQ(tovarine_hex_to_decimal(c.text), c.value) << '"' << c.text << '"';
}

// Runs the descriptor parser over a cleared table and returns the marked IDs in ascending order,
// whatever their order in the descriptor.
std::vector<int> declared(const Bytes& descriptor) {
    uint8_t table[256] = {};
    parse_hid_descriptor(descriptor.data(), uint32_t(descriptor.size()), table);
    std::vector<int> ids;
    for (int i = 0; i < 256; ++i)
        if (table[i]) ids.push_back(i);
    return ids;
}

// The low two bits of an item's prefix give its data size, with 3 meaning four bytes. So 0x27
// takes 85 05 85 06 as data, and only the following 85 02 declares an ID. 0x89 has the same tag as
// 0x85 but is a local item, and a final 0x85 with no data byte must be ignored.
TEST(ParseHidDescriptor, MarksExactlyTheDeclaredReportIds) {
    struct Case {
        const char* name;
        Bytes descriptor;
        std::vector<int> ids;
    } cases[] = {
        {"two ids", {0x05, 0x0D, 0x85, 0x01, 0x09, 0x01, 0x85, 0x0D, 0xC0}, {1, 13}},
        // A 4-byte Logical Maximum whose data looks like Report ID items.
        {"4-byte item skipped whole", {0x27, 0x85, 0x05, 0x85, 0x06, 0x85, 0x02}, {2}},
        {"2-byte item skipped whole", {0x26, 0x85, 0x07, 0x85, 0x03}, {3}},
        {"local tag 8 is not a report id", {0x89, 0x04}, {}},
        {"report id cut off at the end", {0x85, 0x01, 0x85}, {1}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(declared(c.descriptor), c.ids) << c.name;
}

class Driver : public test_support::LibraryTest {
protected:
    // Lists the pads and returns the record whose path is the pad's node.
    tovarine_device* find(const DeviceList& list, const virtual_pad::Pad& pad) {
        // The record belongs to the list, so the returned pointer is good only until that list is
        // freed.
        for (auto* d : list.all())
            if (pad.devnode() == d->path) return d;
        // Null means the pad wasn't listed; callers assert on it before using the record.
        return nullptr;
    }
};

TEST_F(Driver, ListsOnlyTheMakersPadsInOrder) {
    for (int pads = 0; pads <= 2; ++pads) {
        // Drops the devices of the previous round, so each round lists exactly its own number of
        // pads beside the two devices that must be skipped.
        bed().reset();
        bed().add_foreign_device();
        bed().add_i2c_device();  // no USB parent: skipped, not fatal
        std::vector<virtual_pad::Pad> added;
        for (int i = 0; i < pads; ++i) {
            virtual_pad::PadOptions options;
            // A product ID and name made from the index let the checks below prove the order of
            // the list, not just its length.
            options.product_id = uint16_t(0x0100 + i);
            options.product = "Pad " + std::to_string(i);
            added.push_back(bed().add_pad(options));
        }
        DeviceList list;
        // Finding no pads is still a success: the call returns 1 and the list is empty.
        ASSERT_EQ(tovarine_list_devices(&list.head), 1) << tovarine_get_last_error();
        auto devices = list.all();
        // Fatal, because the loop below indexes devices up to pads.
        ASSERT_EQ(devices.size(), size_t(pads));
        for (int i = 0; i < pads; ++i) {
            EXPECT_EQ(devices[i]->path, added[i].devnode());
            EXPECT_EQ(devices[i]->vendor_id, TOVARINE_USB_VENDOR_ID);
            EXPECT_EQ(devices[i]->product_id, 0x0100 + i);
            EXPECT_STREQ(devices[i]->manufacturer, "Tovarine");
            EXPECT_EQ(devices[i]->product, "Pad " + std::to_string(i));
            EXPECT_EQ(devices[i]->driver, &tovarine_real_driver);
            // Listing only describes a pad; it must not leave a handle open.
            EXPECT_EQ(devices[i]->is_open, 0);
            EXPECT_EQ(devices[i]->fd, -1);
        }
    }
}

TEST_F(Driver, OpenMarksTheDescriptorsReportIds) {
    virtual_pad::PadOptions options;
    // Usage page, Report ID 1, a 4-byte item, Report ID 13, end collection.
    options.report_descriptor = {0x06, 0x00, 0xFF, 0x85, 0x01, 0x27, 0xFF, 0xFF, 0x00, 0x00, 0x85, 0x0D, 0xC0};
    auto pad = bed().add_pad(options);
    DeviceList list;
    tovarine_list_devices(&list.head);
    tovarine_device* device = find(list, pad);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(tovarine_real_open_device(device), 1) << tovarine_get_last_error();
    // Covers all 256 entries. A mark must be exactly 1, and the FF and 00 data bytes of the
    // four-byte item must mark nothing.
    for (int id = 0; id < 256; ++id) EXPECT_EQ(device->report_ids[id], id == 1 || id == 13) << "report id " << id;
    EXPECT_GE(device->fd, 0);
    EXPECT_EQ(tovarine_real_close_device(device), 1);
    EXPECT_EQ(device->fd, -1);
}

// Gives each test a pad that is already open and declares reports 0x01, 0x0D and 0x64, the IDs the
// library will agree to transfer.
class Transfers : public Driver {
protected:
    void SetUp() override {
        // The base set-up comes first, since the test bed is used right after it; TearDown runs in
        // the reverse order.
        Driver::SetUp();
        virtual_pad::PadOptions options;
        options.report_descriptor = {0x85, 0x01, 0x85, 0x0D, 0x85, 0x64};
        pad = bed().add_pad(options);
        tovarine_list_devices(&list.head);
        device = find(list, pad);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(tovarine_real_open_device(device), 1) << tovarine_get_last_error();
        // Empties the log so that tests can count and index only their own transfers.
        pad.clear_log();
    }
    void TearDown() override {
        // A failed assertion in SetUp skips the test body but not this, so device may be null. A
        // test that closed the device itself has left fd at -1, which avoids a second close.
        if (device && device->fd >= 0) tovarine_real_close_device(device);
        tovarine_free_device_list(list.head);
        // Leaves no pointer to freed records in the list member, which is destroyed after this.
        list.head = nullptr;
        Driver::TearDown();
    }
    virtual_pad::Pad pad;
    DeviceList list;
    tovarine_device* device = nullptr;
};

TEST_F(Transfers, FeatureSetAndGetCarryTheExactBytes) {
    Bytes image(73, 0);
    image[0] = 0x0D;
    image[1] = 0x10;
    image[7] = 0x34;
    image[8] = 0x12;
    pad.set_feature_image(0x0D, image);
    // The first byte names the report to fetch, and the answer overwrites the whole buffer, ID
    // included.
    uint8_t buffer[73] = {0x0D};
    ASSERT_EQ(tovarine_hid_get_feature_report(device, buffer, sizeof buffer), 1) << tovarine_get_last_error();
    EXPECT_EQ(Bytes(buffer, buffer + 73), image);

    uint8_t sent[9] = {0x64, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(tovarine_hid_set_feature_report(device, sent, sizeof sent), 1) << tovarine_get_last_error();
    auto log = pad.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, Direction::Get);
    EXPECT_EQ(log[0].report_id, 0x0D);
    EXPECT_EQ(log[0].bytes.size(), 73u);
    EXPECT_EQ(log[1].direction, Direction::Set);
    EXPECT_EQ(log[1].bytes, Bytes(sent, sent + 9));
}

// A pad that answers fewer bytes than the report has: the kernel's byte
// count is what tells, and the rest of the buffer is not the pad's answer.
TEST_F(Transfers, AShortAnswerIsAFailureNamingBothLengths) {
    // The answered count includes the ID byte, so 1 of 73 is a bare ID and 72 of 73 lacks just the
    // last byte.
    struct Case {
        uint8_t id;
        size_t asked;
        size_t answered;
    } cases[] = {{0x0D, 73, 1}, {0x0D, 73, 2}, {0x0D, 73, 72}, {0x64, 10, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "report " << int(c.id) << ", " << c.answered << " of " << c.asked);
        // The non-zero filler makes a short answer look like real data, so only the byte count can
        // reveal it.
        Bytes image(c.answered, 0xA5);
        image[0] = c.id;
        pad.set_feature_image(c.id, image);
        std::vector<uint8_t> buffer(c.asked, 0);
        buffer[0] = c.id;
        EXPECT_EQ(tovarine_hid_get_feature_report(device, buffer.data(), uint32_t(buffer.size())), 0);
        EXPECT_EQ(std::string(tovarine_get_last_error()), "Problem getting HID report " + std::to_string(c.id) +
                                                              ": expected " + std::to_string(c.asked) +
                                                              " bytes, received " + std::to_string(c.answered) + ".\n");
    }
    // The full length still passes, and a record read over a short answer is a failed read.
    pad.set_feature_image(0x64, Bytes(10, 0x64));
    uint8_t whole[10] = {0x64};
    EXPECT_EQ(tovarine_hid_get_feature_report(device, whole, sizeof whole), 1) << tovarine_get_last_error();
    // Two bytes arrive where the record needs ten. The caller must get a zeroed record, with
    // report_id 0 as the sign of failure, and not one built from the part that came.
    pad.set_feature_image(0x64, {0x64, 0xF0});
    const tovarine_hid_feature_display_info info = tovarine_get_display_info(device);
    EXPECT_EQ(info.report_id, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Problem getting HID report 100: expected 10 bytes, received 2.\n");
}

// 0x0B isn't among the IDs that SetUp declares. The table filled on opening must stop both
// directions before the pad is reached, which the empty log proves.
TEST_F(Transfers, UndeclaredReportFailsWithoutAnyTransfer) {
    uint8_t buffer[8] = {0x0B};
    EXPECT_EQ(tovarine_hid_get_feature_report(device, buffer, sizeof buffer), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Report id 11 isn't supported by this device.\n");
    EXPECT_EQ(tovarine_hid_set_feature_report(device, buffer, sizeof buffer), 0);
    EXPECT_STREQ(tovarine_get_last_error(), "Report id 11 isn't supported by this device.\n");
    EXPECT_TRUE(pad.log().empty());
}

// An output report counts as a success although nothing goes to the pad, so a return of 1 is no
// proof of delivery here.
TEST_F(Transfers, OutputReportsSendNothing) {
    uint8_t buffer[4] = {0x01, 2, 3, 4};
    EXPECT_EQ(tovarine_hid_set_output_report(device, buffer, sizeof buffer), 1);
    EXPECT_TRUE(pad.log().empty());
}

// The error is EBADF and not the unsupported-report message, which shows that the ID marks outlive
// the close and that the call itself fails on the closed handle.
TEST_F(Transfers, AfterCloseTransfersFailWithBadDescriptor) {
    ASSERT_EQ(tovarine_real_close_device(device), 1);
    uint8_t buffer[73] = {0x0D};
    EXPECT_EQ(tovarine_hid_get_feature_report(device, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(tovarine_get_last_error()),
              "Problem getting HID report 13 (" + std::to_string(EBADF) + "): " + strerror(EBADF) + "\n");
    EXPECT_EQ(tovarine_hid_set_feature_report(device, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(tovarine_get_last_error()),
              "Problem sending HID report 13 (" + std::to_string(EBADF) + "): " + strerror(EBADF) + "\n");
}

// Unlike after a close, the device still holds its handle, so the kernel reports ENODEV.
TEST_F(Transfers, UnplugMakesTransfersFail) {
    pad.unplug();
    uint8_t buffer[73] = {0x0D};
    EXPECT_EQ(tovarine_hid_get_feature_report(device, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(tovarine_get_last_error()),
              "Problem getting HID report 13 (" + std::to_string(ENODEV) + "): " + strerror(ENODEV) + "\n");
}

TEST_F(Transfers, AFailedTransferLogsTheErrorReport) {
    tovarine_destroy();
    // Created between destroy and init so that the capture is in place when the library starts up
    // again.
    test_support::LogCapture capture("WARNING");
    tovarine_init();
    uint8_t buffer[8] = {0x0B};
    EXPECT_EQ(tovarine_hid_get_feature_report(device, buffer, sizeof buffer), 0);
    // The logged text is matched without the newline that ends the stored error, and it must
    // appear exactly once.
    EXPECT_EQ(capture.count("Error reported: Report id 11 isn't supported by this device."), 1);
    tovarine_destroy();
    // Leaves the library initialised, as the test found it, for the tear-down that follows.
    tovarine_init();
}

TEST_F(Driver, OpeningAMissingNodeFails) {
    // A hand-made record, never listed, so no pad is needed. Its path is a string literal and must
    // not be freed through the library.
    tovarine_device device{};
    device.path = const_cast<char*>("/dev/hidraw-missing");
    device.fd = -1;
    EXPECT_EQ(tovarine_real_open_device(&device), 0);
    EXPECT_EQ(std::string(tovarine_get_last_error()),
              "Problem opening device (" + std::to_string(ENOENT) + "): " + strerror(ENOENT) + "\n");
}

}  // namespace
