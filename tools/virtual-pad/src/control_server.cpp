// The control socket: an accept thread waits on the listening socket and an
// eventfd; each connection gets a thread of its own, so a slow stroke on one
// connection does not hold up another. A connection ends when its client
// closes or half-closes it: its descriptor is closed and its thread joined
// then, so a client that connects once per request leaves nothing behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "virtual_pad/virtual_pad.h"

namespace virtual_pad {

namespace {

// One client's connection. `fd` is -1 once the connection has ended and its
// descriptor is closed; `ended` tells the acceptor that its thread may be joined.
struct Connection {
    int fd = -1;
    bool ended = false;
    std::thread thread;
};

// Sends all of `text`; false when the client has gone.
bool send_all(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

struct ControlServer::Impl {
    Testbed& testbed;
    int listener = -1, wake = -1;
    // Held in reserve for the moment the process runs out of descriptors
    // (see refuse_one).
    int spare = -1;
    std::thread acceptor;
    std::mutex mutex;
    std::list<Connection> connections;  // a list: each thread keeps its element's address

    explicit Impl(Testbed& bed) : testbed(bed) {}

    // Answers each line as it is complete. The search for the end of a line
    // starts where the last one stopped, so a long line costs its length
    // once, not once per chunk read.
    void serve(Connection& connection) {
        const int fd = connection.fd;
        std::string buffer;
        size_t searched = 0;
        char chunk[65536];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // closed or half-closed by the client: nothing more to answer
            buffer.append(chunk, size_t(got));
            size_t start = 0;
            bool gone = false;
            for (size_t end; !gone && (end = buffer.find('\n', searched)) != std::string::npos;) {
                std::string line = buffer.substr(start, end - start);
                start = searched = end + 1;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                gone = !send_all(fd, ControlServer::handle(testbed, line) + "\n");
            }
            if (gone) break;
            buffer.erase(0, start);
            searched = buffer.size();
        }
        std::lock_guard<std::mutex> lock(mutex);
        close(connection.fd);
        connection.fd = -1;
        connection.ended = true;
    }

    // Joins the threads of connections that have ended.
    void reap() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            if (!it->ended) {
                ++it;
                continue;
            }
            it->thread.join();  // it has let go of the lock: it is returning
            it = connections.erase(it);
        }
    }

    // With no descriptor left for a waiting client, accept() fails and the
    // listener stays readable: polling again would spin. The spare
    // descriptor makes room to take the client and close it at once, so it
    // hears that there is no answer instead of waiting, and the acceptor
    // waits for the next one.
    void refuse_one() {
        if (spare >= 0) {
            close(spare);
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) close(fd);
            spare = eventfd(0, EFD_CLOEXEC);
        }
        if (spare < 0) {
            // No room even for that: give the other connections time to end.
            pollfd stop = {wake, POLLIN, 0};
            poll(&stop, 1, 100);
        }
    }

    void accept_loop() {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            reap();
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) refuse_one();
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex);
            Connection& connection = connections.emplace_back();
            connection.fd = fd;
            connection.thread = std::thread([this, &connection] { serve(connection); });
        }
    }
};

ControlServer::ControlServer(Testbed& testbed, std::string socket_path)
    : path_(std::move(socket_path)), impl_(new Impl(testbed)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path_);
    std::strcpy(address.sun_path, path_.c_str());
    impl_->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path_.c_str());
    if (impl_->listener < 0 || bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(impl_->listener, 16) != 0)
        throw std::runtime_error("cannot listen on " + path_ + ": " + strerror(errno));
    impl_->wake = eventfd(0, EFD_CLOEXEC);
    impl_->spare = eventfd(0, EFD_CLOEXEC);
    impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

ControlServer::~ControlServer() {
    const uint64_t one = 1;
    if (write(impl_->wake, &one, sizeof one) < 0) { /* the acceptor then never wakes; nothing better to do */
    }
    impl_->acceptor.join();
    {
        // Wakes every connection still reading; each closes its own descriptor.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (const Connection& connection : impl_->connections)
            if (connection.fd >= 0) shutdown(connection.fd, SHUT_RDWR);
    }
    for (Connection& connection : impl_->connections) connection.thread.join();
    close(impl_->listener);
    close(impl_->wake);
    if (impl_->spare >= 0) close(impl_->spare);
    unlink(path_.c_str());
}

}  // namespace virtual_pad
