// Shapes whose coordinates or sizes lie far outside a display-sized bitmap:
// each call's cost should follow the bitmap's size, not the coordinates.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <functional>

#include "graphics/screen.h"
#include "tovarine/fonts.h"

namespace {

constexpr tovarine_gcolor kBlack = 0x000000FFu;

void run(benchmark::State& state, const std::function<void(tovarine_bitmap*)>& draw) {
    Screen s;
    for (auto _ : state) {
        draw(&s.bmp);
        benchmark::DoNotOptimize(s.buffer.data());
    }
}

void BM_ThickLineHugeWidth(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_thick_line(b, 0, 0, 1, 100, 1e30f, kBlack); });
}
BENCHMARK(BM_ThickLineHugeWidth)->Unit(benchmark::kMicrosecond);

void BM_ThickAaLineInfiniteWidth(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_thick_aa_line(b, 0, 0, 1, 100, INFINITY, kBlack); });
}
BENCHMARK(BM_ThickAaLineInfiniteWidth)->Unit(benchmark::kMicrosecond);

void BM_CircleLargestRadius(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_circle(b, 0, 0, INT_MAX, kBlack); });
}
BENCHMARK(BM_CircleLargestRadius)->Unit(benchmark::kMicrosecond);

void BM_EllipseWidestFlat(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_ellipse(b, 0, 0, INT_MAX, 1, kBlack); });
}
BENCHMARK(BM_EllipseWidestFlat)->Unit(benchmark::kMicrosecond);

void BM_LineAcrossTheIntRange(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_line(b, INT_MIN, 0, INT_MAX, 0, kBlack); });
}
BENCHMARK(BM_LineAcrossTheIntRange)->Unit(benchmark::kMicrosecond);

}  // namespace
