// The reader thread of an open pad.
//
// One step takes the record's reader_lock once: check is_open, read one
// report (the descriptor is non-blocking, so a read finds either a report or
// EAGAIN, never waits with close locked out), parse it and call the input
// callbacks, marked as running inside this record's exclusion (tovarine/core.h
// says what they may call). When the step finds nothing it waits, outside
// the lock, on the hidraw descriptor and on the record's wake-up eventfd, at
// most one second, and reads the report that comes. A reader that keeps
// finding reports therefore never waits: a pad that sends faster than the
// reader reads costs one lock take and one read per report. Before each take
// the reader lets in any other thread that waits for the exclusion
// (core/exclusion_guard.h). Close takes the same lock, releases the callback
// list, region table and descriptor, and signals the eventfd
// (tovarine_real_close_device), so a waiting reader returns at once and sees
// the device closed. A failed read (the pad was unplugged) closes the device
// from the reader itself, still inside the step.
//
// The loop checks is_open through its atomic accessor, without the lock:
// is_open only drops under the lock, and the step checks it again there.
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
#include "core/exclusion_guard.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/input.h"
#include "tovarine/linux.h"

namespace {

constexpr int read_wait_ms = 1000;
constexpr size_t read_buffer_size = TOVARINE_INPUT_READ_SIZE;

void* read_until_done_thread(void* argument) {
    auto* device = static_cast<tovarine_device*>(argument);
    int result = 1;
    while (result == 1 && tovarine_device_is_open(device)) result = tovarine_device_read(device);
    return nullptr;
}

}  // namespace

wait_result tovarine_linux_wait_for_input(int fd, int wake_fd, int timeout_ms) {
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (ready <= 0) return wait_result::timed_out;
    if (fds[1].revents & POLLIN) {
        tovarine_linux_drain(wake_fd);
        return wait_result::woken;
    }
    return wait_result::readable;
}

bool tovarine_linux_input_waits(int fd) {
    struct pollfd input = {fd, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

read_outcome tovarine_linux_read_locked(const char* function, tovarine_device* device) {
    // A descriptor with nothing to give is not read: under an emulator (the
    // testbed's umockdev) every read is a round trip to it, readiness is not.
    if (!tovarine_linux_input_waits(device->fd)) return read_outcome::nothing;
    uint8_t buffer[read_buffer_size];
    memset(buffer, 0, sizeof buffer);
    ssize_t got = read(device->fd, buffer, sizeof buffer);
    if (got <= 0) {
        // A hidraw node never reads 0 bytes while its device exists.
        int error = got < 0 ? errno : ENODEV;
        if (error == EAGAIN || error == EINTR) return read_outcome::nothing;
        tovarine_fail_as_at(tovarine_system_failure("read", error), function, __FILE__, __LINE__,
                            "Problem reading from the device (%i): %s\n", error, strerror(error));
        tovarine_close_device_locked(device);
        return read_outcome::closed;
    }
    __atomic_add_fetch(&device->reports_read, 1, __ATOMIC_RELAXED);
    tovarine::input_callbacks_scope dispatch(device);
    device->driver->get_driver_input_report(device, buffer, static_cast<uint32_t>(got));
    return read_outcome::report;
}

read_outcome tovarine_linux_read_step(const char* function, tovarine_device* device, int* fd) {
    read_outcome outcome;
    {
        tovarine::reader_step_guard exclusion(device);
        if (!device->is_open) return read_outcome::not_open;
        outcome = tovarine_linux_read_locked(function, device);
        if (fd != nullptr) *fd = device->fd;
    }
    // Out of the exclusion: open_mutex is never taken under another lock.
    if (outcome == read_outcome::closed) tovarine_forget_open_device(device);
    return outcome;
}

void tovarine_linux_start_reader(const char* function, tovarine_device* device, void* (*body)(void*),
                                 uint32_t backstop_ms) {
    tovarine::mutex_guard lifecycle(device->lifecycle_lock);
    if (device->read_thread) {
        tovarine_fail_at(function, __FILE__, __LINE__, "Device already has a reading thread.");
        return;
    }
    device->backstop_ms = backstop_ms;
    tovarine_thread thread;
    if (tovarine_thread_init(&thread, body, device) == 0) {
        pthread_setname_np(thread, "tovarine-read");  // as top -H and debuggers show it
        device->read_thread = thread;
        if (TOVARINE_LEVEL_INFO >= ::tovarine::log_threshold())
            tovarine_debug_report_message(function, __FILE__, __LINE__, TOVARINE_LEVEL_INFO,
                                          "Successfully created read thread: device: %p, thread: %p",
                                          static_cast<void*>(device), reinterpret_cast<void*>(thread));
    }
}

extern "C" {

int tovarine_real_device_read(tovarine_device* device) {
    TOVARINE_ENTER();
    int fd = -1;
    // A report that waits already is read at once; otherwise the step waits
    // (up to a second) and reads the one that comes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (tovarine_linux_read_step(__func__, device, &fd)) {
            case read_outcome::report: TOVARINE_RETURN(1);
            case read_outcome::closed: TOVARINE_RETURN(0);
            case read_outcome::not_open:
                if (attempt == 0) TOVARINE_FAIL("Device is not open.\n");
                TOVARINE_RETURN(0);
            case read_outcome::nothing: break;
        }
        // A close meanwhile has signalled the eventfd, so a descriptor number
        // that close gave back is never waited on for long; the read after it
        // sees the record closed.
        if (attempt == 0 && tovarine_linux_wait_for_input(fd, device->wake_fd, read_wait_ms) != wait_result::readable)
            break;
    }
    TOVARINE_RETURN(1);
}

void tovarine_device_read_until_done(tovarine_device* device) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    tovarine_linux_start_reader(__func__, device, read_until_done_thread, 0);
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
