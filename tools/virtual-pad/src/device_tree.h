// The sysfs devices of one testbed device, with the attributes and uevent
// properties that the kernel's USB core, usbhid, hid-core and hidraw give a
// USB HID device (an I2C HID device: the i2c client, hid and hidraw), so
// that libudev clients other than ours (hidapi's hidraw backend, udevadm)
// see what a real pad shows them.
#ifndef VIRTUAL_PAD_DEVICE_TREE_H
#define VIRTUAL_PAD_DEVICE_TREE_H

#include <string>
#include <utility>
#include <vector>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

struct TreeNode {
    std::string subsystem;
    std::string name;  // below the parent; the first node's below /sys/devices
    KeyValues attributes, properties;
    KeyValues links;  // symlink attributes: name, target
};

// What tells one device of the testbed from another.
struct TreePlace {
    int node_number = 0;  // N of /dev/hidrawN
    int port = 1;         // USB port on bus 1, or I2C adapter number
    int devnum = 2;       // USB device number, new at every plug
    std::string serial;   // the USB serial string; empty: none
};

// The strings hid-core keeps for the device: its uevent's HID_NAME, HID_PHYS
// and HID_UNIQ, also answered by HIDIOCGRAWNAME, HIDIOCGRAWPHYS and
// HIDIOCGRAWUNIQ.
struct HidStrings {
    std::string name, phys, uniq;
};

HidStrings hid_strings(const PadOptions& options, const TreePlace& place);
// Top-down: usb_device, usb_interface, hid, hidraw (I2C: i2c, hid, hidraw).
// The hid node's report_descriptor is binary and set apart.
std::vector<TreeNode> device_tree(const PadOptions& options, const TreePlace& place);

}  // namespace virtual_pad

#endif
