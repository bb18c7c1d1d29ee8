// The outline walk of the circle and the ellipse; see quadrant_walk.h.
//
// In the doubled coordinates U = a - 2i (twice the distance from the centre
// along x) and V = (b & 1) + 2j (the same along y), the outline is
// F(U, V) = b^2 U^2 + a^2 V^2 - a^2 b^2 = 0, and the walk's error term at
// (i, j) is F(U - 2, V + 2).  y_step asks whether that term plus F(U - 2, V)
// is at most 0, x_too whether it plus F(U, V + 2) is at least 0: the same
// tests as the incremental terms of the drawing loops, evaluated anywhere.
#include "quadrant_walk.h"

#include <climits>
#include <cmath>

#include "pixels.h"

namespace tovarine_graphics {

namespace {

using u128 = unsigned __int128;

}  // namespace

QuadrantWalk::QuadrantWalk(uint64_t a, uint64_t b, int64_t last_column)
    : a_(a),
      b_(b),
      aa_(u128{a} * a),
      bb_(u128{b} * b),
      last_(last_column),
      monotone_(a == 0 ? -1 : static_cast<int64_t>((a - 1) / 2)),
      j_max_(static_cast<int64_t>(b / 2) + 2),
      regular_columns_(-1),
      regular_rows_(INT64_MAX),
      transition_{0, 0} {
    if (a == 0 || b == 0) return;
    const double da = static_cast<double>(a), db = static_cast<double>(b), diagonal = std::sqrt(da * da + db * db);
    // The column ends grow by at least one per column while the outline,
    // shifted by up to one step, is at least 45 degrees steep: up to the
    // column a^2 / (2 * diagonal) from the centre, less a margin for rounding.
    const double steep_end = std::floor(da / 2.0 - 1.0 - da * da / (2.0 * diagonal)) - 2.0;
    if (steep_end >= 0.0 && !column_ends(0, 0))
        regular_columns_ = steep_end < static_cast<double>(last_) ? static_cast<int64_t>(steep_end) : last_;
    // The row ends grow by at least one per row from the row
    // (b / 2) * sqrt((b^2 - 1) / diagonal^2) on; a row whose end is column 0
    // is still at the tip and grows no further.
    int64_t j = static_cast<int64_t>(std::ceil(db / 2.0 * std::sqrt((db * db - 1.0) / (diagonal * diagonal)))) + 2;
    if (j >= j_max_) return;
    if (y_step(0, j)) {
        int64_t lo = j, hi = j_max_;  // y_step(0, lo) holds, y_step(0, hi) fails
        while (hi - lo > 1) {
            int64_t mid = lo + (hi - lo) / 2;
            (y_step(0, mid) ? lo : hi) = mid;
        }
        j = hi;
    }
    Point p = advance(transition_start(), INT64_MAX, j);
    // Rows are entered as row_entry says only once one is entered before its end.
    if (p.i <= last_ && p.j == j && p.i <= row_end(0, j)) {
        regular_rows_ = j;
        transition_ = p;
    }
}

bool QuadrantWalk::y_step(int64_t i, int64_t j) const {
    const __int128 U = static_cast<__int128>(a_) - 2 * __int128{i}, V = static_cast<__int128>(b_ & 1) + 2 * __int128{j};
    return sign_of_sum(bb_, 2 * square(U - 2), aa_, square(V + 2) + square(V), 2 * aa_, bb_) <= 0;
}

bool QuadrantWalk::x_too(int64_t i, int64_t j) const {
    const __int128 U = static_cast<__int128>(a_) - 2 * __int128{i}, V = static_cast<__int128>(b_ & 1) + 2 * __int128{j};
    return sign_of_sum(bb_, square(U - 2) + square(U), aa_, 2 * square(V + 2), 2 * aa_, bb_) >= 0;
}

QuadrantWalk::Point QuadrantWalk::step(Point p) const {
    if (!y_step(p.i, p.j)) return {p.i + 1, p.j};
    if (x_too(p.i, p.j) || !y_step(p.i, p.j + 1)) return {p.i + 1, p.j + 1};
    return {p.i, p.j + 1};
}

// The first column from i_from on at which row j's run ends (y_step holds), or last_ + 1.
int64_t QuadrantWalk::row_end(int64_t i_from, int64_t j) const {
    int64_t hi = monotone_ < last_ ? monotone_ : last_;
    if (i_from <= hi && y_step(hi, j)) {
        int64_t lo = i_from;
        if (y_step(lo, j)) return lo;
        while (hi - lo > 1) {  // y_step fails at lo, holds at hi
            int64_t mid = lo + (hi - lo) / 2;
            (y_step(mid, j) ? hi : lo) = mid;
        }
        return hi;
    }
    for (int64_t i = i_from > hi ? i_from : hi + 1; i <= last_; ++i)
        if (y_step(i, j)) return i;
    return last_ + 1;
}

// The first row from j_from on at which column i's run ends.
int64_t QuadrantWalk::column_end(int64_t i, int64_t j_from) const {
    if (column_ends(i, j_from)) return j_from;
    int64_t lo = j_from, hi = j_from < j_max_ ? j_max_ : j_from + 1;
    while (hi - lo > 1) {  // the column goes on at lo, ends at hi
        int64_t mid = lo + (hi - lo) / 2;
        (column_ends(i, mid) ? hi : lo) = mid;
    }
    return hi;
}

// From a point of the walk, its first point with i >= i_target or j >= j_target,
// or the first past the last drawn column; runs are skipped, not walked.
QuadrantWalk::Point QuadrantWalk::advance(Point p, int64_t i_target, int64_t j_target) const {
    while (p.i < i_target && p.j < j_target && p.i <= last_) {
        if (!y_step(p.i, p.j)) {
            int64_t i = row_end(p.i, p.j);
            p.i = i < i_target ? i : i_target;
        } else if (x_too(p.i, p.j) || !y_step(p.i, p.j + 1)) {
            p = {p.i + 1, p.j + 1};
        } else {
            int64_t j = column_end(p.i, p.j);
            p.j = j < j_target ? j : j_target;
        }
    }
    return p;
}

// The row at which a regular column i is entered.
int64_t QuadrantWalk::column_entry(int64_t i) const {
    if (i == 0) return 0;
    int64_t previous_end = column_end(i - 1, 0);
    return previous_end + (y_step(i - 1, previous_end) ? 1 : 0);
}

// The column at which a regular row j is entered; false when the walk ends before it.
bool QuadrantWalk::row_entry(int64_t j, int64_t& i) const {
    if (j == regular_rows_) {
        i = transition_.i;
        return true;
    }
    int64_t previous_end = row_end(0, j - 1);
    if (previous_end > last_) return false;
    i = previous_end + (x_too(previous_end, j - 1) || !y_step(previous_end, j) ? 1 : 0);
    return i <= last_;
}

QuadrantWalk::Point QuadrantWalk::transition_start() const {
    if (regular_columns_ < 0) return {0, 0};
    return {regular_columns_, column_end(regular_columns_, 0)};
}

bool QuadrantWalk::first_in_column(int64_t i0, Point& p) const {
    if (i0 <= 0) {
        p = {0, 0};
        return true;
    }
    if (i0 > last_) return false;
    if (i0 <= regular_columns_) {
        p = {i0, column_entry(i0)};
        return true;
    }
    if (regular_rows_ != INT64_MAX && i0 > transition_.i) {
        // The first regular row whose run reaches column i0.
        int64_t lo = regular_rows_ - 1, hi = j_max_;  // the run of row lo ends before i0, that of hi does not
        while (hi - lo > 1) {
            int64_t mid = lo + (hi - lo) / 2;
            (row_end(0, mid) >= i0 ? hi : lo) = mid;
        }
        p = {i0, hi};
        return true;
    }
    p = advance(transition_start(), i0, INT64_MAX);
    return p.i == i0;
}

bool QuadrantWalk::first_in_row(int64_t j0, Point& p) const {
    if (j0 <= 0) {
        p = {0, 0};
        return true;
    }
    if (regular_columns_ >= 0 && j0 <= column_end(regular_columns_, 0)) {
        // The first regular column whose run reaches row j0.
        int64_t lo = -1, hi = regular_columns_;
        while (hi - lo > 1) {
            int64_t mid = lo + (hi - lo) / 2;
            (column_end(mid, 0) >= j0 ? hi : lo) = mid;
        }
        p = {hi, j0};
        return true;
    }
    if (j0 >= regular_rows_) {
        int64_t i;
        if (!row_entry(j0, i)) return false;
        p = {i, j0};
        return true;
    }
    p = advance(transition_start(), INT64_MAX, j0);
    return p.i <= last_;
}

bool QuadrantWalk::first_from(int64_t i0, int64_t j0, Point& p) const {
    Point by_column, by_row;
    if (!first_in_column(i0, by_column) || !first_in_row(j0, by_row)) return false;
    p = by_column.i > by_row.i || (by_column.i == by_row.i && by_column.j > by_row.j) ? by_column : by_row;
    return p.i <= last_;
}

QuadrantWalk::Point QuadrantWalk::end() const {
    Point p;
    first_in_column(last_, p);
    int64_t j = column_end(last_, p.j);
    return {last_ + 1, j + (y_step(last_, j) ? 1 : 0)};
}

}  // namespace tovarine_graphics
