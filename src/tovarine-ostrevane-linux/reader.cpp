// The reader thread of an open pad.
//
// The reader waits (outside any lock) on the hidraw descriptor and on the
// record's wake-up eventfd, at most one second. It then takes the record's
// reader_lock for one exclusive step: check is_open, read one report (the
// descriptor is non-blocking, so readiness that went stale gives EAGAIN
// rather than a read that keeps the lock until the next report), parse it
// and call the input callbacks, marked as running inside this record's
// exclusion (tovarine/core.h says what they may call). Close takes the same
// lock, releases the callback list, region table and descriptor, and
// signals the eventfd (tovarine_real_close_device), so a waiting reader
// returns at once and sees the device closed. A failed read (the pad was
// unplugged) closes the device from the reader itself, still inside the step.
//
// Lifetime: the thread only uses the record, which its owner keeps alive
// until tovarine_device_read_done has joined the thread. The handle in
// read_thread is the record's lifecycle_lock's: it is set, joined and
// cleared under that lock only, here, in read_done and in open (both through
// the core's tovarine_join_reader), so a reader is joined exactly once.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/device_internal.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/input.h"
#include "tovarine/linux.h"

namespace {

constexpr int read_wait_ms = 1000;
constexpr size_t read_buffer_size = TOVARINE_INPUT_READ_SIZE;

enum class wait_result { readable, woken, timed_out };

wait_result wait_for_input(int fd, int wake_fd) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int ready = poll(fds, wake_fd >= 0 ? 2 : 1, read_wait_ms);
    if (ready <= 0) return wait_result::timed_out;
    if (fds[1].revents & POLLIN) {
        tovarine_linux_drain(wake_fd);
        return wait_result::woken;
    }
    return wait_result::readable;
}

void* read_until_done_thread(void* argument) {
    auto* device = static_cast<tovarine_device*>(argument);
    int result = 1;
    while (result == 1) {
        bool open;
        {
            tovarine::mutex_guard exclusion(device->reader_lock);
            open = device->is_open;
        }
        if (!open) break;
        result = tovarine_device_read(device);
    }
    return nullptr;
}

enum class step_result { go_on, stop, closed_after_failure };

// The exclusive step: check that the record is still open, read one report
// and call the input callbacks, all inside the reader exclusion. A failed
// read (the pad was unplugged) closes the record here, still inside it.
step_result read_and_dispatch(tovarine_device* device) {
    tovarine::mutex_guard exclusion(device->reader_lock);
    if (!device->is_open) return step_result::stop;  // closed while we waited
    uint8_t buffer[read_buffer_size];
    memset(buffer, 0, sizeof buffer);
    ssize_t got = read(device->fd, buffer, sizeof buffer);
    if (got <= 0) {
        // A hidraw node never reads 0 bytes while its device exists.
        int error = got < 0 ? errno : ENODEV;
        if (error == EAGAIN || error == EINTR) return step_result::go_on;
        tovarine_fail_as_at(tovarine_system_failure("read", error), "tovarine_real_device_read", __FILE__, __LINE__,
                            "Problem reading from the device (%i): %s\n", error, strerror(error));
        tovarine_close_device_locked(device);
        return step_result::closed_after_failure;
    }
    tovarine::input_callbacks_scope dispatch(device);
    device->driver->get_driver_input_report(device, buffer, static_cast<uint32_t>(got));
    return step_result::go_on;
}

}  // namespace

extern "C" {

int tovarine_real_device_read(tovarine_device* device) {
    TOVARINE_ENTER();
    bool open;
    int fd;
    {
        tovarine::mutex_guard exclusion(device->reader_lock);
        open = device->is_open;
        fd = device->fd;
    }
    if (!open) {
        TOVARINE_FAIL("Device is not open.\n");
        TOVARINE_RETURN(0);
    }
    if (wait_for_input(fd, device->wake_fd) != wait_result::readable) TOVARINE_RETURN(1);
    switch (read_and_dispatch(device)) {
        case step_result::go_on: TOVARINE_RETURN(1);
        case step_result::stop: TOVARINE_RETURN(0);
        case step_result::closed_after_failure:
            // Out of the exclusion: open_mutex is never taken under another lock.
            tovarine_forget_open_device(device);
            TOVARINE_RETURN(0);
    }
    TOVARINE_RETURN(0);
}

void tovarine_device_read_until_done(tovarine_device* device) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    tovarine::mutex_guard lifecycle(device->lifecycle_lock);
    if (device->read_thread) {
        TOVARINE_FAIL("Device already has a reading thread.");
        TOVARINE_RETURN();
    }
    tovarine_thread thread;
    if (tovarine_thread_init(&thread, read_until_done_thread, device) == 0) {
        pthread_setname_np(thread, "tovarine-read");  // as top -H and debuggers show it
        device->read_thread = thread;
        TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Successfully created read thread: device: %p, thread: %p",
                     static_cast<void*>(device), reinterpret_cast<void*>(thread));
    }
    TOVARINE_RETURN();
}

void tovarine_device_read_done(tovarine_device* device) {
    TOVARINE_ENTER();
    // On the reader itself it would wait for its own end.
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    tovarine::mutex_guard lifecycle(device->lifecycle_lock);
    if (!device->read_thread) TOVARINE_RETURN();
    tovarine_close_device(device);
    TOVARINE_LOG(TOVARINE_LEVEL_INFO, "Waiting for reading thread to close: device: %p, thread: %p",
                 static_cast<void*>(device), reinterpret_cast<void*>(device->read_thread));
    tovarine_join_reader(device);
    TOVARINE_RETURN();
}

}  // extern "C"
