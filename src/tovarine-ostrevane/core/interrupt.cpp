// The interrupt of a record's waits (tovarine_interrupt_device).
//
// Who owns what: the state hangs off the record's `interrupt` pointer. The
// core makes it when listing hands the record out (so interrupting a listed
// record never allocates, and is safe in a signal handler), or at the first
// tovarine_interrupt_device of a record that did not come from listing;
// either way it is published with one compare-and-swap, so two threads never
// both install one. tovarine_free_device_list frees it with the record: no
// wait or interrupt runs on a record being freed. A wait never makes one: a
// record that has none (one a caller built itself) sleeps plainly, and a
// caller that frees such a record itself leaks nothing.
//
// The flag says whether the interrupt is set; the eventfd is what a wait
// sleeps on, so setting the flag and writing the eventfd wakes it at once.
// A wait looks at the flag before it sleeps and after it wakes, so an
// interrupt set before the wait began ends it too.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "device_internal.h"
#include "tovarine-debug/log.h"

namespace {

struct wait_interrupt {
    std::atomic<bool> set{false};
    int fd = -1;
};

wait_interrupt* find(const tovarine_device* device) {
    return static_cast<wait_interrupt*>(__atomic_load_n(&device->interrupt, __ATOMIC_ACQUIRE));
}

wait_interrupt* find_or_make(tovarine_device* device) {
    if (wait_interrupt* existing = find(device)) return existing;
    auto* made = new (std::nothrow) wait_interrupt();
    if (!made) return nullptr;
    made->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    void* expected = nullptr;
    if (__atomic_compare_exchange_n(&device->interrupt, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    if (made->fd >= 0) close(made->fd);
    delete made;
    return static_cast<wait_interrupt*>(expected);
}

}  // namespace

void tovarine_prepare_interrupt(tovarine_device* device) { find_or_make(device); }

void tovarine_release_interrupt(tovarine_device* device) {
    wait_interrupt* state = find(device);
    if (!state) return;
    device->interrupt = nullptr;
    if (state->fd >= 0) close(state->fd);
    delete state;
}

bool tovarine_interruptible_sleep(tovarine_device* device, unsigned milliseconds) {
    wait_interrupt* state = device ? find(device) : nullptr;
    if (!state || state->fd < 0) {
        // Without an eventfd the wait still works, only not interruptibly.
        if (state && state->set.load()) return false;
        usleep(milliseconds * 1000);
        return true;
    }
    if (state->set.load()) return false;
    struct pollfd wake = {state->fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wake, 1, static_cast<int>(milliseconds));
    } while (ready < 0 && errno == EINTR && !state->set.load());
    return !state->set.load();
}

extern "C" {

int tovarine_interrupt_device(tovarine_device* device) {
    if (!device) return 0;
    wait_interrupt* state = find_or_make(device);
    if (!state) return 0;
    state->set.store(true);
    if (state->fd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(state->fd, &one, sizeof one);
        (void)written;  // a full counter wakes the waiter as well
    }
    return 1;
}

int tovarine_clear_device_interrupt(tovarine_device* device) {
    if (!device) return 0;
    wait_interrupt* state = find(device);
    if (!state) return 1;
    state->set.store(false);
    if (state->fd >= 0) {
        uint64_t count;
        ssize_t got = read(state->fd, &count, sizeof count);
        (void)got;  // EAGAIN when nothing was pending
    }
    return 1;
}

int tovarine_device_interrupted(tovarine_device* device) {
    if (!device) return 0;
    wait_interrupt* state = find(device);
    return state && state->set.load() ? 1 : 0;
}

}  // extern "C"
