// The outline walk of the circle and the ellipse, with shortcuts into it.
//
// Both outlines trace one quadrant of an ellipse whose axes are a and b
// pixels long (a circle of radius r has a = b = 2r) and draw it four times,
// mirrored.  The walk starts at the end of the horizontal half-axis, i = 0
// and j = 0, and ends past the end of the vertical one; i counts its steps
// along x (inwards), j its steps along y (outwards).  Every step depends on
// the position alone: across x when y_step(i, j) fails, else across both when
// x_too(i, j) holds or y_step(i, j + 1) fails, else across y.
//
// Along a row the walk steps x until y_step holds, along a column it steps y
// until column_ends holds; both are monotone, so a run of steps is skipped by
// a binary search.  Before the point where the outline's slope is 1 every
// column is entered one step above the end of the column before it, and past
// that point every row one step right of the end of the row before it (the
// ends grow by at least one per column, per row), so the walk's point in any
// column or row is found without walking there; only the few steps between
// the two parts are walked.  A call therefore costs in proportion to the
// bitmap, whatever the size of the outline.
#ifndef TOVARINE_GRAPHICS_QUADRANT_WALK_H
#define TOVARINE_GRAPHICS_QUADRANT_WALK_H

#include <cstdint>

namespace tovarine_graphics {

class QuadrantWalk {
public:
    struct Point {
        int64_t i, j;
    };

    // Axes of up to 2^32 pixels; the walk's points are drawn up to column last_column.
    QuadrantWalk(uint64_t a, uint64_t b, int64_t last_column);

    bool y_step(int64_t i, int64_t j) const;
    bool x_too(int64_t i, int64_t j) const;
    Point step(Point p) const;

    // The first point of the walk with i >= i0 and j >= j0 in a drawn column.
    bool first_from(int64_t i0, int64_t j0, Point& p) const;
    // The first point past the last drawn column.
    Point end() const;
    int64_t last_column() const { return last_; }
    // No drawn point lies above this row.
    int64_t row_bound() const { return j_max_; }

private:
    // Whether the walk leaves column i at row j.
    bool column_ends(int64_t i, int64_t j) const { return !y_step(i, j) || x_too(i, j) || !y_step(i, j + 1); }
    int64_t row_end(int64_t i_from, int64_t j) const;
    int64_t column_end(int64_t i, int64_t j_from) const;
    Point advance(Point p, int64_t i_target, int64_t j_target) const;
    int64_t column_entry(int64_t i) const;
    bool row_entry(int64_t j, int64_t& i) const;
    bool first_in_column(int64_t i0, Point& p) const;
    bool first_in_row(int64_t j0, Point& p) const;
    Point transition_start() const;

    uint64_t a_, b_;
    unsigned __int128 aa_, bb_;  // a^2, b^2
    int64_t last_;               // the last drawn column
    int64_t monotone_;           // y_step is monotone in i up to this column
    int64_t j_max_;              // every column ends by this row
    int64_t regular_columns_;    // columns 0 .. regular_columns_ are entered by column_entry; -1 for none
    int64_t regular_rows_;       // rows from regular_rows_ on are entered by row_entry; INT64_MAX for none
    Point transition_;           // the walk's first point in row regular_rows_
};

// Every point of the walk in order, visit(i, j), from the start to the last
// drawn column, by the drawing loops' own incremental error terms; returns
// the first point past that column.  For outlines short enough that walking
// all of them costs no more than the bitmap: it needs no searches.  The terms
// stay below 2^64 for axes below 2^19, and below 2^104 for any.
template <typename Int, typename Visit>
QuadrantWalk::Point walk_quadrant_in(uint64_t a, uint64_t b, int64_t last_column, Visit&& visit) {
    const Int A = static_cast<Int>(a), B = static_cast<Int>(b), odd = static_cast<Int>(b & 1);
    const Int step_y = 8 * A * A, step_x = 8 * B * B;
    Int dx = 4 * (1 - A) * B * B, dy = 4 * (odd + 1) * A * A, err = dx + dy + odd * A * A;
    QuadrantWalk::Point p{0, 0};
    do {
        visit(p.i, p.j);
        const Int e2 = 2 * err;
        if (e2 <= dy) {
            ++p.j;
            dy += step_y;
            err += dy;
        }
        if (e2 >= dx || 2 * err > dy) {
            ++p.i;
            dx += step_x;
            err += dx;
        }
    } while (p.i <= last_column);
    return p;
}

template <typename Visit>
QuadrantWalk::Point walk_quadrant(uint64_t a, uint64_t b, int64_t last_column, Visit&& visit) {
    if (a < (1u << 19) && b < (1u << 19)) return walk_quadrant_in<int64_t>(a, b, last_column, visit);
    return walk_quadrant_in<__int128>(a, b, last_column, visit);
}

}  // namespace tovarine_graphics

#endif
