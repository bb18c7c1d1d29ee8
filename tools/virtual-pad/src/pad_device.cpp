// A device's life in the umockdev testbed: the sysfs tree a real pad has, a
// packet-mode FIFO as its hidraw node (one report per read, 64 queued at most,
// select() works), and the ioctl/read/write handler that umockdev calls on its
// worker thread for every client of the node.
#include "pad_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace virtual_pad {

namespace {

constexpr int kQueuedReports = 64;
constexpr size_t kMaxReport = 4096;
constexpr const char* kGenerationKey = "virtual-pad-generation";

std::string hex4(unsigned value, bool upper) {
  char text[8];
  snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xffffu);
  return text;
}

gboolean ioctl_trampoline(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<PadDevice*>(self)->on_ioctl(client);
}
gboolean read_trampoline(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<PadDevice*>(self)->on_read(client);
}
gboolean write_trampoline(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<PadDevice*>(self)->on_write(client);
}
void connected_trampoline(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<PadDevice*>(self)->on_connected(client);
}

// Maps the caller's buffer behind the ioctl argument; null when it cannot.
UMockdevIoctlData* resolve_argument(UMockdevIoctlClient* client, size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
  if (error) g_error_free(error);
  return data;
}

void complete(UMockdevIoctlClient* client, long result) {
  if (result < 0)
    umockdev_ioctl_client_complete(client, -1, int(-result));
  else
    umockdev_ioctl_client_complete(client, result, 0);
}

}  // namespace

PadDevice::PadDevice(UMockdevTestbed* testbed, int index_, int node_number, int usb_port, const PadOptions& options_)
    : model(index_), options(options_), index(index_), testbed_(testbed), node_number_(node_number), usb_port_(usb_port) {
  devnode = "/dev/hidraw" + std::to_string(node_number);
  if (!options.report_descriptor.empty()) model.descriptor = options.report_descriptor;
  if (!options.firmware_model) {
    // A plain HID device: it answers no feature report.
    model.images.clear();
    model.get_handlers.clear();
    model.declared.clear();
    model.descriptor = options.report_descriptor.empty() ? build_report_descriptor({{1, DeclaredReport::Input, 8}})
                                                         : options.report_descriptor;
    for (uint8_t id = 1; id != 0; ++id)
      model.get_handlers[id] = [](PadModel&, uint8_t*, size_t) -> long { return -EPIPE; };
  }
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(ioctl_trampoline), this);
  g_signal_connect(handler_, "handle-read", G_CALLBACK(read_trampoline), this);
  g_signal_connect(handler_, "handle-write", G_CALLBACK(write_trampoline), this);
  g_signal_connect(handler_, "client-connected", G_CALLBACK(connected_trampoline), this);
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed_, devnode.c_str(), handler_, &error)) {
    fprintf(stderr, "virtual pad: cannot attach to %s: %s\n", devnode.c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
  }
}

PadDevice::~PadDevice() {
  unplug();
  GError* error = nullptr;
  umockdev_testbed_detach_ioctl(testbed_, devnode.c_str(), &error);
  if (error) g_error_free(error);
  g_object_unref(handler_);
}

void PadDevice::make_fifo() {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  const std::string path = std::string(root) + devnode;
  g_mkdir_with_parents((std::string(root) + "/dev").c_str(), 0755);
  g_free(root);
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0666) != 0) {
    fprintf(stderr, "virtual pad: mkfifo %s: %s\n", path.c_str(), strerror(errno));
    return;
  }
  // Held read-write so that opening never blocks and writes never see EPIPE;
  // packet mode keeps each report apart, one pipe slot per report.
  fifo_fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fifo_fd_ < 0) return;
  fcntl(fifo_fd_, F_SETFL, fcntl(fifo_fd_, F_GETFL) | O_DIRECT);
  fcntl(fifo_fd_, F_SETPIPE_SZ, kQueuedReports * getpagesize());
}

void PadDevice::plug() {
  std::lock_guard<std::mutex> lock(mutex);
  if (plugged) return;
  const bool usb = options.bus == Bus::Usb;
  const std::string vendor = hex4(options.vendor_id, false), product = hex4(options.product_id, false);
  const std::string hid_name = std::string(usb ? "0003:" : "0018:") + hex4(options.vendor_id, true) + ":" +
                               hex4(options.product_id, true) + "." + hex4(unsigned(node_number_ + 1), true);
  const std::string hid_id = std::string(usb ? "0003" : "0018") + ":0000" + hex4(options.vendor_id, true) + ":0000" +
                             hex4(options.product_id, true);
  const std::string full_name = options.manufacturer + " " + options.product;
  tree_.clear();
  gchar* path;
  if (usb) {
    const std::string port = "1-" + std::to_string(usb_port_);
    path = umockdev_testbed_add_device(testbed_, "usb", ("usb1/" + port).c_str(), nullptr, "idVendor", vendor.c_str(),
                                       "idProduct", product.c_str(), "manufacturer", options.manufacturer.c_str(),
                                       "product", options.product.c_str(), "bcdDevice", "0100", nullptr, "DEVTYPE",
                                       "usb_device", "PRODUCT", (vendor + "/" + product + "/100").c_str(), nullptr);
    tree_.push_back(path);
    g_free(path);
    path = umockdev_testbed_add_device(testbed_, "usb", (port + ":1.0").c_str(), tree_.back().c_str(),
                                       "bInterfaceNumber", "00", "bInterfaceClass", "03", nullptr, "DEVTYPE",
                                       "usb_interface", nullptr);
  } else {
    path = umockdev_testbed_add_device(testbed_, "i2c", ("i2c-" + std::to_string(usb_port_) + "/" +
                                                         std::to_string(usb_port_) + "-002c").c_str(),
                                       nullptr, "name", "hid-over-i2c", nullptr, nullptr);
  }
  tree_.push_back(path);
  g_free(path);
  path = umockdev_testbed_add_device(testbed_, "hid", hid_name.c_str(), tree_.back().c_str(), nullptr, "HID_ID",
                                     hid_id.c_str(), "HID_NAME", full_name.c_str(), "DRIVER", "hid-generic", nullptr);
  tree_.push_back(path);
  g_free(path);
  umockdev_testbed_set_attribute_binary(testbed_, tree_.back().c_str(), "report_descriptor",
                                        model.descriptor.data(), model.descriptor.size());
  // The node exists as a FIFO before the hidraw "add" goes out, so a client
  // that opens on the event finds it.
  make_fifo();
  path = umockdev_testbed_add_device(testbed_, "hidraw", ("hidraw/hidraw" + std::to_string(node_number_)).c_str(),
                                     tree_.back().c_str(), nullptr, "DEVNAME", devnode.c_str(), nullptr);
  tree_.push_back(path);
  syspath = path;
  g_free(path);
  // umockdev may have put its own file in place of the FIFO.
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  struct stat st {};
  const std::string node_path = std::string(root) + devnode;
  g_free(root);
  if (stat(node_path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    if (fifo_fd_ >= 0) close(fifo_fd_);
    fifo_fd_ = -1;
    make_fifo();
  }
  ++generation;
  plugged = true;
}

void PadDevice::unplug() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!plugged) return;
  plugged = false;
  ++generation;
  if (fifo_fd_ >= 0) {
    // Wakes a reader blocked in select(); its read() then fails with EIO.
    const uint8_t wake = 0;
    if (write(fifo_fd_, &wake, 1) < 0) { /* a full queue wakes the reader anyway */ }
    close(fifo_fd_);
    fifo_fd_ = -1;
  }
  for (auto it = tree_.rbegin(); it != tree_.rend(); ++it) {
    umockdev_testbed_uevent(testbed_, it->c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, it->c_str());
  }
  tree_.clear();
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  unlink((std::string(root) + devnode).c_str());
  g_free(root);
}

void PadDevice::uevent(const std::string& action) {
  std::lock_guard<std::mutex> lock(mutex);
  if (plugged && !tree_.empty()) umockdev_testbed_uevent(testbed_, tree_.back().c_str(), action.c_str());
}

bool PadDevice::inject(const Bytes& report) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!plugged || fifo_fd_ < 0 || report.empty() || report.size() > kMaxReport) return false;
  return write(fifo_fd_, report.data(), report.size()) == ssize_t(report.size());
}

bool PadDevice::stale(UMockdevIoctlClient* client) {
  const auto seen = static_cast<unsigned>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(client), kGenerationKey)));
  if (seen == 0) {
    if (!plugged) return true;
    g_object_set_data(G_OBJECT(client), kGenerationKey, GUINT_TO_POINTER(generation));
    return false;
  }
  return !plugged || seen != generation;
}

void PadDevice::on_connected(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mutex);
  stale(client);
}

gboolean PadDevice::on_read(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!stale(client)) return FALSE;  // umockdev reads the FIFO itself
  umockdev_ioctl_client_complete(client, -1, EIO);
  return TRUE;
}

gboolean PadDevice::on_write(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stale(client)) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
  complete(client, model.output_report(data->data, size_t(data->data_len)));
  return TRUE;
}

gboolean PadDevice::on_ioctl(UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mutex);
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  if (stale(client)) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  if (_IOC_TYPE(request) != 'H') {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  const size_t size = _IOC_SIZE(request);
  UMockdevIoctlData* data = nullptr;
  long result = -ENOTTY;
  switch (_IOC_NR(request)) {
    case _IOC_NR(HIDIOCGRDESCSIZE):
      if ((data = resolve_argument(client, sizeof(int)))) {
        const int descriptor_size = int(model.descriptor.size());
        std::memcpy(data->data, &descriptor_size, sizeof descriptor_size);
        result = 0;
      }
      break;
    case _IOC_NR(HIDIOCGRDESC):
      if ((data = resolve_argument(client, sizeof(hidraw_report_descriptor)))) {
        auto* descriptor = reinterpret_cast<hidraw_report_descriptor*>(data->data);
        if (descriptor->size > HID_MAX_DESCRIPTOR_SIZE - 1) {
          result = -EINVAL;
        } else {
          std::memcpy(descriptor->value, model.descriptor.data(), std::min<size_t>(descriptor->size, model.descriptor.size()));
          result = 0;
        }
      }
      break;
    case _IOC_NR(HIDIOCGRAWINFO):
      if ((data = resolve_argument(client, sizeof(hidraw_devinfo)))) {
        hidraw_devinfo info{};
        info.bustype = options.bus == Bus::Usb ? 0x03 : 0x18;
        info.vendor = int16_t(options.vendor_id);
        info.product = int16_t(options.product_id);
        std::memcpy(data->data, &info, sizeof info);
        result = 0;
      }
      break;
    case _IOC_NR(HIDIOCGRAWNAME(0)):
    case _IOC_NR(HIDIOCGRAWPHYS(0)):
      if (size > 0 && (data = resolve_argument(client, size))) {
        const std::string text = _IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))
                                     ? options.manufacturer + " " + options.product
                                     : "usb-virtual-1-" + std::to_string(usb_port_) + "/input0";
        const size_t count = std::min(size, text.size() + 1);
        std::memcpy(data->data, text.c_str(), count);
        result = long(count);
      }
      break;
    case _IOC_NR(HIDIOCSFEATURE(0)):
      if (size > 0 && (data = resolve_argument(client, size))) result = model.set_feature(data->data, size);
      break;
    case _IOC_NR(HIDIOCGFEATURE(0)):
      if (size > 0 && (data = resolve_argument(client, size))) result = model.get_feature(data->data, size);
      break;
    default:
      break;
  }
  if (!data && result == -ENOTTY && _IOC_NR(request) <= _IOC_NR(HIDIOCGFEATURE(0)) && _IOC_NR(request) >= 1)
    result = size == 0 ? -EINVAL : -EFAULT;
  complete(client, result);
  if (data) g_object_unref(data);
  return TRUE;
}

}  // namespace virtual_pad
