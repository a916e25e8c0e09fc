#include "integrated/tabulated_profile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernels/disk_mean_series.hpp"

#include "numeric/interpolation/interpolation.hpp"
#include "numeric/quadrature/panel_quadrature.hpp"

namespace quorvine::integrated {
namespace {

bool inside(double x) { return x > 0.0 && x < 1.0; }

// A segment [a, b] with no double strictly inside, and both ends inside (0, 1):
// b the double after a, whose encoding (a positive, finite) is a's plus one,
// as std::nextafter(a, b) == b says without its call (it was a tenth of a
// one-element call's profile set-up).
bool one_ulp(double a, double b) {
    return a < b && inside(a) && inside(b) && std::bit_cast<std::uint64_t>(b) - std::bit_cast<std::uint64_t>(a) == 1;
}

// numeric::segment_of (the last j < n - 1 with bl[j] <= x, by bisection) with
// its halvings chosen by conditional moves: the same comparisons, the same
// index, none of the branches that the processor mispredicts at every other
// step.
std::size_t bisect(std::span<const double> xs, double x) {
    std::size_t lo = 0, hi = xs.size() - 1;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const bool below = xs[mid] <= x;
        lo = below ? mid : lo;
        hi = below ? hi : mid;
    }
    return lo;
}

}  // namespace

// numeric::segment_of(bl, x) for bl[0] < x < bl[n-1]: the j with bl[j] <= x <
// bl[j+1] (bisection keeps xs[lo] <= x < xs[hi] and ends with hi = lo + 1), so
// the segment of the node before, where it holds x too, is that index without
// the bisection (the nodes of a piece share one); likewise the segment after
// it, where the nodes, ascending, have passed into the next piece (the flux's
// and the quadrature's pieces start at the table's positions); else the
// bisection. The positions ascending, bl[j] <= x < bl[j+1] holds for one j
// only, the bisection's.
std::size_t TabulatedProfile::segment(double x) const {
    const std::size_t h = last_segment_;
    if (h + 1 < bl_.size() && bl_[h] <= x && x < bl_[h + 1]) return h;
    if (h + 2 < bl_.size() && bl_[h + 1] <= x && x < bl_[h + 2]) return last_segment_ = h + 1;
    return last_segment_ = bisect(bl_, x);
}

namespace {

// T(1-): the segment [bl[j], bl[j+1]] with bl[j] < 1 <= bl[j+1], taken at 1.
double limb_value(std::span<const double> bl, std::span<const double> bf) {
    const std::size_t n = bl.size();
    if (n == 0) return 0.0;
    if (n == 1) return bf[0];
    if (!(bl[0] < 1.0 && bl[n - 1] >= 1.0)) return 0.0;
    // The last position below 1 is the last one not above the double just below 1.
    const std::size_t j = numeric::segment_of(bl, std::nextafter(1.0, 0.0));
    return bf[j] + (bf[j + 1] - bf[j]) * ((1.0 - bl[j]) / (bl[j + 1] - bl[j]));
}

}  // namespace

TabulatedProfile::TabulatedProfile(std::span<const double> bl, std::span<const double> bf)
    : bl_(bl), bf_(bf), breaks_(bl.size()), jumps_(2 * bl.size()), limb_(limb_value(bl, bf)) {
    const std::size_t n = bl.size();
    moments_.fill(std::numeric_limits<double>::quiet_NaN());
    for (double x : bl)
        if (inside(x)) breaks_.push_back(x);
    if (!std::is_sorted(breaks_.begin(), breaks_.end())) std::sort(breaks_.begin(), breaks_.end());
    breaks_.cut_at(std::unique(breaks_.begin(), breaks_.end()));
    if (n < 2) return;  // constant: no jumps
    const auto jump = [this](double x, double size) {
        if (inside(x)) jumps_.push_back({x, size});
    };
    jump(bl[0], bf[0]);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (bl[j] == bl[j + 1]) jump(bl[j], bf[j + 1] - bf[j]);
        // A segment one ulp wide (no double inside): its measure as two half
        // jumps at its ends (the trapezoid over one ulp; its slope is not used).
        // Its quadrature nodes all stand at its start, which puts the whole rise
        // there, an ulp's worth of log|x - l| off where the lens is at its end.
        if (one_ulp(bl[j], bl[j + 1])) {
            const double half = 0.5 * (bf[j + 1] - bf[j]);
            jump(bl[j], half), jump(bl[j + 1], half);
        }
    }
    jump(bl[n - 1], -bf[n - 1]);
}

double TabulatedProfile::value(double x) const { return numeric::interpolate(bl_, bf_, x, 0.0); }

double TabulatedProfile::value_in_piece(double x, double a, double da) const {
    const std::size_t n = bl_.size();
    if (n < 2 || !(x > bl_[0] && x < bl_[n - 1])) return value(x);
    const std::size_t j = segment(x);
    const double dx = bl_[j + 1] - bl_[j];
    if (!(dx > 0.0) || !(a >= bl_[j] && a < bl_[j + 1])) return value(x);
    return bf_[j] + (bf_[j + 1] - bf_[j]) * (((a - bl_[j]) + da) / dx);
}

double TabulatedProfile::slope(double x, double) const {
    const std::size_t n = bl_.size();
    if (n < 2 || !(x > bl_[0] && x < bl_[n - 1])) return 0.0;
    const std::size_t j = segment(x);
    const double dx = bl_[j + 1] - bl_[j];
    return dx > 0.0 && !one_ulp(bl_[j], bl_[j + 1]) ? (bf_[j + 1] - bf_[j]) / dx : 0.0;
}

double TabulatedProfile::moment(int k) const {
    double& m = moments_.at(static_cast<std::size_t>(k));
    if (!std::isnan(m)) return m;
    const int power = 2 * k;
    const auto integrand = [this, power](double x, double a, double xa) {
        double xp = 1.0;
        for (int i = 0; i < power; ++i) xp *= x;
        return (x * kTwoPi) * (xp * value_in_piece(x, a, xa));
    };
    // On each piece T is linear, so the integrand is a polynomial of degree
    // 2k + 2, which the Gauss-Legendre rule of k + 2 nodes integrates exactly
    // (it is exact up to degree 2n - 1 = 2k + 3).
    const int nodes = k + 2;
    static_assert(kernels::kMaxSeriesOrder + 2 <= numeric::rules::kMaxLegendre);
    double total = 0.0;
    // No separation to cut at: -1 lies outside (0, 1).
    // The profile is read from each node's offset xa from its piece's start a,
    // so that a piece one ulp wide still reads its own segment.
    for_each_piece(breaks_.view(), -1.0, [&](double a, double b) {
        double piece = 0.0;
        numeric::for_each_node(numeric::Panel{a, b, nodes, numeric::PanelRule::legendre}, a,
                               [&](double x, double xa, double w) { piece += w * integrand(x, a, xa); });
        total += piece;
    });
    return m = total;
}

}  // namespace quorvine::integrated
