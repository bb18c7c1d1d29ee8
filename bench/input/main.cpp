// Runs the input benchmarks against one virtual pad.
//
//   tovarine_bench_input [--direct_read] [benchmark options]
//
// Without --direct_read every read() of the pad's node goes through umockdev
// (a round trip to the testbed's worker thread). With it, the program runs
// again with the direct-read preload in front of umockdev's, so that read()
// and poll() reach the pad's FIFO directly while open, ioctl and close still
// go through umockdev.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pad_session.h"

namespace {

constexpr const char* kDirectReadFlag = "--direct_read";
constexpr const char* kUmockdevPreload = "libumockdev-preload.so.0";

bool take_flag(int* argc, char** argv, const char* flag) {
    bool found = false;
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (i > 0 && strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    argv[kept] = nullptr;
    return found;
}

// Runs the program again with the direct-read preload first; returns only on failure.
void reexec_with_direct_read(char** argv) {
    const char* old = getenv("LD_PRELOAD");
    std::string preload = TOVARINE_BENCH_DIRECT_READ_PRELOAD;
    if (access(preload.c_str(), R_OK) != 0) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], preload.c_str(), strerror(errno));
        return;
    }
    const bool has_umockdev = old && strstr(old, "libumockdev-preload.so");
    preload += ":" + std::string(has_umockdev ? old : kUmockdevPreload);
    if (!has_umockdev && old && *old) preload += std::string(":") + old;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    execv("/proc/self/exe", argv);
    fprintf(stderr, "%s: cannot run again under %s: %s\n", argv[0], preload.c_str(), strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    // Kept in argv for the re-executed program, which takes it out below.
    bool direct = false;
    for (int i = 1; i < argc; ++i) direct |= strcmp(argv[i], kDirectReadFlag) == 0;
    if (direct && bench_input::direct_reads() < 0) {
        reexec_with_direct_read(argv);
        return 1;
    }
    take_flag(&argc, argv, kDirectReadFlag);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("read_path", bench_input::read_path_name());

    bench_input::PadSession& session = bench_input::session();
    if (!session.start()) {
        fprintf(stderr, "%s: %s\n", argv[0], session.error().c_str());
        session.stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    session.stop();
    benchmark::Shutdown();
    return 0;
}
