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

// Reports how many pixels the call inks, to show what it draws.
void run(benchmark::State& state, const std::function<void(tovarine_bitmap*)>& draw) {
    Screen s;
    for (auto _ : state) {
        draw(&s.bmp);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    int inked = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) inked += tovarine_get_pixel(&s.bmp, x, y) != 0xFFFFFFFFu;
    state.counters["inked"] = inked;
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

// The outlines' worst cases: huge arcs that do cross the bitmap, where the
// walk must be entered in the middle.
void BM_CircleArcAt45Degrees(benchmark::State& state) {
    const int r = 2000000000, xm = 120 - 1414213562, ym = 32 - 1414213562;
    run(state, [=](tovarine_bitmap* b) { tovarine_draw_circle(b, xm, ym, r, kBlack); });
}
BENCHMARK(BM_CircleArcAt45Degrees)->Unit(benchmark::kMicrosecond);

void BM_EllipseArcAtSlopeOne(benchmark::State& state) {
    // Half-axes 2^30 and 5e7, crossing the bitmap where the outline's slope is 1.
    const int cx = 120 - 1072581184, cy = 32 - 2324162;
    run(state, [=](tovarine_bitmap* b) {
        tovarine_draw_ellipse(b, cx - (1 << 30), cy - 50000000, cx + (1 << 30), cy + 50000000, kBlack);
    });
}
BENCHMARK(BM_EllipseArcAtSlopeOne)->Unit(benchmark::kMicrosecond);

void BM_AaLineAcrossTheIntRange(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_aa_line(b, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kBlack); });
}
BENCHMARK(BM_AaLineAcrossTheIntRange)->Unit(benchmark::kMicrosecond);

void BM_WideThickLineFromFarAway(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_draw_thick_aa_line(b, INT_MIN, 5, INT_MAX, 60, 1e6f, kBlack); });
}
BENCHMARK(BM_WideThickLineFromFarAway)->Unit(benchmark::kMicrosecond);

void BM_FillEllipseWholeRange(benchmark::State& state) {
    run(state, [](tovarine_bitmap* b) { tovarine_fill_ellipse(b, INT_MIN, INT_MIN, INT_MAX, INT_MAX, kBlack); });
}
BENCHMARK(BM_FillEllipseWholeRange)->Unit(benchmark::kMicrosecond);

}  // namespace
