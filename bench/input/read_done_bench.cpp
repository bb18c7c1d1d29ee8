// How long tovarine_device_read_done takes while the reader waits for input.
// Closing signals the reader's eventfd, so the reader leaves its wait at once
// instead of at the end of its one-second poll; each iteration opens the pad,
// starts the reader, makes sure it sleeps in poll(), and times read_done alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "pad_session.h"

namespace bench_input {
namespace {

constexpr auto kBlockLimit = std::chrono::seconds(2);

void ignore_report(tovarine_device*, tovarine_input_report*, uint8_t, uint8_t*, uint32_t) {}

void BM_ReadDoneWhileWaiting(benchmark::State& state) {
    PadSession& pad_session = session();
    if (!pad_session.trace(false)) {
        state.SkipWithError(pad_session.error().c_str());
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        pid_t reader = 0;
        if (!pad_session.open_and_read(ignore_report, &reader)) {
            state.SkipWithError(pad_session.error().c_str());
            break;
        }
        if (!wait_until_blocked_in_poll(reader, kBlockLimit)) {
            tovarine_device_read_done(pad_session.device());
            state.SkipWithError("the reader never waited in poll()");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        tovarine_device_read_done(pad_session.device());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        if (pad_session.device()->is_open || pad_session.device()->read_thread) {
            state.SkipWithError("read_done left the device open or the reader running");
            break;
        }
    }
    state.SetLabel(read_path_name());
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double share) { return samples[size_t(share * double(samples.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
}

// Every iteration opens the pad (tens of feature reports), so the count is
// fixed rather than grown until the timed part fills the minimum time.
BENCHMARK(BM_ReadDoneWhileWaiting)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench_input
