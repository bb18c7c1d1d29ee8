// The testbed's devices as libudev clients see them: a `udevadm info
// --attribute-walk`-style listing of each pad's hidraw node and its parents
// carries the attributes and uevent keys that the kernel's USB, HID and
// hidraw drivers create.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>

#include "hidraw_helpers.h"

namespace {

using namespace vp_test;
using ::testing::HasSubstr;
using ::testing::Not;
using virtual_pad::Pad;
using virtual_pad::Testbed;

// "P: devpath", then "E: KEY=value" for each property and "A: name=value"
// for each readable attribute, for the device and each parent up the tree.
std::string udev_listing(const std::string& syspath) {
    std::string out;
    udev* context = udev_new();
    udev_device* node = udev_device_new_from_syspath(context, syspath.c_str());
    for (udev_device* device = node; device; device = udev_device_get_parent(device)) {
        out += std::string("P: ") + udev_device_get_devpath(device) + "\n";
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
            out += std::string("E: ") + udev_list_entry_get_name(entry) + "=" + udev_list_entry_get_value(entry) + "\n";
        }
        udev_list_entry_foreach(entry, udev_device_get_sysattr_list_entry(device)) {
            const char* name = udev_list_entry_get_name(entry);
            const char* value = udev_device_get_sysattr_value(device, name);
            if (value && std::string(name) != "uevent" && std::string(name) != "report_descriptor")
                out += std::string("A: ") + name + "=" + value + "\n";
        }
        out += "\n";
    }
    if (node) udev_device_unref(node);
    udev_unref(context);
    return out;
}

class VirtualPadSysfs : public ::testing::Test {
protected:
    void SetUp() override { bed.reset(); }
    void TearDown() override { bed.reset(); }
    Testbed& bed = Testbed::instance();
};

std::string numbered(const char* pattern, const std::string& value) {
    char text[128];
    snprintf(text, sizeof text, pattern, std::stoi(value));
    return text;
}

TEST_F(VirtualPadSysfs, APadShowsTheKernelsUsbHidAndHidrawKeys) {
    Pad pad = bed.add_pad();
    const std::string listing = udev_listing(pad.syspath());
    SCOPED_TRACE(listing);
    const std::string node = pad.devnode().substr(std::string("/dev/hidraw").size());
    const std::string port = ancestor_value(pad.syspath(), "usb", "usb_device", "devpath");
    const std::string devnum = ancestor_value(pad.syspath(), "usb", "usb_device", "devnum");
    ASSERT_FALSE(port.empty());
    ASSERT_FALSE(devnum.empty());
    const std::vector<std::string> lines = {
        // hidraw
        "E: SUBSYSTEM=hidraw", "E: DEVNAME=" + pad.devnode(), "E: MAJOR=241", "E: MINOR=" + node, "A: dev=241:" + node,
        // hid: hid-core's uevent
        "E: SUBSYSTEM=hid", "E: DRIVER=hid-generic", "E: HID_ID=0003:00003A1F:00000001",
        "E: HID_NAME=Tovarine Ostrevane Pad", "E: HID_PHYS=usb-0000:00:14.0-" + port + "/input0",
        "E: HID_UNIQ=VP00000001", "E: MODALIAS=hid:b0003g0001v00003A1Fp00000001",
        // usb_interface
        "E: DEVTYPE=usb_interface", "E: DRIVER=usbhid", "E: INTERFACE=3/0/0",
        "E: MODALIAS=usb:v3A1Fp0001d0100dc00dsc00dp00ic03isc00ip00in00", "A: bInterfaceNumber=00",
        "A: bInterfaceClass=03",
        // usb_device
        "E: DEVTYPE=usb_device", "E: PRODUCT=3a1f/1/100", "E: TYPE=0/0/0", "E: BUSNUM=001",
        "E: DEVNUM=" + numbered("%03d", devnum), "E: MAJOR=189", "A: idVendor=3a1f", "A: idProduct=0001",
        "A: bcdDevice=0100", "A: manufacturer=Tovarine", "A: product=Ostrevane Pad", "A: serial=VP00000001",
        "A: busnum=1", "A: speed=12"};
    for (const std::string& line : lines) EXPECT_THAT(listing, HasSubstr(line + "\n"));
    EXPECT_GE(std::stoi(devnum), 2);  // 1 is the root hub's
}

TEST_F(VirtualPadSysfs, ReplugIsANewUsbDeviceNumber) {
    Pad pad = bed.add_pad();
    const std::string before = ancestor_value(pad.syspath(), "usb", "usb_device", "devnum");
    pad.unplug();
    pad.replug();
    const std::string after = ancestor_value(pad.syspath(), "usb", "usb_device", "devnum");
    EXPECT_NE(before, after);
    EXPECT_EQ(ancestor_value(pad.syspath(), "usb", "usb_device", "DEVNUM", true), numbered("%03d", after));
}

// The serial number is the pad's own: the model's, when the pad is plugged.
TEST_F(VirtualPadSysfs, SerialNumbersFollowTheModel) {
    Pad first = bed.add_pad(), second = bed.add_pad();
    EXPECT_EQ(ancestor_value(second.syspath(), "hid", nullptr, "HID_UNIQ", true), "VP00000002");
    first.unplug();
    ASSERT_TRUE(first.set_field("serial_number.serial_number", "SN-7"));
    first.replug();
    EXPECT_EQ(ancestor_value(first.syspath(), "hid", nullptr, "HID_UNIQ", true), "SN-7");
    EXPECT_EQ(ancestor_value(first.syspath(), "usb", "usb_device", "serial"), "SN-7");
}

// Devices without a serial string have none; HID_UNIQ is there, empty, as
// hid-core always writes it.
TEST_F(VirtualPadSysfs, ForeignAndI2cDevices) {
    Pad foreign = bed.add_foreign_device();
    const std::string listing = udev_listing(foreign.syspath());
    SCOPED_TRACE(listing);
    EXPECT_THAT(listing, HasSubstr("E: HID_UNIQ=\n"));
    EXPECT_THAT(listing, HasSubstr("E: HID_NAME=Foreign Foreign HID\n"));
    EXPECT_THAT(listing, Not(HasSubstr("A: serial=")));

    Pad i2c = bed.add_i2c_device();
    const std::string i2c_listing = udev_listing(i2c.syspath());
    SCOPED_TRACE(i2c_listing);
    EXPECT_THAT(i2c_listing, HasSubstr("E: HID_ID=0018:00003A1F:00000001\n"));
    EXPECT_THAT(i2c_listing, HasSubstr("E: HID_NAME=hid-over-i2c 3A1F:0001\n"));
    EXPECT_THAT(i2c_listing, HasSubstr("E: MODALIAS=hid:b0018g0001v00003A1Fp00000001\n"));
    EXPECT_THAT(i2c_listing, Not(HasSubstr("DEVTYPE=usb_device")));
}

// What hidapi does to name an open descriptor's device: fstat() it and look
// the character device up in /sys/dev/char.
TEST_F(VirtualPadSysfs, AnOpenDescriptorNamesItsDevice) {
    Pad pad = bed.add_pad();
    Node node(pad.devnode());
    ASSERT_GE(node.fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(node.fd, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 241u);
    udev* context = udev_new();
    udev_device* device = udev_device_new_from_devnum(context, 'c', st.st_rdev);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(udev_device_get_syspath(device), pad.syspath());
    udev_device_unref(device);
    udev_unref(context);
}

}  // namespace
