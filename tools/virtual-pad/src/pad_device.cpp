// A device's life in the umockdev testbed: the sysfs tree a real pad has, its
// node, an input-report queue per open descriptor (a packet-mode pipe: one
// report per read, 64 queued at most, select() works; see queue_preload.cpp),
// and the ioctl/read/write handler that umockdev calls on its worker thread
// for every client of the node.
#include "pad_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace virtual_pad {

namespace {

constexpr int kQueuedReports = 64;
// Linux splits a packet-mode write larger than PIPE_BUF, 4096 bytes, into several packets, which
// would break the rule of one report per read.
constexpr size_t kMaxReport = 4096;
constexpr const char* kGenerationKey = "virtual-pad-generation";

// USB device numbers: the kernel gives a device a new one at each plug.
std::atomic<int> next_devnum{2};

// A write to a queue whose reader has closed it fails with EPIPE; the
// SIGPIPE that comes with it is taken back, so the testbed's process lives on.
ssize_t write_quietly(int fd, const uint8_t* data, size_t size) {
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The SIGPIPE of a failed write goes to the writing thread, so blocking it here leaves it
    // pending until it is collected below.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    sigset_t pending;
    sigpending(&pending);
    // A standard signal is pending at most once. If SIGPIPE was already waiting, it belongs to
    // someone else and has to stay.
    const bool already_pending = sigismember(&pending, SIGPIPE);
    const ssize_t written = write(fd, data, size);
    // The calls that follow may change errno, and inject() needs the write's own error to tell a
    // closed reader from a full queue.
    const int error = errno;
    if (written < 0 && error == EPIPE && !already_pending) {
        const timespec no_wait{};
        // The zero timeout collects the pending signal without waiting. It must happen before the
        // old mask returns, or the signal would be delivered.
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return written;
}

// Lays the pairs out as key, value, key, value and a closing null, so two pairs give five entries.
// The pointers borrow the strings of pairs, which must stay alive and unchanged while the array is
// used.
std::vector<char*> key_value_array(const KeyValues& pairs) {
    std::vector<char*> array;
    for (const auto& pair : pairs) {
        array.push_back(const_cast<char*>(pair.first.c_str()));
        array.push_back(const_cast<char*>(pair.second.c_str()));
    }
    array.push_back(nullptr);
    return array;
}

// The trampolines get the device as the user data given to g_signal_connect and pass the call on
// to the method.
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

// Turns the model's single result into umockdev's pair of result and errno: -EPIPE becomes -1 with
// EPIPE, while 64 becomes 64 with 0.
void complete(UMockdevIoctlClient* client, long result) {
    if (result < 0)
        umockdev_ioctl_client_complete(client, -1, int(-result));
    else
        umockdev_ioctl_client_complete(client, result, 0);
}

}  // namespace

// Builds the model and attaches the handler to the node's path, but the device stays unplugged:
// the tree and the node appear only with plug().
PadDevice::PadDevice(UMockdevTestbed* testbed, int index_, int node_number, int usb_port, const PadOptions& options_)
    : model(index_),
      options(options_),
      index(index_),
      testbed_(testbed),
      node_number_(node_number),
      usb_port_(usb_port) {
    devnode = "/dev/hidraw" + std::to_string(node_number);
    // Replaces the descriptor the model built from its default reports, and so changes both the
    // sysfs attribute and the ioctl answer.
    if (!options.report_descriptor.empty()) model.descriptor = options.report_descriptor;
    if (!options.firmware_model) {
        // A plain HID device: it answers no feature report.
        model.images.clear();
        model.get_handlers.clear();
        model.declared.clear();
        model.descriptor = options.report_descriptor.empty() ? build_report_descriptor({{1, DeclaredReport::Input, 8}})
                                                             : options.report_descriptor;
        // The counter wraps from 255 to 0, which ends the loop after IDs 1 to 255. As answer_get
        // asks handlers before it builds status and region lists, these stall those reports too.
        for (uint8_t id = 1; id != 0; ++id)
            model.get_handlers[id] = [](PadModel&, uint8_t*, size_t) -> long { return -EPIPE; };
    }
    handler_ = umockdev_ioctl_base_new();
    // The signals hold a bare pointer to this object, so the handler must be detached before the
    // object goes away, as the destructor does.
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

// Unplugging comes first because it still needs the testbed to remove the tree. Detaching then
// ends the calls into this object before the last reference is dropped.
PadDevice::~PadDevice() {
    unplug();
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl(testbed_, devnode.c_str(), &error);
    if (error) g_error_free(error);
    g_object_unref(handler_);
}

// The node is a plain empty file: umockdev opens it, and the preload then
// puts the descriptor's own queue behind the descriptor.
void PadDevice::make_node() {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string path = std::string(root) + devnode;
    g_mkdir_with_parents((std::string(root) + "/dev").c_str(), 0755);
    g_free(root);
    // Removing an old node first makes open() create a new file instead of reusing the one from an
    // earlier plug.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fprintf(stderr, "virtual pad: cannot create %s: %s\n", path.c_str(), strerror(errno));
    else
        close(fd);
}

// Runs with the mutex held by plug(), so it must not lock it again. The nodes come parent first,
// and each is added below the one before it.
void PadDevice::add_tree() {
    TreePlace place;
    place.node_number = node_number_;
    place.port = usb_port_;
    // Counted across all devices: the first plug gets 2 and the next 3, also when the same pad is
    // plugged again.
    place.devnum = next_devnum++;
    if (options.firmware_model) place.serial = model.get_field("serial_number.serial_number");
    hid_ = hid_strings(options, place);
    tree_.clear();
    for (const TreeNode& node : device_tree(options, place)) {
        // The node exists before the hidraw "add" goes out, so a client that
        // opens on the event finds it.
        if (node.subsystem == "hidraw") make_node();
        // These arrays point into node's strings, so they are rebuilt for each node and used only
        // within this pass.
        std::vector<char*> attributes = key_value_array(node.attributes), properties = key_value_array(node.properties);
        gchar* path = umockdev_testbed_add_devicev(testbed_, node.subsystem.c_str(), node.name.c_str(),
                                                   tree_.empty() ? nullptr : tree_.back().c_str(), attributes.data(),
                                                   properties.data());
        tree_.push_back(path);
        g_free(path);
        for (const auto& link : node.links)
            umockdev_testbed_set_attribute_link(testbed_, tree_.back().c_str(), link.first.c_str(),
                                                link.second.c_str());
        // The descriptor may contain zero bytes, so it is stored as binary with an explicit
        // length.
        if (node.subsystem == "hid")
            umockdev_testbed_set_attribute_binary(testbed_, tree_.back().c_str(), "report_descriptor",
                                                  model.descriptor.data(), model.descriptor.size());
    }
    // The last node is the deepest one, which uevent() also addresses. device_tree must therefore
    // return at least one node.
    syspath = tree_.back();
}

// The lock covers the whole tree, so a client that reacts to the "add" event waits in open_queue
// or on_connected until plugged is set.
void PadDevice::plug() {
    std::lock_guard<std::mutex> lock(mutex);
    if (plugged) return;
    add_tree();
    // Both plug and unplug advance the number, so a client from an earlier plug never matches the
    // current one; see stale().
    ++generation;
    plugged = true;
}

// Expects the caller to hold the mutex.
void PadDevice::close_queues() {
    // Each reader then sees its queue's end: select() wakes, read() fails.
    for (int fd : queues_) close(fd);
    queues_.clear();
}

// A second call returns at once, which lets the destructor call it whatever the state.
void PadDevice::unplug() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!plugged) return;
    plugged = false;
    ++generation;
    close_queues();
    // Children go before their parents, and each "remove" event is sent while its device still
    // exists in the testbed.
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

// True means that at least one queue is open and each one still open took the report. With two
// queues of which one is full, the result is false although the other reader received it. A queue
// whose reader has closed is dropped and does not count as a failure.
bool PadDevice::inject(const Bytes& report) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!plugged || report.empty() || report.size() > kMaxReport) return false;
    model.pen_report(report.data(), report.size());  // the pad inks whether anyone listens or not
    bool every = !queues_.empty();
    for (auto it = queues_.begin(); it != queues_.end();) {
        if (write_quietly(*it, report.data(), report.size()) == ssize_t(report.size())) {
            ++it;
        } else if (errno == EPIPE) {  // that descriptor was closed
            close(*it);
            it = queues_.erase(it);
        } else {  // that descriptor's 64 reports are waiting: hidraw drops the new one for it
            every = false;
            ++it;
        }
    }
    // The second test matters when the loop dropped the last queue: every is still true then, but
    // nobody received the report.
    return every && !queues_.empty();
}

// The caller owns the returned read end. The write end stays here until unplug, or until inject()
// or open_descriptors() finds its reader gone.
int PadDevice::open_queue() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!plugged) return -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    // Packet mode keeps each report apart, one pipe slot per report.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_DIRECT | O_NONBLOCK);
    // Each report takes one page-sized slot however short it is, so 64 pages hold 64 reports. The
    // next non-blocking write fails, and inject() counts that as a dropped report.
    fcntl(ends[1], F_SETPIPE_SZ, kQueuedReports * getpagesize());
    queues_.push_back(ends[1]);
    return ends[0];
}

// Counts the queues that still have a reader and closes the others on the way, so the result does
// not depend on an earlier inject().
size_t PadDevice::open_descriptors() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = queues_.begin(); it != queues_.end();) {
        // No events need to be asked for: poll() reports POLLERR regardless, and on a pipe's write
        // end it means that no read end is open. The zero timeout keeps this from blocking while
        // the mutex is held.
        pollfd end = {*it, 0, 0};
        if (poll(&end, 1, 0) == 1 && (end.revents & POLLERR)) {  // no reader left
            close(*it);
            it = queues_.erase(it);
        } else {
            ++it;
        }
    }
    return queues_.size();
}

// Ties a client to the plug during which it was first seen. If that was generation 1, unplugging
// makes it 2 and plugging again 3, so the old client stays stale although the device is back.
// Expects the mutex to be held.
bool PadDevice::stale(UMockdevIoctlClient* client) {
    const auto seen = static_cast<unsigned>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(client), kGenerationKey)));
    // A missing key reads as null, so 0 stands for a client without a recorded generation.
    if (seen == 0) {
        // A client first seen while the device is unplugged gets no generation, so its next call
        // is judged afresh.
        if (!plugged) return true;
        g_object_set_data(G_OBJECT(client), kGenerationKey, GUINT_TO_POINTER(generation));
        return false;
    }
    return !plugged || seen != generation;
}

void PadDevice::on_connected(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mutex);
    // Called for its side effect: recording the generation at connection makes a client that stays
    // silent until after a replug count as stale.
    stale(client);
}

gboolean PadDevice::on_read(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mutex);
    // The client then reads its descriptor itself: its own queue (a process
    // without the queue preload reads the node's empty file).
    if (!stale(client)) return FALSE;
    // Reads after removal fail with EIO but writes and ioctls with ENODEV, as the kernel's hidraw
    // does.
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
    // An empty write is refused by output_report with -EINVAL before it looks at the data.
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
    // The length is part of the request code: HIDIOCGFEATURE(64) carries 64. The case labels
    // compare only the number, so building them with length 0 matches every length.
    const size_t size = _IOC_SIZE(request);
    UMockdevIoctlData* data = nullptr;
    // Stays -ENOTTY unless a case answers, which the check after the switch uses to spot a known
    // request whose buffer was not mapped.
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
                // The caller puts the length it wants into size, and with a maximum of 4096 the
                // largest accepted is 4095.
                if (descriptor->size > HID_MAX_DESCRIPTOR_SIZE - 1) {
                    result = -EINVAL;
                } else {
                    // Copies the shorter of the wanted and the real length, so asking for too much
                    // reads nothing past the descriptor.
                    std::memcpy(descriptor->value, model.descriptor.data(),
                                std::min<size_t>(descriptor->size, model.descriptor.size()));
                    result = 0;
                }
            }
            break;
        case _IOC_NR(HIDIOCGRAWINFO):
            if ((data = resolve_argument(client, sizeof(hidraw_devinfo)))) {
                hidraw_devinfo info{};
                // These are the kernel's BUS_USB and BUS_I2C numbers; whatever is not USB is
                // reported as I2C.
                info.bustype = options.bus == Bus::Usb ? 0x03 : 0x18;
                // The kernel's structure has signed 16-bit IDs. One above 0x7fff turns negative
                // but keeps its bits: 0x8001 is stored as -32767.
                info.vendor = int16_t(options.vendor_id);
                info.product = int16_t(options.product_id);
                std::memcpy(data->data, &info, sizeof info);
                result = 0;
            }
            break;
        case _IOC_NR(HIDIOCGRAWNAME(0)):
        case _IOC_NR(HIDIOCGRAWPHYS(0)):
        case _IOC_NR(HIDIOCGRAWUNIQ(0)):
            // As hidraw: the text with its terminator, cut to the caller's length.
            if (size > 0 && (data = resolve_argument(client, size))) {
                const std::string& text = _IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))   ? hid_.name
                                          : _IOC_NR(request) == _IOC_NR(HIDIOCGRAWPHYS(0)) ? hid_.phys
                                                                                           : hid_.uniq;
                // The count includes the terminator: "Pad" returns 4 for a 64-byte buffer. With
                // room for only 2 bytes it returns 2 and the text has no terminator.
                const size_t count = std::min(size, text.size() + 1);
                std::memcpy(data->data, text.c_str(), count);
                result = long(count);
            }
            break;
        case _IOC_NR(HIDIOCSFEATURE(0)):
            // The length from the request code is the report's length including its ID byte, and
            // on success it comes back as the result.
            if (size > 0 && (data = resolve_argument(client, size))) result = model.set_feature(data->data, size);
            break;
        case _IOC_NR(HIDIOCGFEATURE(0)):
            if (size > 0 && (data = resolve_argument(client, size))) result = model.get_feature(data->data, size);
            break;
        default: break;
    }
    // Separates known requests without a usable buffer from unknown ones, which keep -ENOTTY. A
    // zero length gives -EINVAL, a buffer that could not be mapped -EFAULT.
    if (!data && result == -ENOTTY && _IOC_NR(request) <= _IOC_NR(HIDIOCGRAWUNIQ(0)) && _IOC_NR(request) >= 1)
        result = size == 0 ? -EINVAL : -EFAULT;
    complete(client, result);
    // resolve_argument hands over a reference that is released here, after completion. Requests
    // that mapped nothing leave data null.
    if (data) g_object_unref(data);
    return TRUE;
}

}  // namespace virtual_pad
