// The thick lines, plain and anti-aliased, share one walk.  Every turn puts
// the pixel on the line; a turn that steps x puts a run of pixels along y
// from it, one that steps y a run along x, one pixel per error value below
// the band ed * wd.  The precision of each step (integer, single or double)
// is part of the result: it decides which pixels are drawn and how dark.
//
// Only the turns and run pixels that can reach the bitmap are walked, so a
// call costs in proportion to the bitmap, whatever its coordinates and width:
// - the turns whose major coordinate lies in the bitmap are walked in full;
// - of the turns before them only the runs across the major axis can reach
//   the bitmap, each from the turn that leaves one row (or column) of it;
// - the turns after them head away from it, their runs too.
// The pixels are set in the order the full walk sets them.
#include <cmath>

#include "line_walk.h"

using namespace tovarine_graphics;

namespace {

// Pixels closer to the ideal line than alphaCutoff are drawn by the plain thick line.
constexpr double kAlphaCutoff = 0.9;

// The low 8 bits of 255 * c truncated toward zero.  Coverage falls below 0
// for widths under 1; a product too large for 64 bits is a multiple of 256.
unsigned alpha_of_coverage(float c) {
    double product = 255.0 * c;
    if (!(std::fabs(product) < 9.2e18)) return 0;
    return static_cast<unsigned>(static_cast<uint64_t>(static_cast<int64_t>(product)) & 0xFFu);
}

struct ThickLine {
    tovarine_bitmap* bmp;
    tovarine_gcolor color;
    bool antialiased;
    LineWalk w;
    float ed;
    float wd;
    float band;

    ThickLine(tovarine_bitmap* b, int x0, int y0, int x1, int y1, float width, tovarine_gcolor c, bool aa)
        : bmp(b),
          color(c),
          antialiased(aa),
          w(x0, y0, x1, y1),
          ed(w.dx + w.dy == 0 ? 1.0f : static_cast<float>(line_length(w.dx, w.dy))),
          wd((width + 1.0f) / 2.0f),
          band(ed * wd) {}

    // The coverage of an error value e, given as e in single precision.
    float coverage(float e) const {
        float v = std::fabs(e) / ed - wd + 1.0f;
        return v < 0.0f ? 1.0f : 1.0f - v;
    }

    // Whether the plain line sets a pixel; a NaN coverage is not >= 0.9.
    static bool inked(float c) { return static_cast<double>(c) >= kAlphaCutoff; }

    // The colour of a pixel of coverage c; false when the plain line leaves it alone.
    bool colour_of(float c, tovarine_gcolor& out) const {
        if (antialiased) {
            out = rgb_of(color) | alpha_of_coverage(c);
            return true;
        }
        out = color;
        return inked(c);
    }

    void put(int64_t x, int64_t y, float c) const {
        tovarine_gcolor out;
        if (colour_of(c, out)) set_pixel64(bmp, x, y, out);
    }

    // A run from `origin` along one axis in direction `dir`, the other
    // coordinate `fixed`: the error values e_start + j * e_step below the band
    // put the pixels origin + dir, origin + 2 * dir, ... .  The anti-aliased
    // run moves on before every pixel; the plain one only past a drawn pixel,
    // so its loop condition sees the last drawn position.  A bounded run ends
    // once it has drawn `end`.
    void run(bool along_y, int64_t fixed, int64_t origin, int dir, int64_t e_start, int64_t e_step, bool bounded,
             int64_t end) const {
        if (fixed < 0 || fixed >= (along_y ? bmp->width : bmp->height)) return;
        const int64_t size = along_y ? bmp->height : bmp->width;
        const int64_t limit = bounded ? (end - origin) * dir : INT64_MAX / 4;
        Span visible;
        if (origin >= 0 && origin < size) {  // the usual run, from a pixel of the bitmap
            visible = {1, dir > 0 ? size - 1 - origin : origin};
            if (visible.last > limit) visible.last = limit;
        } else {
            visible = offsets_inside(origin, dir, 0, size - 1, limit);
            if (visible.first < 1) visible.first = 1;
        }
        if (visible.empty()) return;
        // Both coordinates of a visible pixel lie in the bitmap, so within int.
        auto set = [&](int64_t m, float c) {
            const int along = static_cast<int>(origin + dir * m), other = static_cast<int>(fixed);
            tovarine_gcolor out;
            if (colour_of(c, out)) tovarine_set_pixel(bmp, along_y ? other : along, along_y ? along : other, out);
        };
        // Error value j in single precision.  Far along a run it may pass
        // 64 bits (j stays below visible.last + 2, and e_step below 2^32);
        // short of that the 64-bit conversion is the fast one.
        const bool fits_64_bits =
            visible.last < (int64_t{1} << 30) || wide{e_start} + wide{visible.last + 2} * e_step <= INT64_MAX;
        auto error = [&](int64_t j) {
            if (fits_64_bits) return static_cast<float>(e_start + j * e_step);
            return static_cast<float>(wide{e_start} + wide{j} * e_step);
        };
        // The error values rise along the run, so a value below the band
        // means every earlier one was too.
        if (antialiased) {
            for (int64_t m = visible.first; m <= visible.last; ++m) {
                const float e = error(m - 1);
                if (!(e < band)) return;
                set(m, coverage(e));
            }
            return;
        }
        // Only the first error value can be negative: the walk keeps err
        // within half a step of the line.  Coverage therefore rises at most
        // once and falls from then on, and the drawn values are consecutive:
        // once one is left out after a drawn one (or after 0), no more are
        // drawn.  A run that starts before the bitmap skips to its first
        // visible pixel, m = visible.first, error value first_drawn + m - 1.
        int64_t j = 0, drawn = 0;
        if (visible.first > 1) {
            int64_t first_drawn = 0;
            for (;; ++first_drawn) {
                const float e = error(first_drawn);
                if (!(e < band)) return;
                if (inked(coverage(e))) break;
                if (e >= 0.0f) return;
            }
            drawn = visible.first - 1;
            j = first_drawn + drawn;
        }
        for (;; ++j) {
            const float e = error(j);
            if (!(e < band)) return;
            if (!inked(coverage(e))) {
                if (drawn > 0 || e >= 0.0f) return;
                continue;
            }
            if (++drawn > visible.last) return;
            set(drawn, 1.0f);
        }
    }

    void run_along_y(int64_t x, int64_t y, int64_t e) const { run(true, x, y, w.sy, e, w.dx, !(w.dx > w.dy), w.y1); }
    void run_along_x(int64_t x, int64_t y, int64_t e) const { run(false, y, x, w.sx, e, w.dy, !(w.dx < w.dy), w.x1); }

    // One turn of the walk from t; false when the walk ends.
    bool turn(LineWalk::Turn& t) const {
        put(t.x, t.y, coverage(static_cast<float>(t.err - w.dx + w.dy)));
        const int64_t e2 = t.err;
        const int64_t x2 = t.x;
        if (2 * e2 >= -w.dx) {  // x step
            run_along_y(t.x, t.y, e2 + w.dy);
            if (t.x == w.x1) return false;
            t.err -= w.dy;
            t.x += w.sx;
        }
        if (2 * e2 <= w.dy) {  // y step
            run_along_x(x2, t.y, w.dx - e2);
            if (t.y == w.y1) return false;
            t.err += w.dx;
            t.y += w.sy;
        }
        return true;
    }

    // The run across the major axis that turn k puts, if it puts one.
    void run_across(int64_t k) const {
        const LineWalk::Turn t = w.at(k, LineWalk::kSymmetric);
        if (w.x_major) {
            if (2 * t.err <= w.dy) run_along_x(t.x, t.y, w.dx - t.err);
        } else if (2 * t.err >= -w.dx) {
            run_along_y(t.x, t.y, t.err + w.dy);
        }
    }

    void draw() const {
        const Span inside = w.turns_inside(bmp, 0);
        const Span across = w.minors_inside(bmp);
        for (int64_t n = across.first; n <= across.last && n < w.minor; ++n) {
            const int64_t k = w.last_turn_at_minor(n);
            if (k >= inside.first) break;
            run_across(k);
        }
        // The last turn steps only the major axis; in a y-major walk that
        // step may still put a run along y.
        if (!w.x_major && w.turns < inside.first) run_across(w.turns);
        if (inside.empty()) return;
        LineWalk::Turn t = w.at(inside.first, LineWalk::kSymmetric);
        for (int64_t k = inside.first; k <= inside.last && turn(t); ++k) {
        }
    }
};

}  // namespace

extern "C" {

void tovarine_draw_thick_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                              tovarine_gcolor color) {
    ThickLine(bmp, x0, y0, x1, y1, width, color, false).draw();
}

void tovarine_draw_thick_aa_line(tovarine_bitmap* bmp, int x0, int y0, int x1, int y1, float width,
                                 tovarine_gcolor color) {
    ThickLine(bmp, x0, y0, x1, y1, width, color, true).draw();
}

}  // extern "C"
