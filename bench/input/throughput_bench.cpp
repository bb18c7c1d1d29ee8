// Input reports per second from the virtual pad, through the library's
// reader thread, to an input callback; and, for scale, through a plain
// poll()/read() loop on the same node with the same injector.
//
// Each report carries its sequence number in x (low 16 bits) and y (high 16
// bits); the receiver checks that every report arrives, once and in order.
// The injector keeps the pad's 64-report queue full: when a report does not
// fit, it waits for the reader to take one and tries again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "pad_session.h"

namespace bench_input {
namespace {

constexpr uint8_t kCoordinateReport = 0x01;
constexpr uint8_t kPenDown = 0x01;
constexpr auto kStallLimit = std::chrono::seconds(3);

// What the receiving thread saw. `delivered` is read by the injector; the
// rest belongs to the receiver while it runs.
struct Stream {
    std::atomic<uint32_t> delivered{0};
    uint32_t expected = 0;
    bool faulty = false;
    char fault[160] = {};

    void reset() {
        delivered = 0;
        expected = 0;
        faulty = false;
    }
    void note_fault(const char* format, unsigned a, unsigned b) {
        if (faulty) return;
        snprintf(fault, sizeof fault, format, a, b);
        faulty = true;
    }
    // One received report; `parsed` is the library's record, null for raw reads.
    void receive(const uint8_t* raw, size_t length, const tovarine_input_report* parsed, bool check_parsed) {
        const uint32_t sequence =
            length == 6 ? uint32_t(raw[2] | raw[3] << 8 | raw[4] << 16 | uint32_t(raw[5]) << 24) : ~0u;
        if (length != 6 || raw[0] != kCoordinateReport || raw[1] != kPenDown)
            note_fault("report %u arrived as %u bytes of another kind", expected, unsigned(length));
        else if (check_parsed && (!parsed || parsed->report_id != kCoordinateReport ||
                                  (uint32_t(parsed->coordinate.y) << 16 | parsed->coordinate.x) != sequence))
            note_fault("report %u was parsed into other coordinates (x %u)", sequence,
                       parsed ? parsed->coordinate.x : 0);
        else if (sequence != expected)
            note_fault(sequence > expected ? "expected report %u, got %u: reports were lost"
                                           : "expected report %u, got %u: reports were reordered or repeated",
                       expected, sequence);
        expected = sequence + 1;
        delivered.fetch_add(1, std::memory_order_release);
    }
};
Stream stream;

void count_report(tovarine_device*, tovarine_input_report* report, uint8_t, uint8_t* raw, uint32_t length) {
    stream.receive(raw, length, report, true);
}

virtual_pad::Bytes coordinate(uint32_t sequence) {
    return {kCoordinateReport,      kPenDown, uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(sequence >> 16),
            uint8_t(sequence >> 24)};
}

// Waits until more than `seen` reports were delivered; false after
// kStallLimit without progress.
bool wait_for_progress(uint32_t seen) {
    const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
    while (stream.delivered.load(std::memory_order_acquire) == seen) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The timed loop of both benchmarks: per iteration, state.range(0) reports
// injected and all of them received. Returns how many were sent, and skips
// the benchmark with the reason when the stream stalls or arrives wrong.
uint32_t stream_reports(benchmark::State& state, virtual_pad::Pad& pad) {
    const uint32_t per_iteration = uint32_t(state.range(0));
    uint32_t sent = 0;
    std::string failure;
    for (auto _ : state) {
        const uint32_t end = sent + per_iteration;
        while (sent < end && failure.empty()) {
            if (pad.inject(coordinate(sent))) {
                ++sent;
                continue;
            }
            // The queue was full a moment ago; it has room once the reader took one.
            if (!wait_for_progress(stream.delivered.load(std::memory_order_acquire)))
                failure = "the pad's queue stays full: the reader stopped reading";
        }
        while (failure.empty()) {
            const uint32_t seen = stream.delivered.load(std::memory_order_acquire);
            if (seen >= end) break;
            if (!wait_for_progress(seen))
                failure = std::to_string(end - seen) + " of " + std::to_string(end) + " reports never arrived";
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    return sent;
}

// Called once the receiver has stopped.
void finish(benchmark::State& state, uint32_t sent, long reads_before) {
    if (stream.faulty)
        state.SkipWithError(stream.fault);
    else if (stream.delivered.load() > sent)
        state.SkipWithError("more reports arrived than were sent");
    state.SetLabel(read_path_name());
    state.counters["reports_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    if (reads_before >= 0 && sent > 0)
        state.counters["direct_reads_per_report"] = double(direct_reads() - reads_before) / double(sent);
}

// range(1): the packet-capture trace off (0) or on (1), which records every
// report the reader reads.
void BM_InputReportsPerSecond(benchmark::State& state) {
    PadSession& pad_session = session();
    if (!pad_session.trace(state.range(1) != 0)) {
        state.SkipWithError(pad_session.error().c_str());
        return;
    }
    stream.reset();
    if (!pad_session.open_and_read(count_report, nullptr)) {
        state.SkipWithError(pad_session.error().c_str());
        return;
    }
    const long reads_before = direct_reads();
    const uint32_t sent = stream_reports(state, pad_session.pad());
    tovarine_device_read_done(pad_session.device());
    finish(state, sent, reads_before);
}

// The same stream read by a bare poll()/read() loop without the library: the
// ceiling that the injector and the read path allow.
void BM_PlainReaderReportsPerSecond(benchmark::State& state) {
    PadSession& pad_session = session();
    if (!pad_session.trace(false)) {
        state.SkipWithError(pad_session.error().c_str());
        return;
    }
    stream.reset();
    const int fd = open(pad_session.pad().devnode().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the pad's node");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        uint8_t buffer[512];
        while (!stop.load(std::memory_order_relaxed)) {
            struct pollfd wait = {fd, POLLIN, 0};
            if (poll(&wait, 1, 10) <= 0) continue;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) stream.receive(buffer, size_t(got), nullptr, false);
        }
    });
    const long reads_before = direct_reads();
    const uint32_t sent = stream_reports(state, pad_session.pad());
    stop = true;
    reader.join();
    close(fd);
    finish(state, sent, reads_before);
}

BENCHMARK(BM_InputReportsPerSecond)
    ->ArgNames({"reports", "trace"})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReaderReportsPerSecond)
    ->ArgName("reports")
    ->Arg(4096)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench_input
