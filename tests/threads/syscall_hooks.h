// Test-only stand-ins for poll() and ioctl(). Defined in the test program,
// they come before the C library's (and the virtual pad's preload) for every
// caller in the process, and pass each call on unchanged until a test arms
// them. They let a test put the reader thread and a feature transfer in the
// exact interleaving that a loaded machine produces only now and then.
#pragma once

#include <chrono>

namespace syscall_hooks {

// The next poll() that waits for input on `fd` returns at once and says that
// `fd` is readable, with nothing to read: readiness that went stale between
// the wait and the read, as when another reader of the node took the report.
void fake_readiness_once(int fd);
// True once that poll() has returned.
bool readiness_faked();

// Holds the next ioctl(fd, request, ...) before it reaches the system until
// release(), and notes whether `fd` still named the same open file when the
// call went on. One at a time; the destructor releases a held call.
class HeldIoctl {
public:
    HeldIoctl(int fd, unsigned long request);
    ~HeldIoctl();
    HeldIoctl(const HeldIoctl&) = delete;
    HeldIoctl& operator=(const HeldIoctl&) = delete;

    // True once the call is being held (at most `limit`).
    bool wait_until_held(std::chrono::milliseconds limit);
    void release();
    // True when the call went on with `fd` closed or naming another file.
    bool reached_another_file() const;
};

}  // namespace syscall_hooks
