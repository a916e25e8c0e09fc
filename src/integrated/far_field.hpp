// Away from the source (l >= 3 source radii) both integrated routes are replaced
// (for the built-in law where rho (1 + l) <= 1, the exact series
// of limb_series.hpp comes first) by the expansion of the profile-weighted mean of A in powers of rho^2
// (kernels/disk_mean_series.hpp): the mean over the ring of radius rho x is
// sum_k (rho x)^{2k} Delta^k A / (4^k k!^2), so
//   int_0^1 2 pi x R(x) P(x) dx / N = sum_k t[k] mu_k / N,
// mu_k = int_0^1 2 pi x^{2k+1} P(x) dx the profile's moments. There is no
// quadrature and no elliptic integral: a few dozen operations per separation.
// The terms fall by 1/l^2 = 1/9 or faster (at most 16 of them); accuracy against
// 40-digit references: the "series" rows of docs/accuracy.md. Both routes give
// the same value there.
//
// A call's far-field separations are taken together (fill_into(), far_field.cpp):
// grouped by their number of terms and eight at a time in vector lanes, so that
// eight derivative recurrences, whose steps each wait on the one before, run
// side by side; every lane performs the scalar operations in their order, so a
// value does not depend on its neighbours nor on the instruction set. Cost
// (1,000 separations l from 3 to 30 in one call, the Python call included, AVX2,
// bench_integrated.py --far): 37-44 ns per separation at rho = 1 and 41-47 at
// rho = 0.1 for either route (each separation's route found once, in one
// pass); the lanes about a third of it, the grouping and the routing a
// twentieth each, the call the rest (docs/far-field.md).
//
// A call that has routed its separations already says which are far by their
// places (fill_into), and the values go straight into its output.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "integrated/profile.hpp"
#include "integrated/short_vector.hpp"
#include "kernels/disk_mean_series.hpp"

namespace quorvine::integrated {

// Where the series is used: from 3 source radii on, for a finite positive source
// radius and a finite separation (elsewhere the routes keep their own handling of
// degenerate input). rho l itself may overflow: A(inf) = 1 and every derivative
// is 0, so the series is the profile's flux over norm, A being 1 to a relative
// 2/u^4 < 2^-4000 there (by parts would lose the disks whose l/x overflows).
// FarFieldReach(rho) takes the conditions on rho once, for a call's routing.
class FarFieldReach {
public:
    explicit FarFieldReach(double rho) : source_(rho > 0.0 && std::isfinite(rho)) {}
    bool contains(double l) const { return source_ && l >= 3.0 && l <= std::numeric_limits<double>::max(); }

private:
    bool source_;
};

inline bool in_far_field(double l, double rho) { return FarFieldReach(rho).contains(l); }

// The profile's moments mu_k, taken once per call (each costs the profile O(k)
// operations, which summed over the terms used to be most of a separation's
// time), then the series per separation in the same order and roundings.
class FarField {
public:
    explicit FarField(const BrightnessProfile& profile) : profile_(profile) {}

    // The value for one separation (far_field.cpp): the lanes' series with
    // every lane at l, so that it has the bits of fill_into()'s.
    double operator()(double l, double rho, double norm);

    // Computes operator()(l[i], rho, norm), bit for bit, for every i with far(i)
    // (an index: the caller's own routing, which found count such separations,
    // each in_far_field), each value straight into out[i]. out may be l itself: each separation is read before its own
    // value is written and never after, and no other's value is written
    // before it is read (many()).
    template <class Far>
    void fill_into(std::span<const double> l, double rho, double norm, Far far, std::size_t count, double* out) {
        if (count == 0) return;
        if (count == l.size()) {
            at_.resize(count);
            for (std::size_t i = 0; i < count; ++i) at_[i] = i;
        } else {
            // compacted without a branch: each place is written, and kept where far
            at_.resize(count + 1);
            std::size_t m = 0;
            for (std::size_t i = 0; i < l.size() && m < count; ++i) at_[m] = i, m += far(i) ? 1 : 0;
            at_.resize(count);
        }
        take_moments();
        many(l.data(), rho, norm, out);
    }

private:
    void take_moments() {
        if (ready_) return;
        for (int k = 0; k <= kernels::kMaxSeriesOrder; ++k) moments_[k] = profile_.moment(k);
        ready_ = true;
    }
    // The separations at_ into values[at_[n]] (far_field.cpp).
    void many(const double* l, double rho, double norm, double* values);

    const BrightnessProfile& profile_;
    bool ready_ = false;
    double moments_[kernels::kMaxSeriesOrder + 1];
    // separations list[begin .. end) of one order (many())
    struct Run {
        int order;
        std::size_t begin, end;
    };
    // in place for a short call's separations (each was an allocation of every
    // call that reached the far field)
    ShortVector<std::size_t, 32> at_, sorted_;
    ShortVector<Run, 8> runs_;
};

inline double far_field(double l, double rho, const BrightnessProfile& profile, double norm) {
    return FarField(profile)(l, rho, norm);
}

}  // namespace quorvine::integrated
