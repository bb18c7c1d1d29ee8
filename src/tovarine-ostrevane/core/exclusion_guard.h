// A record's reader exclusion (its reader_lock), held for a scope.
//
// A glibc mutex is not fair: a reader that keeps finding reports takes the
// lock again before a thread that waits for it has woken, so a close, a
// region change or a read of the caller could wait for as long as the pad
// floods. So every thread but the record's readers holds the exclusion
// through exclusion_guard, which announces the wait in exclusion_waiters
// until the lock is held; a reader takes it for each report through
// reader_step_guard, which first lets every announced thread in. A waiter
// therefore waits for at most the one report a reader is handling.
#pragma once

#include <pthread.h>
#include <sched.h>

#include "mutex_guard.h"
#include "tovarine/core.h"

namespace tovarine {

namespace exclusion_detail {

inline pthread_mutex_t& announced(tovarine_device* device) {
    __atomic_add_fetch(&device->exclusion_waiters, 1, __ATOMIC_ACQ_REL);
    return device->reader_lock;
}

inline pthread_mutex_t& after_waiters(tovarine_device* device) {
    while (__atomic_load_n(&device->exclusion_waiters, __ATOMIC_ACQUIRE) != 0) sched_yield();
    return device->reader_lock;
}

}  // namespace exclusion_detail

// Any thread but the record's readers.
class exclusion_guard {
public:
    explicit exclusion_guard(tovarine_device* device) : guard_(exclusion_detail::announced(device)) {
        __atomic_sub_fetch(&device->exclusion_waiters, 1, __ATOMIC_ACQ_REL);
    }
    exclusion_guard(const exclusion_guard&) = delete;
    exclusion_guard& operator=(const exclusion_guard&) = delete;

private:
    mutex_guard guard_;
};

// A reader of the record (its reader thread or backstop), for one step.
class reader_step_guard {
public:
    explicit reader_step_guard(tovarine_device* device) : guard_(exclusion_detail::after_waiters(device)) {}
    reader_step_guard(const reader_step_guard&) = delete;
    reader_step_guard& operator=(const reader_step_guard&) = delete;

private:
    mutex_guard guard_;
};

// Whether a thread other than the readers waits for the exclusion now.
inline bool exclusion_wanted(const tovarine_device* device) {
    return __atomic_load_n(&device->exclusion_waiters, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace tovarine
