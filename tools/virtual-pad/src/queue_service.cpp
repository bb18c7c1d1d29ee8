// Hands each open of a pad's node a queue of its own (queue_service.h).
#include "queue_service.h"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pad_device.h"
#include "queue_protocol.h"

namespace virtual_pad {

namespace {

// A client that connects and says nothing must not hold up the others long.
constexpr int kRequestWaitMs = 2000;
// Checked before each recv, so a request can still grow by one 64-byte chunk past it: from 255
// bytes to at most 319. A newline in that last chunk still counts.
constexpr size_t kMaxRequest = 256;

// The node named by one request line; empty when none came in time.
std::string read_request(int connection) {
    std::string request;
    char chunk[64];
    while (request.size() < kMaxRequest && request.find('\n') == std::string::npos) {
        pollfd ready = {connection, POLLIN, 0};
        // Anything but 1 ends the request: 0 is the timeout, -1 an error. Either way the caller
        // sees an empty node and closes the connection without an answer.
        if (poll(&ready, 1, kRequestWaitMs) != 1) return std::string();
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) return std::string();
        request.append(chunk, size_t(got));
    }
    const size_t end = request.find('\n');
    return end == std::string::npos ? std::string() : request.substr(0, end);
}

// Sends one data byte with the descriptor attached as ancillary data. The kernel puts its own
// reference into the message, so the caller still owns `fd` and has to close it.
void send_descriptor(int connection, int fd) {
    char byte = kQueueGranted;
    // Aligned because CMSG_FIRSTHDR returns a cmsghdr pointer into this array. CMSG_SPACE counts
    // the trailing padding, CMSG_LEN below does not.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec data = {&byte, 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE return; without it SIGPIPE could end the
    // whole process.
    if (sendmsg(connection, &message, MSG_NOSIGNAL) != 1) {
        // The opener gave up waiting; its open has failed already.
    }
}

}  // namespace

QueueService::QueueService(const std::string& root_dir, Find find)
    : find_(std::move(find)), path_(root_dir + kQueueSocket) {
    g_mkdir_with_parents(path_.substr(0, path_.rfind('/')).c_str(), 0755);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, since strcpy needs one more byte for the
    // NUL.
    if (path_.size() >= sizeof address.sun_path) {
        fprintf(stderr, "virtual pad: queue socket path too long: %s\n", path_.c_str());
        return;
    }
    std::strcpy(address.sun_path, path_.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by an earlier run would make bind fail with EADDRINUSE.
    unlink(path_.c_str());
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0) {
        fprintf(stderr, "virtual pad: cannot listen on %s: %s\n", path_.c_str(), strerror(errno));
        return;
    }
    wake_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because serve() reads listener_ and wake_ from its first pass on. After an
    // early return there is no thread, which the destructor tells by joinable().
    thread_ = std::thread([this] { serve(); });
}

QueueService::~QueueService() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (write(wake_, &one, sizeof one) < 0) { /* the thread then ends with the process */
        }
        // Joined before the descriptors are closed, as serve() still polls them until it returns.
        // The eventfd's counter is never read back, so a wake written while a client is being
        // answered is still seen at the next poll.
        thread_.join();
    }
    if (listener_ >= 0) close(listener_);
    if (wake_ >= 0) close(wake_);
    unlink(path_.c_str());
}

void QueueService::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listener, so stopping wins over connections that are still waiting.
        if (fds[1].revents) return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        close(connection);
    }
}

void QueueService::answer(int connection) {
    const std::string node = read_request(connection);
    if (node.empty()) return;
    const std::shared_ptr<PadDevice> device = find_(node);
    const int queue = device ? device->open_queue() : -1;
    if (queue < 0) return;  // no pad there (now): the opener's open fails with ENODEV
    send_descriptor(connection, queue);
    // The message carries its own reference. Keeping this one would leak a descriptor per open and
    // hold the pipe's read end open after the opener has closed its own.
    close(queue);
}

}  // namespace virtual_pad
