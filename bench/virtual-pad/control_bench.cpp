// The control socket's cost per request: a long line (the time of one
// request line of 1 to 16 MiB, which a search from the start of the buffer
// on every chunk read made grow with the square of its length), and a
// connection per request (connect, request, half-close, answer, close).
//
//   tovarine_bench_virtual-pad [benchmark options]
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "virtual_pad/virtual_pad.h"

namespace {

struct Server {
    Server() : path("/tmp/tovarine-bench-control-" + std::to_string(getpid())) {
        virtual_pad::Testbed::instance().reset();
        virtual_pad::Testbed::instance().add_pad();
        server = std::make_unique<virtual_pad::ControlServer>(virtual_pad::Testbed::instance(), path);
    }
    ~Server() {
        server.reset();
        virtual_pad::Testbed::instance().reset();
    }
    std::string path;
    std::unique_ptr<virtual_pad::ControlServer> server;
};

// Sends `request` on a connection of its own and reads the answer up to the close.
bool ask(const std::string& path, const std::string& request) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (size_t sent = 0; ok && sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        ok = n > 0;
        sent += ok ? size_t(n) : 0;
    }
    if (ok) shutdown(fd, SHUT_WR);
    size_t answered = 0;
    char chunk[4096];
    for (ssize_t got; ok && (got = read(fd, chunk, sizeof chunk)) > 0;) answered += size_t(got);
    close(fd);
    return ok && answered > 0;
}

void BM_ControlLongLine(benchmark::State& state) {
    Server server;
    const std::string request = "input 0 01" + std::string(size_t(state.range(0)), '0') + "\n";
    for (auto _ : state)
        if (!ask(server.path, request)) state.SkipWithError("no answer");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size()));
}
BENCHMARK(BM_ControlLongLine)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_ControlConnectionPerRequest(benchmark::State& state) {
    Server server;
    for (auto _ : state)
        if (!ask(server.path, "field-get 0 display_info.width\n")) state.SkipWithError("no answer");
}
BENCHMARK(BM_ControlConnectionPerRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
