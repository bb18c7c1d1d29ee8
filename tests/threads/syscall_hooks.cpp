/*
 * Puts a poll() and an ioctl() of the program's own in front of the real ones, with two
 * independent switches. stale_fd is a one-shot atomic that the next matching poll() uses up.
 * `hold` is one mutex-guarded slot through which an ioctl caller and the test hand control back
 * and forth. A test builds a HeldIoctl before the call it should catch, waits with
 * wait_until_held(), disturbs the descriptor, calls release(), and asks reached_another_file()
 * once the held call has returned.
 */
#include "syscall_hooks.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>

namespace {

using poll_function = int (*)(struct pollfd*, nfds_t, int);
using ioctl_function = int (*)(int, unsigned long, ...);

// The next definition after this program's: the preload's, else the C library's.
template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::atomic<int> stale_fd{-1};
std::atomic<bool> stale_handed_out{false};

struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
};

// A descriptor number can be handed out again after a close, so the device and inode pair is
// compared instead. A closed descriptor gives `valid` false.
file_identity identity_of(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return {};
    return {info.st_dev, info.st_ino, true};
}

struct held_call {
    std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;
    unsigned long request = 0;
    file_identity expected;
    bool armed = false;
    bool held = false;
    bool released = false;
    bool reached_other = false;
} hold;

// Holds the caller while the test wants it held; true when `fd` then names
// another file than when the hold was armed.
void hold_if_armed(int fd, unsigned long request) {
    std::unique_lock<std::mutex> lock(hold.mutex);
    if (!hold.armed || fd != hold.fd || request != hold.request) return;
    // Disarmed before the wait, so that a second matching call passes through instead of being
    // held too.
    hold.armed = false;
    hold.held = true;
    hold.changed.notify_all();
    // The wait gives up the mutex, which lets release() and wait_until_held() take it. A release()
    // that came before the call is kept in `released`, so the call then goes straight on.
    hold.changed.wait(lock, [] { return hold.released; });
    const file_identity now = identity_of(fd);
    hold.reached_other = !now.valid || now.device != hold.expected.device || now.inode != hold.expected.inode;
}

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    static const poll_function next = next_definition<poll_function>("poll");
    const int fd = stale_fd.load();
    if (fd >= 0) {
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].fd != fd || !(fds[i].events & POLLIN)) continue;
            int expected = fd;
            // When two threads poll the same descriptor, one wins the exchange and the other goes
            // on to the real poll().
            if (!stale_fd.compare_exchange_strong(expected, -1)) break;
            for (nfds_t k = 0; k < count; ++k) fds[k].revents = k == i ? POLLIN : 0;
            stale_handed_out = true;
            return 1;
        }
    }
    return next(fds, count, timeout);
}

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW {
    static const ioctl_function next = next_definition<ioctl_function>("ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    hold_if_armed(fd, request);
    return next(fd, request, argument);
}

namespace syscall_hooks {

void fake_readiness_once(int fd) {
    // Cleared before arming: the other way round, a poll() in between could set the flag and have
    // it wiped.
    stale_handed_out = false;
    stale_fd = fd;
}

bool readiness_faked() { return stale_handed_out.load(); }

HeldIoctl::HeldIoctl(int fd, unsigned long request) {
    std::lock_guard<std::mutex> lock(hold.mutex);
    hold.fd = fd;
    hold.request = request;
    hold.expected = identity_of(fd);
    hold.armed = true;
    hold.held = false;
    hold.released = false;
    hold.reached_other = false;
}

HeldIoctl::~HeldIoctl() {
    release();
    std::lock_guard<std::mutex> lock(hold.mutex);
    hold.armed = false;
}

bool HeldIoctl::wait_until_held(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(hold.mutex);
    return hold.changed.wait_for(lock, limit, [] { return hold.held; });
}

void HeldIoctl::release() {
    std::lock_guard<std::mutex> lock(hold.mutex);
    hold.released = true;
    hold.changed.notify_all();
}

bool HeldIoctl::reached_another_file() const {
    std::lock_guard<std::mutex> lock(hold.mutex);
    return hold.reached_other;
}

}  // namespace syscall_hooks
