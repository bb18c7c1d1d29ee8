// Opening and closing a pad's hidraw node, the table of declared report IDs,
// and feature report transfers through the hidraw ioctls.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/device_internal.h"
#include "core/mutex_guard.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

namespace {

enum class feature_direction { set, get };

void set_descriptor(tovarine_device* device, int fd) {
    tovarine::mutex_guard descriptor(device->descriptor_lock);
    device->fd = fd;
}

int transfer_feature(const char* function, tovarine_device* device, uint8_t* buffer, uint32_t length,
                     feature_direction direction) {
    uint8_t report_id = buffer[0];
    unsigned long request = direction == feature_direction::set ? HIDIOCSFEATURE(length) : HIDIOCGFEATURE(length);
    // The reader closes the descriptor when its pad goes away, on its own
    // thread, and an open on another thread rebuilds the table of report
    // IDs: both are used only while the lock keeps them this record's.
    // A closed record (fd -1) fails as the kernel would, without a system call.
    bool declared, closed;
    int result, error;
    {
        tovarine::mutex_guard descriptor(device->descriptor_lock);
        declared = device->report_ids[report_id] != 0;
        closed = device->fd < 0;
        result = !declared ? 0 : closed ? (errno = EBADF, -1) : ioctl(device->fd, request, buffer);
        error = errno;
    }
    // The texts are the same for a closed record as for an open one (a
    // record never opened declares no report ID); the code tells them apart.
    const tovarine_failure closed_failure{tovarine_closed_code(device), 0, nullptr};
    if (!declared) {
        tovarine_fail_as_at(closed ? closed_failure : tovarine_failure{TOVARINE_ERROR_UNSUPPORTED, 0, nullptr},
                            function, __FILE__, __LINE__, "Report id %u isn't supported by this device.\n", report_id);
        return 0;
    }
    if (result < 0) {
        tovarine_fail_as_at(closed ? closed_failure : tovarine_system_failure("ioctl", error), function, __FILE__,
                            __LINE__,
                            direction == feature_direction::set ? "Problem sending HID report %hhu (%i): %s\n"
                                                                : "Problem getting HID report %hhu (%i): %s\n",
                            report_id, error, strerror(error));
        return 0;
    }
    // The kernel answers with the number of bytes the pad sent; bytes past
    // them are whatever the buffer held before, not the pad's answer.
    if (direction == feature_direction::get && static_cast<uint32_t>(result) < length) {
        tovarine_fail_as_at(tovarine_failure{TOVARINE_ERROR_IO, 0, "ioctl"}, function, __FILE__, __LINE__,
                            "Problem getting HID report %hhu: expected %u bytes, received %i.\n", report_id, length,
                            result);
        return 0;
    }
    return 1;
}

// The report IDs that the descriptor of the pad open on `fd` declares, into
// the zeroed `table`; 0 when the kernel does not give the descriptor.
int build_report_map(int fd, uint8_t* table) {
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
        int error = errno;
        tovarine_fail_as_at(tovarine_system_failure("ioctl", error), "fill_hid_report_map", __FILE__, __LINE__,
                            "Unable to get HID report descriptor size (%i): %s\n", error, strerror(error));
        return 0;
    }
    struct hidraw_report_descriptor descriptor;
    memset(&descriptor, 0, sizeof descriptor);
    descriptor.size =
        static_cast<uint32_t>(size) > HID_MAX_DESCRIPTOR_SIZE ? HID_MAX_DESCRIPTOR_SIZE : static_cast<uint32_t>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        int error = errno;
        tovarine_fail_as_at(tovarine_system_failure("ioctl", error), "fill_hid_report_map", __FILE__, __LINE__,
                            "Unable to get HID report descriptor(%i): %s\n", error, strerror(error));
        return 0;
    }
    parse_hid_descriptor(descriptor.value, descriptor.size, table);
    return 1;
}

}  // namespace

extern "C" {

void parse_hid_descriptor(const uint8_t* descriptor, uint32_t length, uint8_t* table) {
    static const uint32_t data_sizes[4] = {0, 1, 2, 4};
    constexpr uint8_t global_item = 1;
    constexpr uint8_t report_id_tag = 8;
    uint32_t position = 0;
    while (position < length) {
        uint8_t prefix = descriptor[position];
        uint32_t size = data_sizes[prefix & 0x03];
        uint8_t type = (prefix >> 2) & 0x03;
        uint8_t tag = (prefix >> 4) & 0x0F;
        // A Report ID item cut off by the end of the descriptor declares nothing.
        if (type == global_item && tag == report_id_tag && position + 1 < length) table[descriptor[position + 1]] = 1;
        position += 1 + size;
    }
}

int fill_hid_report_map(tovarine_device* device) {
    // Built aside and installed whole, so that a transfer on another thread
    // sees the old table or the new one.
    uint8_t table[sizeof device->report_ids] = {};
    const int built = build_report_map(device->fd, table);
    {
        tovarine::mutex_guard descriptor(device->descriptor_lock);
        memcpy(device->report_ids, table, sizeof table);
    }
    return built;
}

int tovarine_real_open_device(tovarine_device* device) {
    TOVARINE_ENTER();
    // open(), not openat(): the test harness intercepts open(). Non-blocking,
    // because the reader reads inside its exclusive step: readiness that went
    // stale (another reader of the node took the report) must give EAGAIN
    // there, never a read that waits for the next report with close locked out.
    int fd = open(device->path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        // A node that is gone (ENOENT) is a pad that was unplugged.
        tovarine_failure failure = tovarine_system_failure("open", error);
        if (error == ENOENT) failure.code = TOVARINE_ERROR_UNPLUGGED;
        tovarine_fail_as_at(failure, __func__, __FILE__, __LINE__, "Problem opening device (%i): %s\n", error,
                            strerror(error));
        TOVARINE_RETURN(0);
    }
    set_descriptor(device, fd);
    if (!fill_hid_report_map(device)) {
        // The pad cannot be used on this descriptor: give it back.
        set_descriptor(device, -1);
        close(fd);
        TOVARINE_RETURN(0);
    }
    tovarine_linux_drain(device->wake_fd);
    TOVARINE_RETURN(1);
}

int tovarine_real_close_device(tovarine_device* device) {
    TOVARINE_ENTER();
    // Never reach a descriptor number the process may reuse: a transfer that
    // holds the number finishes before it goes, and later ones find -1.
    int result, error;
    {
        tovarine::mutex_guard descriptor(device->descriptor_lock);
        result = close(device->fd);
        error = errno;
        device->fd = -1;
    }
    tovarine_linux_wake(device->wake_fd);
    if (result < 0) {
        TOVARINE_FAIL_SYSTEM("close", error, "Problem closing device (%i): %s\n", error, strerror(error));
        TOVARINE_RETURN(0);
    }
    TOVARINE_RETURN(1);
}

int tovarine_real_hid_set_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(transfer_feature(__func__, device, buffer, length, feature_direction::set));
}

int tovarine_real_hid_get_feature_report(tovarine_device* device, uint8_t* buffer, uint32_t length) {
    TOVARINE_ENTER();
    TOVARINE_RETURN(transfer_feature(__func__, device, buffer, length, feature_direction::get));
}

}  // extern "C"
