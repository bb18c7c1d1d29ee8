// Plain hidraw and libudev calls, the way a driver makes them.
#ifndef TESTS_VIRTUAL_PAD_HIDRAW_HELPERS_H
#define TESTS_VIRTUAL_PAD_HIDRAW_HELPERS_H

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "virtual_pad/virtual_pad.h"

namespace vp_test {

using virtual_pad::Bytes;

// An open hidraw node, closed on scope exit.
struct Node {
    int fd = -1;
    explicit Node(const std::string& path) : fd(::open(path.c_str(), O_RDWR)) {}
    ~Node() {
        if (fd >= 0) ::close(fd);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

// Result of one feature transfer: bytes (for a get) or the errno.
struct Transfer {
    long result = 0;
    int error = 0;
    Bytes bytes;
};

inline Transfer get_feature(int fd, uint8_t id, size_t length) {
    Transfer t;
    t.bytes.assign(length, 0);
    t.bytes[0] = id;
    t.result = ioctl(fd, HIDIOCGFEATURE(length), t.bytes.data());
    t.error = t.result < 0 ? errno : 0;
    return t;
}

inline Transfer set_feature(int fd, const Bytes& report) {
    Transfer t;
    t.bytes = report;
    t.result = ioctl(fd, HIDIOCSFEATURE(report.size()), t.bytes.data());
    t.error = t.result < 0 ? errno : 0;
    return t;
}

// Waits up to `ms` for one input report; empty on time-out, `error` set on failure.
inline Bytes read_report(int fd, int ms, int* error = nullptr) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    if (error) *error = 0;
    if (select(fd + 1, &set, nullptr, nullptr, &timeout) <= 0) return {};
    Bytes buffer(512);
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
        if (error) *error = errno;
        return {};
    }
    buffer.resize(size_t(got));
    return buffer;
}

struct Listed {
    std::string devnode;
    bool has_usb_parent = false;
    std::string vendor, product_id, manufacturer, product;
};

// A sysfs attribute (or, with `property`, a uevent property) of the nearest
// device of `subsystem` above the hidraw node `syspath`, or of the node
// itself for "hidraw"; empty when there is none.
inline std::string ancestor_value(const std::string& syspath, const char* subsystem, const char* devtype,
                                  const char* name, bool property = false) {
    std::string value;
    udev* context = udev_new();
    udev_device* node = udev_device_new_from_syspath(context, syspath.c_str());
    udev_device* device = !node ? nullptr
                          : std::string(subsystem) == "hidraw"
                              ? node
                              : udev_device_get_parent_with_subsystem_devtype(node, subsystem, devtype);
    const char* text = !device    ? nullptr
                       : property ? udev_device_get_property_value(device, name)
                                  : udev_device_get_sysattr_value(device, name);
    if (text) value = text;
    if (node) udev_device_unref(node);
    udev_unref(context);
    return value;
}

// Every hidraw node with its USB parent's attributes, in libudev's order.
inline std::vector<Listed> enumerate_hidraw() {
    std::vector<Listed> out;
    udev* context = udev_new();
    udev_enumerate* enumerate = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        Listed listed;
        if (const char* node = udev_device_get_devnode(device)) listed.devnode = node;
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        if (usb) {
            auto attribute = [usb](const char* name) {
                const char* value = udev_device_get_sysattr_value(usb, name);
                return std::string(value ? value : "");
            };
            listed.has_usb_parent = true;
            listed.vendor = attribute("idVendor");
            listed.product_id = attribute("idProduct");
            listed.manufacturer = attribute("manufacturer");
            listed.product = attribute("product");
        }
        out.push_back(listed);
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    return out;
}

}  // namespace vp_test

#endif
