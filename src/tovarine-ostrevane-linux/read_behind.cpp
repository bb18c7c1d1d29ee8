// Reading on the caller's own thread, with the reader as a backstop.
//
// A caller with an event loop of its own (the Node.js binding) waits on a
// duplicate of the pad's descriptor and reads what arrives with
// tovarine_device_read_available on that loop's thread: one thread wakes
// per report instead of two (a reader, then the loop). The loop may be busy
// for a while, though (a long JavaScript call), and a hidraw descriptor
// keeps only 64 reports, so the reader stays, as a backstop, in one of two
// modes:
//
// Watching (it reads nothing). It waits for input as the ordinary reader
// does, but without a timeout (close signals the eventfd). What counts is
// when a read of the caller last emptied the queue (caller_read_time):
//   - input that comes when that was longer than the trust ago (a quiet pad,
//     or a busy caller) it takes at once, so a flood that meets a blocked
//     caller loses nothing;
//   - otherwise it sleeps a grace; if input still waits and the caller has
//     not emptied the queue meanwhile, the caller is busy (or reads less
//     than comes) and it takes the input;
//   - a caller that took it it trusts, asleep, before it watches again.
// The trust is backstop_ms while reports come at a pad's own pace and
// shrinks with the rate (the time 32 reports take to come), the grace is a
// millisecond or the time of 8 reports: what a caller that turns busy
// meanwhile leaves waiting stays well inside the 64 the queue keeps. So a
// caller that keeps up wakes the backstop about three times per trust while
// reports flow, and nothing wakes it while nothing arrives.
//
// Reading. It reads one report per take of the exclusion, as the ordinary
// reader does, lets any thread that waits for the exclusion in first
// (exclusion_guard.h), and hands back as soon as the caller begins a read of
// its own (caller_reads moves on, which the caller does before it waits for
// the exclusion). So the caller never waits for more than the one report the
// backstop is reading, however fast reports come. It also hands back when
// it finds nothing waiting and the caller has emptied the queue since.
//
// Both read inside the record's reader exclusion, so the callbacks see the
// reports in the order the pad sent them, whichever thread read them.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>

#include "core/device_internal.h"
#include "core/exclusion_guard.h"
#include "linux_internal.h"
#include "tovarine-debug/log.h"
#include "tovarine/linux.h"

namespace {

constexpr uint64_t ns_per_ms = 1000000;

uint64_t monotonic_ns() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t load(const uint64_t& value) { return __atomic_load_n(&value, __ATOMIC_ACQUIRE); }

// The pad's descriptor while the record is open, else -1.
int open_descriptor(tovarine_device* device) {
    tovarine::reader_step_guard exclusion(device);
    return device->is_open ? device->fd : -1;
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

// How long a caller is trusted, and how long input may wait for it, at the
// rate reports have come lately.
struct pace {
    uint64_t trust_ns;
    uint64_t grace_ns;
};

class rate_meter {
public:
    explicit rate_meter(uint64_t longest_trust_ns) : longest_trust_ns_(longest_trust_ns) {}

    // Measured over at least a millisecond; a rate falls back as soon as a
    // longer interval shows fewer reports.
    pace at(uint64_t now, uint64_t reports) {
        if (now - since_ >= ns_per_ms) {
            const uint64_t count = reports - reports_then_;
            ns_per_report_ = count == 0 ? UINT64_MAX : (now - since_) / count;
            since_ = now;
            reports_then_ = reports;
        }
        const uint64_t per_report = std::max<uint64_t>(ns_per_report_, 1);
        const uint64_t trust = per_report > longest_trust_ns_ / 32 ? longest_trust_ns_ : 32 * per_report;
        const uint64_t grace = per_report > ns_per_ms / 8 ? ns_per_ms : 8 * per_report;
        return pace{std::max<uint64_t>(trust, 200000), std::max<uint64_t>(std::min(grace, trust), 50000)};
    }

private:
    uint64_t longest_trust_ns_;
    uint64_t since_ = 0;
    uint64_t reports_then_ = 0;
    uint64_t ns_per_report_ = UINT64_MAX;
};

// Reads until the caller begins a read of its own, or until nothing waits
// and the caller has emptied the queue since the backstop took over. While
// nothing comes it waits without a timeout, as the ordinary reader does: a
// caller that has gone quiet wakes it with its next read, when input comes.
// False once the record is closed.
bool read_for_caller(tovarine_device* device, int fd) {
    const uint64_t reads_before = load(device->caller_reads);
    const uint64_t emptied_before = load(device->caller_read_time);
    while (load(device->caller_reads) == reads_before && !tovarine::exclusion_wanted(device)) {
        switch (tovarine_linux_read_step("read_behind_thread", device, nullptr)) {
            case read_outcome::closed:
            case read_outcome::not_open: return false;
            case read_outcome::report: continue;
            case read_outcome::nothing: break;
        }
        if (load(device->caller_read_time) != emptied_before) return true;
        if (tovarine_linux_wait_for_input(fd, device->wake_fd, -1) == wait_result::woken) return true;
    }
    return true;
}

void* read_behind_thread(void* argument) {
    auto* device = static_cast<tovarine_device*>(argument);
    rate_meter meter(static_cast<uint64_t>(device->backstop_ms) * ns_per_ms);
    while (tovarine_device_is_open(device)) {
        const int fd = open_descriptor(device);
        if (fd < 0) break;
        if (tovarine_linux_wait_for_input(fd, device->wake_fd, -1) != wait_result::readable) continue;
        const uint64_t arrived = monotonic_ns();
        const pace now = meter.at(arrived, load(device->reports_read));
        // A caller on its way to the exclusion takes this input itself.
        bool take = !tovarine::exclusion_wanted(device) &&
                    arrived - std::min(arrived, load(device->caller_read_time)) > now.trust_ns;
        if (!take) {
            if (!sleep_unless_woken(device->wake_fd, now.grace_ns)) continue;
            const uint64_t checked = monotonic_ns();
            take = !tovarine::exclusion_wanted(device) && tovarine_linux_input_waits(fd) &&
                   checked - std::min(checked, load(device->caller_read_time)) >= now.grace_ns;
            if (!take) {
                // The caller took it, or emptied the queue within the grace: it keeps up.
                sleep_unless_woken(device->wake_fd, now.trust_ns);
                continue;
            }
        }
        if (!read_for_caller(device, fd)) break;
    }
    return nullptr;
}

}  // namespace

extern "C" {

int tovarine_device_input_descriptor(tovarine_device* device) {
    TOVARINE_ENTER();
    tovarine::exclusion_guard exclusion(device);
    if (!device->is_open) {
        TOVARINE_FAIL("Device is not open.\n");
        TOVARINE_RETURN(-1);
    }
    TOVARINE_RETURN(fcntl(device->fd, F_DUPFD_CLOEXEC, 0));
}

int tovarine_device_read_available(tovarine_device* device, uint32_t max_reports) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN(-1);
    // Counted before the wait for the exclusion: a reading backstop hands back.
    __atomic_add_fetch(&device->caller_reads, 1, __ATOMIC_ACQ_REL);
    int count = 0;
    read_outcome outcome = read_outcome::nothing;
    bool open;
    {
        tovarine::exclusion_guard exclusion(device);
        open = device->is_open != 0;
        while (open && static_cast<uint32_t>(count) < max_reports &&
               (outcome = tovarine_linux_read_locked(__func__, device)) == read_outcome::report)
            ++count;
    }
    if (!open) TOVARINE_RETURN(-1);
    if (outcome == read_outcome::closed) {
        tovarine_forget_open_device(device);
        TOVARINE_RETURN(-1);
    }
    if (outcome == read_outcome::nothing) __atomic_store_n(&device->caller_read_time, monotonic_ns(), __ATOMIC_RELEASE);
    TOVARINE_RETURN(count);
}

void tovarine_device_read_behind(tovarine_device* device, uint32_t backstop_ms) {
    TOVARINE_ENTER();
    if (TOVARINE_REFUSED_IN_INPUT_CALLBACK()) TOVARINE_RETURN();
    __atomic_store_n(&device->caller_read_time, 0, __ATOMIC_RELEASE);
    tovarine_linux_start_reader(__func__, device, read_behind_thread, backstop_ms);
    TOVARINE_RETURN();
}

}  // extern "C"
