// Ends the test program when a drawing call does not return in time.  Calls
// whose walks follow the coordinates instead of the bitmap take seconds to
// forever; the bound here is a thousand times what a walk clipped to the
// bitmap needs, and only a guard: the speed itself is measured by the
// benchmarks in bench/graphics.
#ifndef TOVARINE_TESTS_GRAPHICS_HANG_GUARD_H
#define TOVARINE_TESTS_GRAPHICS_HANG_GUARD_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangGuard {
public:
    explicit HangGuard(std::string what, std::chrono::milliseconds limit = std::chrono::seconds(1))
        : what_(std::move(what)), watcher_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "hang guard: %s did not return within %lld ms\n", what_.c_str(),
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          }) {}

    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        watcher_.join();
    }

    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

// Runs call() under a guard named `what`.
template <typename F>
void guarded(const std::string& what, F&& call, std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    HangGuard guard(what, limit);
    call();
}

#endif
