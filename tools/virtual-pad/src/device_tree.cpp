// The sysfs layout of a pad as the kernel makes it (device_tree.h):
//
//   usb_device  (USB core: idVendor "%04x", bcdDevice "%04x", busnum "%d",
//               speed, the descriptor strings; uevent BUSNUM=%03d, DEVNUM=%03d,
//               PRODUCT=%x/%x/%x, TYPE=%d/%d/%d, char device 189)
//   usb_interface  (uevent INTERFACE=%d/%d/%d and the usb: MODALIAS)
//   hid         (usbhid: name "manufacturer product", phys "usb-HOST-PORT/input0",
//               uniq the serial string; hid-core's uevent HID_ID=%04X:%08X:%08X,
//               HID_NAME, HID_PHYS, HID_UNIQ, MODALIAS=hid:b%04Xg%04Xv%08Xp%08X)
//   hidraw      (char device, DEVNAME=hidrawN)
#include "device_tree.h"

#include <cstdarg>
#include <cstdio>

namespace virtual_pad {

namespace {

// The bus number goes into the node names, busnum, BUSNUM, the usbfs minor and the /dev/bus/usb
// path, which must agree with each other.
constexpr int kBusNumber = 1;
constexpr int kUsbDeviceMajor = 189;
constexpr int kHidrawMajor = 241;  // dynamic in the kernel; this is a common one
// Bus types as the kernel's input layer numbers them, and hid-core's generic group. They fill the
// b and g parts of the hid modalias; the bus also opens HID_ID and the hid node's name.
constexpr unsigned kBusUsb = 0x03, kBusI2c = 0x18, kGroupGeneric = 0x0001;
constexpr unsigned kBcdDevice = 0x0100;
constexpr unsigned kInterfaceClassHid = 3;
// usb_make_path() names the host controller by its bus name, a PCI address.
constexpr const char* kHostController = "0000:00:14.0";

// The attribute makes the compiler check the arguments against the pattern, which it can't do for
// a plain variadic function.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    // Longer results are cut to 255 characters plus the terminator. The manufacturer, product and
    // serial strings, whose length the options and place decide, don't pass through here but are
    // copied or joined as std::string.
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

bool usb(const PadOptions& options) { return options.bus == Bus::Usb; }
// Adapter number and client address in the I2C core's naming: port 1 gives "1-002c". The result
// serves both as the phys string and as the end of the i2c node's name, so the two match.
std::string i2c_client(const TreePlace& place) { return format("%d-002c", place.port); }

std::vector<TreeNode> usb_parents(const PadOptions& options, const TreePlace& place) {
    const std::string product = format("%x/%x/%x", options.vendor_id, options.product_id, kBcdDevice);
    // The device class parts stay 00 because the class is declared by the interface, where 3
    // becomes ic03. They have to agree with bDeviceClass and bInterfaceClass below. The ids are
    // four upper-case digits here, while PRODUCT has them in lower case without leading zeros.
    const std::string modalias = format("usb:v%04Xp%04Xd%04Xdc00dsc00dp00ic%02Xisc00ip00in00", options.vendor_id,
                                        options.product_id, kBcdDevice, kInterfaceClassHid);
    // Each bus owns 128 minors and device numbers start at 1, so bus 1, device 2 gives 0 * 128 + 2
    // - 1 = 1. The dev attribute and MINOR both take this value.
    const int minor = (kBusNumber - 1) * 128 + place.devnum - 1;
    // The leading blanks in version and bNumInterfaces, and in the interface's bAlternateSetting,
    // belong to the values: the kernel pads these numbers to two places.
    TreeNode device{"usb",
                    format("usb%d/%d-%d", kBusNumber, kBusNumber, place.port),
                    {{"idVendor", format("%04x", options.vendor_id)},
                     {"idProduct", format("%04x", options.product_id)},
                     {"bcdDevice", format("%04x", kBcdDevice)},
                     {"manufacturer", options.manufacturer},
                     {"product", options.product},
                     {"busnum", format("%d", kBusNumber)},
                     {"devnum", format("%d", place.devnum)},
                     {"devpath", format("%d", place.port)},
                     {"speed", "12"},
                     {"version", " 2.00"},
                     {"bDeviceClass", "00"},
                     {"bDeviceSubClass", "00"},
                     {"bDeviceProtocol", "00"},
                     {"bMaxPacketSize0", "64"},
                     {"bNumConfigurations", "1"},
                     {"bConfigurationValue", "1"},
                     {"bNumInterfaces", " 1"},
                     {"bmAttributes", "80"},
                     {"bMaxPower", "100mA"},
                     {"maxchild", "0"},
                     {"dev", format("%d:%d", kUsbDeviceMajor, minor)}},
                    {{"DEVTYPE", "usb_device"},
                     {"DRIVER", "usb"},
                     {"PRODUCT", product},
                     {"TYPE", "0/0/0"},
                     {"BUSNUM", format("%03d", kBusNumber)},
                     {"DEVNUM", format("%03d", place.devnum)},
                     {"MAJOR", format("%d", kUsbDeviceMajor)},
                     {"MINOR", format("%d", minor)},
                     {"DEVNAME", format("/dev/bus/usb/%03d/%03d", kBusNumber, place.devnum)}},
                    {}};
    // With no serial string the attribute is left out, so a client finds none instead of an empty
    // one. HID_UNIQ is present either way, and then empty.
    if (!place.serial.empty()) device.attributes.emplace_back("serial", place.serial);
    // Named bus-port:configuration.interface, so port 1 gives "1-1:1.0". The last two numbers
    // repeat bConfigurationValue and bInterfaceNumber.
    TreeNode interface {
        "usb", format("%d-%d:1.0", kBusNumber, place.port),
            {{"bInterfaceNumber", "00"},   {"bAlternateSetting", " 0"},
             {"bNumEndpoints", "01"},      {"bInterfaceClass", format("%02x", kInterfaceClassHid)},
             {"bInterfaceSubClass", "00"}, {"bInterfaceProtocol", "00"},
             {"modalias", modalias}},
            {{"DEVTYPE", "usb_interface"},
             {"DRIVER", "usbhid"},
             {"PRODUCT", product},
             {"TYPE", "0/0/0"},
             {"INTERFACE", format("%d/0/0", kInterfaceClassHid)},
             {"MODALIAS", modalias}},
        {}
    };
    return {device, interface};
}

}  // namespace

// For I2C the name is built from the ids alone and uniq stays empty, even when the place carries a
// serial or the options carry manufacturer and product strings.
HidStrings hid_strings(const PadOptions& options, const TreePlace& place) {
    if (!usb(options))
        return {format("hid-over-i2c %04X:%04X", options.vendor_id, options.product_id), i2c_client(place), ""};
    // The blank is added only between two non-empty parts: "A" and "B" give "A B", and "B" alone
    // stays "B". When both are empty, the ids stand in, such as "HID 1234:00ab".
    std::string name = options.manufacturer;
    if (!options.product.empty()) name += (name.empty() ? "" : " ") + options.product;
    if (name.empty()) name = format("HID %04x:%04x", options.vendor_id, options.product_id);
    return {name, format("usb-%s-%d/input0", kHostController, place.port), place.serial};
}

// Builds the chain from the parent down, each node's name being relative to the one before it, so
// the push order is part of the result. Only the parents differ by bus; the hid and hidraw nodes
// share one path for USB and I2C.
std::vector<TreeNode> device_tree(const PadOptions& options, const TreePlace& place) {
    std::vector<TreeNode> tree;
    const unsigned bus = usb(options) ? kBusUsb : kBusI2c;
    if (usb(options))
        tree = usb_parents(options, place);
    else
        tree.push_back(
            {"i2c", format("i2c-%d/%s", place.port, i2c_client(place).c_str()), {{"name", "hid-over-i2c"}}, {}, {}});
    const HidStrings strings = hid_strings(options, place);
    // Vendor and product take eight digits here, unlike the four of the USB modalias: on USB,
    // vendor 0x1234 gives "hid:b0003g0001v00001234...".
    const std::string modalias =
        format("hid:b%04Xg%04Xv%08Xp%08X", bus, kGroupGeneric, options.vendor_id, options.product_id);
    // The last part is an instance number in hex that starts at 1: hidraw0 belongs to .0001 and
    // hidraw9 to .000A. It keeps the names of two pads with the same ids apart.
    const std::string hid_name =
        format("%04X:%04X:%04X.%04X", bus, options.vendor_id, options.product_id, place.node_number + 1);
    tree.push_back({"hid",
                    hid_name,
                    {{"modalias", modalias}, {"country", "00"}},
                    {{"DRIVER", "hid-generic"},
                     {"HID_ID", format("%04X:%08X:%08X", bus, options.vendor_id, options.product_id)},
                     {"HID_NAME", strings.name},
                     {"HID_PHYS", strings.phys},
                     {"HID_UNIQ", strings.uniq},
                     {"MODALIAS", modalias}},
                    {}});
    // The link is read from inside hidraw/hidrawN: two steps up reach the hid node, the third its
    // parent, from where hid_name leads back down. A change in the depth of this node's name needs
    // the same change in the link.
    tree.push_back({"hidraw",
                    format("hidraw/hidraw%d", place.node_number),
                    {{"dev", format("%d:%d", kHidrawMajor, place.node_number)}},
                    {{"MAJOR", format("%d", kHidrawMajor)},
                     {"MINOR", format("%d", place.node_number)},
                     {"DEVNAME", format("/dev/hidraw%d", place.node_number)}},
                    // A class device's link to the device it belongs to.
                    {{"device", "../../../" + hid_name}}});
    return tree;
}

}  // namespace virtual_pad
