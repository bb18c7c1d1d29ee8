// Reading on the caller's own thread, with the reader as a backstop.
//
// A caller with an event loop of its own (the Node.js binding) waits on a
// duplicate of the pad's descriptor and reads what arrives with
// tovarine_device_read_available on that loop's thread: one thread wakes
// per report instead of two (a reader, then the loop). The loop may be busy
// for a while, though (a long JavaScript call), and a hidraw descriptor
// keeps only a few dozen reports, so the reader stays, as a backstop. It
// waits for input as the ordinary reader does, but without a timeout (close
// signals the eventfd); when input arrives it first gives the caller
// backstop_ms from its last read to take it, asleep on the eventfd alone,
// and reads only what has waited longer. A caller that keeps up therefore
// wakes the backstop about twice per backstop_ms while reports flow, and
// never while nothing arrives. Both read inside the record's reader
// exclusion, so the callbacks see the reports in the order the pad sent
// them, whichever thread read them.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include "core/device_internal.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

namespace {

// Reports read in one exclusion: a hidraw descriptor's whole queue, so that
// a close or the other reader waits for no more than that.
constexpr uint32_t reports_per_exclusion = 64;

uint64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// The pad's descriptor while the record is open, else -1.
int open_descriptor(tovarine_device* device) {
    tovarine::record_lock exclusion(device->reader_lock);
    return device->is_open ? device->fd : -1;
}

// Reads and dispatches what waits now, at most `max_reports`, in one
// exclusion; the count, or -1 once the record is closed.
int read_waiting(const char* function, tovarine_device* device, uint32_t max_reports) {
    pthread_mutex_lock(&device->reader_lock);
    if (!device->is_open) {
        pthread_mutex_unlock(&device->reader_lock);
        return -1;
    }
    int count = 0;
    read_outcome outcome = read_outcome::nothing;
    while (static_cast<uint32_t>(count) < max_reports &&
           (outcome = tovarine_linux_read_locked(function, device)) == read_outcome::report)
        ++count;
    pthread_mutex_unlock(&device->reader_lock);
    if (outcome == read_outcome::closed) {
        tovarine_forget_open_device(device);
        return -1;
    }
    return count;
}

// Sleeps `timeout_ms` unless the eventfd is signalled; false when it was.
bool sleep_unless_woken(int wake_fd, int timeout_ms) {
    struct pollfd wake = {wake_fd, POLLIN, 0};
    if (poll(&wake, 1, timeout_ms) > 0 && (wake.revents & POLLIN)) {
        tovarine_linux_drain(wake_fd);
        return false;
    }
    return true;
}

void* read_behind_thread(void* argument) {
    auto* device = static_cast<tovarine_device*>(argument);
    const uint64_t backstop_ns = static_cast<uint64_t>(device->backstop_ms) * 1000000u;
    while (tovarine_device_is_open(device)) {
        const int fd = open_descriptor(device);
        if (fd < 0) break;
        if (tovarine_linux_wait_for_input(fd, device->wake_fd, -1) != wait_result::readable) continue;
        const uint64_t now = monotonic_ns();
        uint64_t last = __atomic_load_n(&device->caller_read_time, __ATOMIC_ACQUIRE);
        if (last > now) last = now;
        if (now - last < backstop_ns) {
            // The caller reads: give it the rest of its time, then look again.
            const uint64_t left_ns = backstop_ns - (now - last);
            sleep_unless_woken(device->wake_fd, static_cast<int>((left_ns + 999999u) / 1000000u));
            continue;
        }
        if (read_waiting(__func__, device, reports_per_exclusion) < 0) break;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int tovarine_device_input_descriptor(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine::record_lock exclusion(device->reader_lock);
    if (!device->is_open) {
        TOVARINE_FAIL("Device is not open.\n");
        TOVARINE_RETURN(-1);
    }
    TOVARINE_RETURN(fcntl(device->fd, F_DUPFD_CLOEXEC, 0));
}

int tovarine_device_read_available(tovarine_device* device, uint32_t max_reports) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(-1);
    __atomic_store_n(&device->caller_read_time, monotonic_ns(), __ATOMIC_RELEASE);
    TOVARINE_RETURN(read_waiting(__func__, device, max_reports));
}

void tovarine_device_read_behind(tovarine_device* device, uint32_t backstop_ms) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    // The caller's time runs from now: input that arrives before its first
    // read is its own for backstop_ms too.
    __atomic_store_n(&device->caller_read_time, monotonic_ns(), __ATOMIC_RELEASE);
    tovarine_linux_start_reader(__func__, device, read_behind_thread, backstop_ms);
    TOVARINE_RETURN();
}

}  // extern "C"
