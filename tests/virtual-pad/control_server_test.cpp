// The control socket's connections from a client's side: each ends when its
// client closes or half-closes it, leaving no descriptor or thread behind, a
// process out of descriptors refuses a client without spinning, and a long
// line or a bad argument gets its answer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "virtual_pad/virtual_pad.h"

namespace {

using virtual_pad::ControlServer;
using virtual_pad::Testbed;

size_t open_descriptors() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the directory's own
}

// VmSize of this process in KiB: a thread never joined keeps its stack.
long virtual_memory_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

int connect_to(const std::string& path, int flags = 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes the connection, or until
// `limit` passes without it closing; `closed` tells which.
std::string read_until_closed(int fd, bool& closed, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::string text;
    closed = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) return text;
        char chunk[65536];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            closed = true;
            return text;
        }
        text.append(chunk, size_t(got));
    }
}

bool send_text(int fd, const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// One request on a connection of its own, the way a client that connects
// per request asks: the request, a half-close, then the answer up to the close.
std::string ask_once(const std::string& path, const std::string& line, bool& closed) {
    closed = false;
    const int fd = connect_to(path);
    if (fd < 0) return "cannot connect";
    std::string reply;
    if (send_text(fd, line + "\n") && shutdown(fd, SHUT_WR) == 0) reply = read_until_closed(fd, closed);
    close(fd);
    return reply;
}

class ControlConnections : public ::testing::Test {
protected:
    void SetUp() override {
        bed.reset();
        bed.add_pad();
        server = std::make_unique<ControlServer>(bed, path);
    }
    void TearDown() override {
        server.reset();
        bed.reset();
    }
    // Waits a little for the server to close what its ended connections held.
    size_t descriptors_settled_at_most(size_t expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        size_t now = open_descriptors();
        while (now > expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            now = open_descriptors();
        }
        return now;
    }
    Testbed& bed = Testbed::instance();
    std::string path = std::string(::testing::TempDir()) + "/control-connections-" + std::to_string(getpid());
    std::unique_ptr<ControlServer> server;
};

TEST_F(ControlConnections, ThousandsOfRequestsOnConnectionsOfTheirOwnLeaveNothingBehind) {
    bool closed = false;
    ASSERT_EQ(ask_once(path, "list", closed).rfind("ok 0,/dev/hidraw", 0), 0u);
    const size_t descriptors = descriptors_settled_at_most(open_descriptors());
    const long memory = virtual_memory_kib();
    for (int i = 0; i < 3000; ++i) {
        const std::string reply = ask_once(path, "field-get 0 display_info.width", closed);
        ASSERT_EQ(reply, "ok 240\n") << "request " << i;
        ASSERT_TRUE(closed) << "request " << i << ": the server kept a half-closed connection open";
    }
    EXPECT_LE(descriptors_settled_at_most(descriptors), descriptors) << "descriptors of ended connections stay open";
    // 3,000 threads never joined would keep 3,000 stacks of 8 MiB.
    EXPECT_LT(virtual_memory_kib() - memory, 256 * 1024) << "threads of ended connections were not joined";
}

TEST_F(ControlConnections, AConnectionServesManyRequestsAndEndsWhenItsClientCloses) {
    const int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_text(fd, "field-get 0 display_info.width\nlist\r\nfield-get 0 display_info.height\n"));
    ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    bool closed = false;
    const std::string replies = read_until_closed(fd, closed);
    close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ(replies, "ok 240\n" + ControlServer::handle(bed, "list") + "\nok 64\n");
}

// A line of 16 MiB is searched for its end once, not once per chunk read,
// so it is answered like a short one.
TEST_F(ControlConnections, AVeryLongLineIsAnswered) {
    const std::string report = "01" + std::string(16 * 1024 * 1024, '0');
    bool closed = false;
    const std::string reply = ask_once(path, "input 0 " + report, closed);
    EXPECT_EQ(reply, "ok dropped\n") << "no descriptor of the pad is open, so the report reaches no one";
}

TEST_F(ControlConnections, StrokeRatesThatAreNoRateAreRefused) {
    for (const char* rate : {"nan", "-5", "inf", "-inf", "5x", "-0.5"}) {
        bool closed = false;
        const std::string reply = ask_once(path, std::string("stroke 0 ") + rate + " 1,2", closed);
        EXPECT_EQ(reply, std::string("error stroke rate must be 0 or more reports per second, not \"") + rate + "\"\n")
            << rate;
    }
    for (const char* rate : {"0", "2000", "1e4"}) {
        bool closed = false;
        EXPECT_EQ(ask_once(path, std::string("stroke 0 ") + rate + " 1,2", closed), "ok 0\n")
            << rate << ": no descriptor is open, so nothing is queued";
    }
}

TEST_F(ControlConnections, ASnapshotOfADisplayWithoutPixelsIsRefused) {
    const std::string file = std::string(::testing::TempDir()) + "/empty-display-" + std::to_string(getpid());
    for (const char* size : {"width", "height"}) {
        bed.reset();
        bed.add_pad().set_field(std::string("display_info.") + size, "0");
        for (const std::string& name : {file + ".png", file + ".bmp"}) {
            bool closed = false;
            const std::string reply = ask_once(path, "snapshot 0 " + name, closed);
            EXPECT_EQ(reply.rfind("error cannot write " + name + ": the display is ", 0), 0u) << reply;
            EXPECT_NE(access(name.c_str(), F_OK), 0) << name << " was written";
        }
    }
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With every descriptor of the process taken, a waiting client cannot be
// accepted. It is closed at once instead of left waiting, the acceptor does
// not spin on the listener, and once descriptors are free again the server
// answers as before.
TEST_F(ControlConnections, OutOfDescriptorsAClientIsRefusedWithoutSpinning) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Made while there is room, connected once there is none.
    const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(waiting, 0);
    rlimit low = saved;
    low.rlim_cur = open_descriptors() + 12;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Connections the server serves, until this process has no descriptor left.
    std::vector<int> clients;
    for (int fd; (fd = connect_to(path, SOCK_NONBLOCK)) >= 0;) {
        clients.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // time to accept it
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const double before = cpu_seconds();
    const bool connected = connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int connect_error = errno;
    bool closed = false;
    if (connected) read_until_closed(waiting, closed, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu_seconds() - before, 0.25) << "the acceptor spins while no descriptor is free";
    close(waiting);
    for (int fd : clients) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected) << strerror(connect_error);
    EXPECT_TRUE(closed) << "the client that could not be accepted was left waiting";
    EXPECT_GE(clients.size(), 2u);
    EXPECT_EQ(ask_once(path, "field-get 0 display_info.width", closed), "ok 240\n");
}

}  // namespace
