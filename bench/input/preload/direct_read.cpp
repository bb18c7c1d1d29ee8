// Preloaded in front of libumockdev-preload so that the benchmark measures the
// library's input path, not umockdev's: umockdev sends every read() of an
// emulated node to the testbed's worker thread and back (about 150 us each).
//
// open() of a /dev/hidraw* path still goes to umockdev (the node, its ioctl
// socket and its bookkeeping stay as they are); beside the descriptor it
// returns, this library keeps a duplicate of it (the descriptor's own input
// queue) and sends read(), poll() and select() of the descriptor to the
// duplicate. ioctl() stays with umockdev; close() closes both.
//
// Only what the device library's Linux reader uses is covered: no dup(),
// no fcntl(F_DUPFD), no epoll.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxFd = 4096;
constexpr char kNodePrefix[] = "/dev/hidraw";

// FIFO descriptor + 1 for each umockdev descriptor of a hidraw node, 0 for
// any other descriptor (zero-initialised, so valid before any constructor).
std::atomic<int> fifo_of[kMaxFd];
std::atomic<unsigned long> direct_reads;

template <typename Fn>
Fn next(const char* name) {
    static_assert(sizeof(Fn) == sizeof(void*), "function pointer");
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "direct-read preload: no next %s\n", name);
        abort();
    }
    Fn fn;
    memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

#define NEXT(name) (next<decltype(&::name)>(#name))

int fifo_for(int fd) {
    if (fd < 0 || fd >= kMaxFd) return -1;
    return fifo_of[fd].load(std::memory_order_acquire) - 1;
}

bool is_node(const char* path) { return path && strncmp(path, kNodePrefix, sizeof kNodePrefix - 1) == 0; }

// After umockdev opened `path` as `fd`: the descriptor holds its own input
// queue (the virtual pad's queue preload put it there), which this library
// reads through a duplicate of its own, past umockdev's read().
void attach_fifo(const char* path, int fd, int) {
    if (fd < 0 || fd >= kMaxFd || !getenv("UMOCKDEV_DIR") || !is_node(path)) return;
    int fifo = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fifo < 0) {
        fprintf(stderr, "direct-read preload: cannot duplicate %s; reads of it stay with umockdev\n", path);
        return;
    }
    int old = fifo_of[fd].exchange(fifo + 1, std::memory_order_acq_rel);
    if (old > 0) syscall(SYS_close, old - 1);
}

// Replaces mapped descriptors of `fds` in place; returns whether any was.
bool map_pollfds(struct pollfd* fds, nfds_t count, int* original) {
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) {
        original[i] = fds[i].fd;
        int fifo = fifo_for(fds[i].fd);
        if (fifo >= 0) {
            fds[i].fd = fifo;
            any = true;
        }
    }
    return any;
}

void unmap_pollfds(struct pollfd* fds, nfds_t count, const int* original) {
    for (nfds_t i = 0; i < count; ++i) fds[i].fd = original[i];
}

constexpr nfds_t kMaxPollFds = 64;

template <typename Call>
int poll_mapped(struct pollfd* fds, nfds_t count, Call call) {
    int original[kMaxPollFds];
    if (count > kMaxPollFds || !map_pollfds(fds, count, original)) return call();
    int result = call();
    unmap_pollfds(fds, count, original);
    return result;
}

// Moves mapped descriptors of one fd_set to their FIFOs; `width` grows to
// cover them. Keeps the moves to translate the result back.
struct SelectMap {
    int from[16], to[16];
    int count = 0;
};

bool map_set(fd_set* set, int nfds, int* width, SelectMap* map) {
    if (!set) return false;
    bool any = false;
    for (int fd = 0; fd < nfds && fd < FD_SETSIZE; ++fd) {
        if (!FD_ISSET(fd, set)) continue;
        int fifo = fifo_for(fd);
        if (fifo < 0 || fifo >= FD_SETSIZE || map->count == 16) continue;
        // The FIFO descriptors are never handed out, so no caller's set holds one.
        FD_CLR(fd, set);
        FD_SET(fifo, set);
        map->from[map->count] = fd;
        map->to[map->count] = fifo;
        ++map->count;
        any = true;
        if (fifo + 1 > *width) *width = fifo + 1;
    }
    return any;
}

void unmap_set(fd_set* set, const SelectMap& map) {
    if (!set) return;
    for (int i = 0; i < map.count; ++i) {
        bool ready = FD_ISSET(map.to[i], set);
        FD_CLR(map.to[i], set);
        if (ready) FD_SET(map.from[i], set);
    }
}

template <typename Call>
int select_mapped(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, Call call) {
    SelectMap maps[3];
    fd_set* sets[3] = {readfds, writefds, exceptfds};
    int width = nfds;
    bool any = false;
    for (int i = 0; i < 3; ++i) any |= map_set(sets[i], nfds, &width, &maps[i]);
    if (!any) return call(nfds);
    int result = call(width);
    for (int i = 0; i < 3; ++i) unmap_set(sets[i], maps[i]);
    return result;
}

int mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

}  // namespace

// ---- interposed calls -----------------------------------------------------

EXPORT int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = mode_argument(flags, args);
    va_end(args);
    static auto real = NEXT(open);
    int fd = real(path, flags, mode);
    attach_fifo(path, fd, flags);
    return fd;
}

EXPORT int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int mode = mode_argument(flags, args);
    va_end(args);
    static auto real = NEXT(open64);
    int fd = real(path, flags, mode);
    attach_fifo(path, fd, flags);
    return fd;
}

EXPORT int __open_2(const char* path, int flags) {
    static auto real = next<int (*)(const char*, int)>("__open_2");
    int fd = real(path, flags);
    attach_fifo(path, fd, flags);
    return fd;
}

EXPORT int __open64_2(const char* path, int flags) {
    static auto real = next<int (*)(const char*, int)>("__open64_2");
    int fd = real(path, flags);
    attach_fifo(path, fd, flags);
    return fd;
}

EXPORT ssize_t read(int fd, void* buffer, size_t count) {
    static auto real = NEXT(read);
    int fifo = fifo_for(fd);
    if (fifo < 0) return real(fd, buffer, count);
    direct_reads.fetch_add(1, std::memory_order_relaxed);
    return real(fifo, buffer, count);
}

EXPORT ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
    static auto real = next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
    int fifo = fifo_for(fd);
    if (fifo < 0) return real(fd, buffer, count, size);
    direct_reads.fetch_add(1, std::memory_order_relaxed);
    return real(fifo, buffer, count, size);
}

EXPORT int poll(struct pollfd* fds, nfds_t count, int timeout) {
    static auto real = NEXT(poll);
    return poll_mapped(fds, count, [&] { return real(fds, count, timeout); });
}

EXPORT int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t size) {
    static auto real = next<int (*)(struct pollfd*, nfds_t, int, size_t)>("__poll_chk");
    return poll_mapped(fds, count, [&] { return real(fds, count, timeout, size); });
}

EXPORT int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
    static auto real = NEXT(ppoll);
    return poll_mapped(fds, count, [&] { return real(fds, count, timeout, mask); });
}

EXPORT int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout) {
    static auto real = NEXT(select);
    return select_mapped(nfds, readfds, writefds, exceptfds,
                         [&](int width) { return real(width, readfds, writefds, exceptfds, timeout); });
}

EXPORT int pselect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timespec* timeout,
                   const sigset_t* mask) {
    static auto real = NEXT(pselect);
    return select_mapped(nfds, readfds, writefds, exceptfds,
                         [&](int width) { return real(width, readfds, writefds, exceptfds, timeout, mask); });
}

EXPORT int close(int fd) {
    static auto real = NEXT(close);
    if (fd >= 0 && fd < kMaxFd) {
        int fifo = fifo_of[fd].exchange(0, std::memory_order_acq_rel) - 1;
        if (fifo >= 0) syscall(SYS_close, fifo);
    }
    return real(fd);
}

// How many read() calls went to a FIFO directly: the benchmark's proof that
// this library is in front of umockdev's.
EXPORT unsigned long tovarine_bench_direct_reads(void) { return direct_reads.load(std::memory_order_relaxed); }
