// libtovarine-virtual-pad-preload.so: preloaded in front of
// libumockdev-preload, it gives every open descriptor of a virtual pad's
// hidraw node an input-report queue of its own, as the kernel's hidraw does.
//
// umockdev opens the node's file in the testbed, which all openers share, so
// one report would reach one reader only. Here open() of /dev/hidraw* goes to
// umockdev first (the node, its ioctl socket and umockdev's bookkeeping stay
// as they are); then the testbed hands over, through its queue socket, the
// read end of a fresh pipe, which replaces the file behind the descriptor
// (dup3 onto the same number, so umockdev still answers its ioctls).
// select() and poll() then see that descriptor's own queue, and read(),
// which still goes through umockdev (its answer for an unplugged pad is EIO),
// takes from it. When the pad is unplugged the testbed closes the pipe's
// other end: poll() reports POLLHUP and read() fails with EIO, as hidraw does.
// (Reading the pipe directly would be faster, but umockdev's round trip is
// also what lets ThreadSanitizer see the injecting thread happen before the
// reading one.)
// fstat() of the descriptor tells the node's character device, as for a real
// node (hidapi looks the device up by it).
//
// The socket calls are made as system calls, past umockdev's wrappers, which
// would otherwise redirect or count them.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

#include "queue_protocol.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxFd = 4096;
constexpr int kAnswerWaitMs = 10000;

// 1 for a descriptor that holds a queue of ours, and its node's device
// number (0: unknown); zero-initialised, so valid before any constructor runs.
std::atomic<unsigned char> queued[kMaxFd];
std::atomic<dev_t> node_device[kMaxFd];

// The next definition of a wrapped call (umockdev's, then libc's), looked up
// on first use. Kept in atomics rather than function-local statics, whose
// guards would need the C++ runtime, which this library does without.
template <typename Fn>
class Next {
public:
    explicit constexpr Next(const char* name) : name_(name) {}
    Fn get() {
        Fn fn = fn_.load(std::memory_order_acquire);
        if (fn) return fn;
        void* symbol = dlsym(RTLD_NEXT, name_);
        if (!symbol) {
            fprintf(stderr, "virtual pad preload: no next %s\n", name_);
            abort();
        }
        memcpy(&fn, &symbol, sizeof fn);
        fn_.store(fn, std::memory_order_release);
        return fn;
    }

private:
    const char* name_;
    std::atomic<Fn> fn_{nullptr};
};

Next<int (*)(int)> next_close("close");
Next<int (*)(const char*, int, ...)> next_open("open"), next_open64("open64");
Next<int (*)(const char*, int)> next_open_2("__open_2"), next_open64_2("__open64_2");
Next<int (*)(int, int)> next_dup2("dup2");
Next<int (*)(int, int, int)> next_dup3("dup3");
Next<int (*)(int, struct stat*)> next_fstat("fstat");
Next<int (*)(int, struct stat64*)> next_fstat64("fstat64");

bool is_queued(int fd) { return fd >= 0 && fd < kMaxFd && queued[fd].load(std::memory_order_acquire); }
void mark(int fd, bool value, dev_t device = 0) {
    if (fd < 0 || fd >= kMaxFd) return;
    node_device[fd].store(value ? device : 0, std::memory_order_relaxed);
    queued[fd].store(value ? 1 : 0, std::memory_order_release);
}
dev_t device_of(int fd) { return is_queued(fd) ? node_device[fd].load(std::memory_order_relaxed) : 0; }

// The device number umockdev noted for `node` ("/dev/hidraw0"): the link
// $UMOCKDEV_DIR/dev/.node/hidraw0 reads "MAJOR:MINOR".
dev_t node_device_number(const char* root, const char* node) {
    char link[4096], target[64];
    if (snprintf(link, sizeof link, "%s/dev/.node/%s", root, node + strlen("/dev/")) >= int(sizeof link)) return 0;
    const long length = syscall(SYS_readlink, link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = '\0';
    unsigned major_number = 0, minor_number = 0;
    return sscanf(target, "%u:%u", &major_number, &minor_number) == 2 ? makedev(major_number, minor_number) : 0;
}

template <typename Stat>
void as_device(int fd, Stat* st) {
    const dev_t device = device_of(fd);
    if (!device) return;
    st->st_mode = (st->st_mode & 07777) | S_IFCHR;
    st->st_rdev = device;
}

long sys_close(int fd) { return syscall(SYS_close, fd); }

// Asks the testbed for a queue of `node`. Returns the pipe's read end, -1
// with errno ENODEV when the testbed has no pad there, or -2 when this is no
// testbed of ours (no queue socket): the descriptor then stays as umockdev
// made it.
int request_queue(const char* node) {
    const char* root = getenv("UMOCKDEV_DIR");
    if (!root) return -2;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (snprintf(address.sun_path, sizeof address.sun_path, "%s%s", root, virtual_pad::kQueueSocket) >=
        int(sizeof address.sun_path))
        return -2;
    int sock = int(syscall(SYS_socket, AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock < 0) return -2;
    if (syscall(SYS_connect, sock, &address, sizeof address) != 0) {
        sys_close(sock);
        return -2;
    }
    char request[256];
    const int length = snprintf(request, sizeof request, "%s\n", node);
    int result = -1;
    if (length > 0 && length < int(sizeof request) &&
        syscall(SYS_sendto, sock, request, size_t(length), MSG_NOSIGNAL, nullptr, 0) == length) {
        pollfd ready = {sock, POLLIN, 0};
        char byte = 0;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        iovec data = {&byte, 1};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (syscall(SYS_poll, &ready, 1, kAnswerWaitMs) == 1 &&
            syscall(SYS_recvmsg, sock, &message, MSG_CMSG_CLOEXEC) == 1 && byte == virtual_pad::kQueueGranted) {
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
                memcpy(&result, CMSG_DATA(header), sizeof result);
        }
    }
    sys_close(sock);
    if (result < 0) errno = ENODEV;
    return result;
}

// After umockdev opened `path` as `fd`: puts the descriptor's own queue
// behind it. Returns `fd`, or -1 (descriptor closed, errno set) when the pad
// went away meanwhile.
int attach_queue(const char* path, int fd, int flags) {
    const size_t prefix = strlen(virtual_pad::kQueuedNodePrefix);
    if (fd < 0 || !path || strncmp(path, virtual_pad::kQueuedNodePrefix, prefix) != 0) return fd;
    const int saved = errno;
    const int queue = request_queue(path);
    if (queue == -2) {
        errno = saved;
        return fd;
    }
    if (queue < 0 || fd >= kMaxFd || syscall(SYS_dup3, queue, fd, flags & O_CLOEXEC) != fd) {
        const int error = queue < 0 ? errno : EMFILE;
        if (queue >= 0) sys_close(queue);
        next_close.get()(fd);
        errno = error;
        return -1;
    }
    sys_close(queue);
    if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    mark(fd, true, node_device_number(getenv("UMOCKDEV_DIR"), path));
    errno = saved;
    return fd;
}

int mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

}  // namespace

EXPORT int close(int fd) {
    mark(fd, false);
    return next_close.get()(fd);
}

EXPORT int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_argument(flags, args);
    va_end(args);
    return attach_queue(path, next_open.get()(path, flags, mode), flags);
}

EXPORT int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int mode = mode_argument(flags, args);
    va_end(args);
    return attach_queue(path, next_open64.get()(path, flags, mode), flags);
}

EXPORT int __open_2(const char* path, int flags) { return attach_queue(path, next_open_2.get()(path, flags), flags); }

EXPORT int __open64_2(const char* path, int flags) {
    return attach_queue(path, next_open64_2.get()(path, flags), flags);
}

// A descriptor number that gets another file is no queue of ours any more.
EXPORT int dup2(int from, int to) {
    const int result = next_dup2.get()(from, to);
    if (result >= 0 && from != to) mark(to, is_queued(from), device_of(from));
    return result;
}

EXPORT int dup3(int from, int to, int flags) {
    const int result = next_dup3.get()(from, to, flags);
    if (result >= 0) mark(to, is_queued(from), device_of(from));
    return result;
}

EXPORT int fstat(int fd, struct stat* st) {
    const int result = next_fstat.get()(fd, st);
    if (result == 0) as_device(fd, st);
    return result;
}

EXPORT int fstat64(int fd, struct stat64* st) {
    const int result = next_fstat64.get()(fd, st);
    if (result == 0) as_device(fd, st);
    return result;
}
