// The one way the libraries hold a POSIX mutex: for a scope, released on
// every way out of it, so no path can forget an unlock.
#pragma once

#include <pthread.h>

namespace tovarine {

class mutex_guard {
public:
    explicit mutex_guard(pthread_mutex_t& mutex) : mutex_(mutex), result_(pthread_mutex_lock(&mutex)) {}
    ~mutex_guard() {
        if (result_ == 0) pthread_mutex_unlock(&mutex_);
    }
    mutex_guard(const mutex_guard&) = delete;
    mutex_guard& operator=(const mutex_guard&) = delete;

    // The lock call's POSIX result: 0 when the mutex is held.
    int result() const { return result_; }

private:
    pthread_mutex_t& mutex_;
    const int result_;
};

}  // namespace tovarine
