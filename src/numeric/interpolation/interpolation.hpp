// Piecewise-linear interpolation of a table (positions xs, values ys).
//
// What it computes: T(x) = ys[j] + (ys[j+1] - ys[j]) (x - xs[j]) / (xs[j+1] - xs[j])
// on the segment xs[j] <= x < xs[j+1]; T(xs[n-1]) = ys[n-1]; a given constant
// outside [xs[0], xs[n-1]] (and for a NaN x). A table of one point gives ys[0]
// everywhere; an empty table gives the constant everywhere.
//
// Method: bisection for the last position not above x, so at a repeated position
// (a step in the table) the value is that of the last point there: T is
// continuous from the right at steps. The positions are taken to ascend; they are
// not checked, and for a table that does not ascend the result is the
// interpolation on whatever segment the bisection ends in: always one of the
// table's segments, never a read outside it.
//
// Accuracy: at a position of the table the value is exact; between, the
// interpolation formula to a few ulps.
#pragma once

#include <cstddef>
#include <span>

namespace quorvine::numeric {

// The index j of the segment [xs[j], xs[j+1]) that holds x, for n >= 2 and
// xs[0] <= x < xs[n-1]: the last j < n - 1 with xs[j] <= x. Bisection keeps
// lo < hi within [0, n - 1] whatever the values compare to, NaN included.
inline std::size_t segment_of(std::span<const double> xs, double x) {
    std::size_t lo = 0, hi = xs.size() - 1;  // invariant: xs[lo] <= x < xs[hi] for an ascending table
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (xs[mid] <= x) lo = mid;
        else hi = mid;
    }
    return lo;
}

inline double interpolate(std::span<const double> xs, std::span<const double> ys, double x,
                          double outside) {
    const std::size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
    if (n == 0) return outside;
    if (n == 1) return ys[0];
    if (!(x >= xs[0] && x <= xs[n - 1])) return outside;
    if (x == xs[n - 1]) return ys[n - 1];
    const std::size_t j = segment_of(xs.first(n), x);
    const double x0 = xs[j], x1 = xs[j + 1];
    if (x == x0) return ys[j];
    return ys[j] + (ys[j + 1] - ys[j]) * ((x - x0) / (x1 - x0));
}

}  // namespace quorvine::numeric
