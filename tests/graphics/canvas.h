// A bitmap with its own buffer, and views of its pixels for assertions.
#ifndef TOVARINE_TESTS_GRAPHICS_CANVAS_H
#define TOVARINE_TESTS_GRAPHICS_CANVAS_H

#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "tovarine/fonts.h"
#include "tovarine/graphics.h"

constexpr tovarine_gcolor kWhite = 0xFFFFFFFFu;
constexpr tovarine_gcolor kBlack = 0x000000FFu;

using Point = std::pair<int, int>;
using Points = std::set<Point>;

struct Canvas {
    std::vector<unsigned char> buffer;
    tovarine_bitmap bmp{};

    Canvas(int width, int height)
        : buffer(TOVARINE_BMP_HEADER_SIZE + static_cast<size_t>(height) * (((24 * width + 31) / 32) * 4), 0xAB) {
        tovarine_bitmap_init(&bmp, buffer.data(), width, height);
    }

    tovarine_gcolor at(int x, int y) const { return tovarine_get_pixel(&bmp, x, y); }

    // Every pixel that is no longer white.
    Points inked() const {
        Points points;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x)
                if (at(x, y) != kWhite) points.insert({x, y});
        return points;
    }

    // The pixels of the window (x0, y0, w, h) as colours, row by row.
    std::vector<tovarine_gcolor> window(int x0, int y0, int w, int h) const {
        std::vector<tovarine_gcolor> colours;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) colours.push_back(at(x, y));
        return colours;
    }
};

// The bounding box of a set of points: min x, min y, max x, max y.
struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

inline Box bounds(const Points& points) {
    Box b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (const auto& [x, y] : points) {
        if (x < b.x0) b.x0 = x;
        if (y < b.y0) b.y0 = y;
        if (x > b.x1) b.x1 = x;
        if (y > b.y1) b.y1 = y;
    }
    return b;
}

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

#endif
