// Drawing into a display-sized bitmap (240 x 64): fills, text and lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/screen.h"
#include "tovarine/fonts.h"

namespace {

// Times single drawing calls of the library against one Screen per benchmark. The Screen is built
// before the timed loop, so its allocation and first initialisation are not measured, and each
// iteration draws over what the last one left. Passing the buffer's address to DoNotOptimize makes
// the compiler treat the pixels as used. Where an item count is set, the rate reads as pixels or
// characters per second.
constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;

void BM_Init(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        // The Screen constructor has already made this call once; the loop repeats it on the same
        // buffer.
        tovarine_bitmap_init(&s.bmp, s.buffer.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(s.buffer.data());
    }
}
BENCHMARK(BM_Init);

void BM_FillRectangle(benchmark::State& state) {
    Screen s;
    const tovarine_gcolor color = static_cast<tovarine_gcolor>(state.range(0));
    for (auto _ : state) {
        // The corners are inclusive: 0..239 by 0..63 covers 240 * 64 = 15360 pixels, the count
        // reported below.
        tovarine_fill_rectangle(&s.bmp, 0, 0, kWidth - 1, kHeight - 1, color);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FillRectangle)->Arg(0x000000FF)->Arg(0x00000080)->ArgName("colour");

void BM_Clear(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        tovarine_bitmap_clear(&s.bmp, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    // Same pixel count as BM_FillRectangle, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Clear);

// A line of text as the device library's text output draws it: default font, centred.
void BM_DefaultFontCentredLine(benchmark::State& state) {
    Screen s;
    // Latin, Cyrillic and the euro sign in one string, so glyph lookups jump between distant code
    // points. The closing 0 ends the text.
    static const UChar32 text[] = {'P',   'l', 'e', 'a', 's', 'e',   ' ',   's',   'i',    'g',
                                   'n',   ' ', 'b', 'e', 'l', 'o',   'w',   ':',   ' ',    0x17D,
                                   'u',   'p', 'a', 'n', ' ', 0x41F, 0x435, 0x442, 0x440,  0x43E,
                                   0x432, ' ', '1', '2', ',', '5',   '0',   ' ',   0x20AC, 0};
    for (auto _ : state) {
        enhanced_draw_string_aligned(&s.bmp, &tovarine_default, text, 0, 0, kWidth - 1, kHeight - 1,
                                     TOVARINE_ALIGN_MIDDLE, TOVARINE_ALIGN_MIDDLE, 0x000000FFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    // The array has 40 entries; less the terminator, that is 39 characters per iteration.
    state.SetItemsProcessed(state.iterations() * (sizeof text / sizeof text[0] - 1));
}
BENCHMARK(BM_DefaultFontCentredLine);

// A screen of monospaced text: three rows of 30 characters in 8 x 17 cells.
void BM_MonoScreen(benchmark::State& state) {
    Screen s;
    const char* rows[] = {"The quick brown fox jumps over",
                          "the lazy dog. 0123456789 +-*/=", "ABCDEFGHIJKLMNOPQRSTUVWXYZ{}[]"};
    for (auto _ : state) {
        // Rows start at y = 0, 21 and 42, so the last 17-pixel cell ends at 59, inside the 64
        // rows; 30 cells of 8 fill the 240 columns.
        for (int r = 0; r < 3; ++r) tovarine_draw_string(&s.bmp, &ubuntu_mono_16pt, rows[r], 0, r * 21, 0x000000FFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 90);
}
BENCHMARK(BM_MonoScreen);

void BM_EnhancedMonoScreen(benchmark::State& state) {
    Screen s;
    std::vector<UChar32> row;
    // Even positions give Latin letters, odd ones Cyrillic: i = 2 is 'c', i = 33 is 0x430 + 1.
    for (int i = 0; i < 40; ++i)
        row.push_back(i % 2 ? 0x430 + i % 32 : 'a' + i % 26);  // Cyrillic lies deep in the table
    row.push_back(0);
    for (auto _ : state) {
        for (int r = 0; r < 5; ++r)
            enhanced_draw_string(&s.bmp, &ubuntu_mono_e_12pt, row.data(), 0, r * 12, 0x000000FFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    // Five rows of 40 characters.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_EnhancedMonoScreen);

void BM_AntiAliasedText(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        tovarine_draw_string(&s.bmp, &ubuntu_mono_30pt_aa, "Signature 42", 0, 16, 0x000000FFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_AntiAliasedText);

void BM_ThickAaLine(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        // Both ends and the 3-pixel width stay inside the bitmap.
        tovarine_draw_thick_aa_line(&s.bmp, 3, 60, 236, 4, 3.0f, 0x000000FFu);
        benchmark::DoNotOptimize(s.buffer.data());
    }
}
BENCHMARK(BM_ThickAaLine);

}  // namespace
