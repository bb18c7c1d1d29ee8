// Reading on the caller's own thread, with the reader as a backstop.
//
// A caller with an event loop of its own (the Node.js binding) waits on a
// duplicate of the pad's descriptor and reads what arrives with
// tovarine_device_read_available on that loop's thread: one thread wakes
// per report instead of two (a reader, then the loop). The loop may be busy
// for a while, though (a long JavaScript call), and a hidraw descriptor
// keeps only 64 reports, so the reader stays, as a backstop. It waits for
// input as the ordinary reader does, but without a timeout (close signals
// the eventfd). What counts is when a read of the caller last emptied the
// queue (caller_read_time):
//   - input that comes when that was more than backstop_ms ago (a quiet
//     pad, or a busy caller) the backstop reads at once, so a flood that
//     meets a blocked caller loses nothing;
//   - otherwise it sleeps a grace of a millisecond; if input still waits
//     and the caller has not emptied the queue meanwhile, the caller is
//     busy (or reads less than comes);
//   - a busy caller's input the backstop reads as the ordinary reader
//     would, until a read of the caller empties the queue again;
//   - a caller that keeps up it trusts for backstop_ms, asleep, before it
//     watches the descriptor again.
// So a caller that keeps up wakes the backstop about three times per
// backstop_ms while reports flow, and nothing wakes while nothing arrives;
// the first report after a pause costs two wake-ups. A caller that turns
// busy while trusted leaves its input waiting up to backstop_ms: at the
// pad's 1,000 reports a second, 20 of the 64 the queue keeps. Both read
// inside the record's reader exclusion, so the callbacks see the reports in
// the order the pad sent them, whichever thread read them.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>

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
    tovarine::mutex_guard exclusion(device->reader_lock);
    return device->is_open ? device->fd : -1;
}

// Reads and dispatches what waits now, at most `max_reports`, in one
// exclusion; the count, or -1 once the record is closed. `drained` tells
// whether the last read found nothing left.
int read_waiting(const char* function, tovarine_device* device, uint32_t max_reports, bool* drained = nullptr) {
    int count = 0;
    read_outcome outcome = read_outcome::nothing;
    {
        tovarine::mutex_guard exclusion(device->reader_lock);
        if (!device->is_open) return -1;
        while (static_cast<uint32_t>(count) < max_reports &&
               (outcome = tovarine_linux_read_locked(function, device)) == read_outcome::report)
            ++count;
    }
    if (drained != nullptr) *drained = outcome == read_outcome::nothing;
    if (outcome == read_outcome::closed) {
        tovarine_forget_open_device(device);
        return -1;
    }
    return count;
}

// How long input may wait for the caller before the backstop takes it: a
// loop that keeps up reads within microseconds of an arrival, and in a
// flood once per queueful, about every half millisecond. A millisecond is
// one report at the pad's own rate (a flood far beyond it that meets a
// caller turning busy may overflow the queue meanwhile).
constexpr uint64_t arrival_grace_ns = 1000000;

bool input_waits(int fd) {
    struct pollfd input = {fd, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

// Sleeps `ns` unless the eventfd is signalled; false when it was.
bool sleep_unless_woken(int wake_fd, uint64_t ns) {
    struct pollfd wake = {wake_fd, POLLIN, 0};
    const struct timespec timeout = {static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
    if (ppoll(&wake, 1, &timeout, nullptr) > 0 && (wake.revents & POLLIN)) {
        tovarine_linux_drain(wake_fd);
        return false;
    }
    return true;
}

uint64_t caller_read_time(const tovarine_device* device) {
    return __atomic_load_n(&device->caller_read_time, __ATOMIC_ACQUIRE);
}

void* read_behind_thread(void* argument) {
    auto* device = static_cast<tovarine_device*>(argument);
    const uint64_t trust_ns = static_cast<uint64_t>(device->backstop_ms) * 1000000u;
    // While the caller is busy: the time of its last read that emptied the
    // queue, then. The backstop reads all that comes until the caller
    // empties the queue again.
    bool caller_busy = false;
    uint64_t busy_since_read = 0;
    while (tovarine_device_is_open(device)) {
        const int fd = open_descriptor(device);
        if (fd < 0) break;
        if (tovarine_linux_wait_for_input(fd, device->wake_fd, -1) != wait_result::readable) continue;
        const uint64_t arrived = monotonic_ns();
        const uint64_t read_before = caller_read_time(device);
        if (caller_busy && read_before != busy_since_read) caller_busy = false;
        if (!caller_busy && arrived - std::min(arrived, read_before) > trust_ns) {
            // The caller has not emptied the queue for a while (it was
            // quiet, or it is busy): no grace, a flood would fill the queue
            // meanwhile.
            caller_busy = true;
            busy_since_read = read_before;
        }
        if (!caller_busy) {
            if (!sleep_unless_woken(device->wake_fd, arrival_grace_ns)) continue;
            // The caller took it, or it emptied the queue within the grace:
            // it keeps up (a caller in a flood empties it once per turn, and
            // delivers what it read before it reads again).
            const uint64_t last_read = caller_read_time(device);
            const uint64_t now = monotonic_ns();
            if (!input_waits(fd) || now - std::min(now, last_read) < arrival_grace_ns) {
                sleep_unless_woken(device->wake_fd, trust_ns);
                continue;
            }
            caller_busy = true;
            busy_since_read = last_read;
        }
        if (read_waiting(__func__, device, reports_per_exclusion) < 0) break;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int tovarine_device_input_descriptor(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine::mutex_guard exclusion(device->reader_lock);
    if (!device->is_open) {
        TOVARINE_FAIL("Device is not open.\n");
        TOVARINE_RETURN(-1);
    }
    TOVARINE_RETURN(fcntl(device->fd, F_DUPFD_CLOEXEC, 0));
}

int tovarine_device_read_available(tovarine_device* device, uint32_t max_reports) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(-1);
    bool drained = false;
    const int read = read_waiting(__func__, device, max_reports, &drained);
    if (drained) __atomic_store_n(&device->caller_read_time, monotonic_ns(), __ATOMIC_RELEASE);
    TOVARINE_RETURN(read);
}

void tovarine_device_read_behind(tovarine_device* device, uint32_t backstop_ms) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    __atomic_store_n(&device->caller_read_time, 0, __ATOMIC_RELEASE);
    tovarine_linux_start_reader(__func__, device, read_behind_thread, backstop_ms);
    TOVARINE_RETURN();
}

}  // extern "C"
