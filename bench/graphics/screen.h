// A display-sized bitmap (240 x 64) with its own buffer, for the graphics benchmarks.
#ifndef TOVARINE_BENCH_GRAPHICS_SCREEN_H
#define TOVARINE_BENCH_GRAPHICS_SCREEN_H

#include <vector>

#include "tovarine/graphics.h"

constexpr int kScreenWidth = 240, kScreenHeight = 64;

struct Screen {
    std::vector<unsigned char> buffer;
    tovarine_bitmap bmp{};
    Screen() : buffer(TOVARINE_BMP_HEADER_SIZE + kScreenHeight * (((24 * kScreenWidth + 31) / 32) * 4)) {
        tovarine_bitmap_init(&bmp, buffer.data(), kScreenWidth, kScreenHeight);
    }
};

#endif
