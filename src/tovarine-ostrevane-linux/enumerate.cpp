// Discovery: hidraw nodes whose USB parent carries the maker's vendor ID.
#include <libudev.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

namespace {

char* copy_or_empty(const char* text) { return strdup(text ? text : ""); }

uint32_t hex_attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    return tovarine_hex_to_decimal(value ? value : "");
}

}  // namespace

extern "C" {

uint32_t tovarine_hex_to_decimal(const char* text) {
    TOVARINE_ENTER();
    size_t length = strlen(text);
    uint32_t value = 0;
    for (size_t k = 0; k < length; ++k) {
        char c = text[length - 1 - k];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            TOVARINE_RETURN(0xFFFFFFFFu);
        // Digits past the eighth from the end fall outside 32 bits.
        if (k < 8) value |= digit << (4 * k);
    }
    TOVARINE_RETURN(value);
}

int tovarine_real_list_devices(tovarine_device_driver* driver, tovarine_device** list) {
    TOVARINE_ENTER();
    udev* context = udev_new();
    if (!context) {
        int error = errno;
        TOVARINE_FAIL_SYSTEM("udev_new", error, "Problem getting a handle to udev (%i): %s\n", error, strerror(error));
        TOVARINE_RETURN(0);
    }
    udev_enumerate* enumerator = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(enumerator, "hidraw");
    udev_enumerate_scan_devices(enumerator);

    tovarine_device* head = nullptr;
    tovarine_device** tail = &head;
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerator)) {
        udev_device* hidraw = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!hidraw) continue;
        const char* node = udev_device_get_devnode(hidraw);
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
        if (!usb) {
            // I2C and Bluetooth HID devices have no USB parent; they are not
            // pads, and must not hide the pads listed after them.
            TOVARINE_LOG(TOVARINE_LEVEL_FINE, "Skipping HID node without a USB parent: %s",
                         node ? node : udev_list_entry_get_name(entry));
            udev_device_unref(hidraw);
            continue;
        }
        uint32_t vendor = hex_attribute(usb, "idVendor");
        if (vendor == TOVARINE_USB_VENDOR_ID && node) {
            tovarine_device* device = tovarine_linux_new_device();
            if (device) {
                device->vendor_id = static_cast<uint16_t>(vendor);
                device->product_id = static_cast<uint16_t>(hex_attribute(usb, "idProduct"));
                device->path = strdup(node);
                device->manufacturer = copy_or_empty(udev_device_get_sysattr_value(usb, "manufacturer"));
                device->product = copy_or_empty(udev_device_get_sysattr_value(usb, "product"));
                device->driver = driver;
                *tail = device;
                tail = &device->next;
            }
        }
        udev_device_unref(hidraw);
    }
    udev_enumerate_unref(enumerator);
    udev_unref(context);
    *list = head;
    TOVARINE_RETURN(1);
}

}  // extern "C"
