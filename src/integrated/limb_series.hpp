// The built-in linear law's magnification of a small source as an exact series:
// no quadrature, a few tens of operations per separation beside the uniform disk.
//
// What it computes: the linear law is I(x) = 0.4 + 0.6 sqrt(1 - x^2), so
//   A = [0.4 pi A_u + 0.6 S] / N,
// A_u the uniform disk's magnification (kernels/witt_mao.hpp, Witt & Mao 1994),
// N the law's flux, and S the integral of sqrt(1 - |x|^2) A(rho |x - p|) over the
// unit disk (x and p in source radii, |p| = l). With A(u) = sum_k c_k u^(2k-1),
// convergent for u < 2 (the branch points of sqrt(u^2 + 4) at u = +-2i),
//   S = sum_k c_k rho^(2k-1) M_k(l),  M_k = int sqrt(1 - |x|^2) |x - p|^(2k-1) dA,
// convergent while rho (1 + l) < 2, the terms falling by about (rho (1 + l) / 2)^2.
// M_k is the Riesz potential of the Maclaurin disk (1 - |x|^2)^(1/2):
//  - inside the source (l <= 1) a polynomial of degree k + 1 in l^2 (a
//    terminating 2F1(1/2 - k, -k - 1; 1; l^2));
//  - beyond the limb (1 < l < 1.5) (2/pi) P_k(l^2) asin(1/l) + Q_k(l^2) sqrt(l^2 - 1),
//    P_k the inside polynomial, Q_k a polynomial of degree k; asin(1/l) is taken
//    as atan2(1, sqrt((l - 1)(l + 1))), exact to the limb;
//  - farther out (l >= 1.5) the form above loses digits (its two terms grow
//    as l^(2k+1) while M_k grows as l^(2k-1): 1.8e-15 at l = 2.5). There the
//    whole law is taken from the expansion of the ring means of |x - p|^(2k-1),
//    l^(2k-1) 2F1(1/2 - k, 1/2 - k; 1; x^2/l^2), over the law's moments:
//    2 pi l^(2k-1) sum_n w_kn l^(-2n), w_kn > 0, at most 41 terms in 1/l^2
//    (4/9 per term at l = 1.5), and no uniform disk is needed (the uniform
//    disk's own route for 2 <= l < 8 was the larger error there, 6.9e-16).
//    rho (1 + l) < 2 and l > 1 make the double series converge absolutely.
// The coefficients are exact rationals times powers of pi, rounded once
// (limb_series_table.hpp, written by tests/data/make_limb_series.py). rho being
// fixed within a call, sum_k c_k rho^(2k) P_k is gathered once per call into one
// polynomial in l^2 (likewise Q_k and the expansion's), so a separation costs one
// Horner sum inside the source, two and an arctangent beyond the limb. Each
// coefficient is its own Horner sum in rho^2 over the table's rows; the sums
// are advanced together, row by row, each taking its own steps in its own order
// (the same bits as one after another).
//
// Where it is used: the built-in law only (a table is not of this form), with
// rho >= 1e-100 (smaller sources keep the other routes' own handling of extreme
// sizes), wherever rho (1 + l) <= 1 (at most 29 terms in rho^2; beyond l = 3
// each separation takes as many as its own ratio (rho (1 + l) / 2)^2 needs, and
// 16 terms in 1/l^2 at l = 3, 7 from l = 20), and inside the source (l <= 1)
// on to rho (1 + l) <= 1.6 (its own polynomial, at most 94 terms in rho^2: the
// terms fall by 0.64 there; the series converges to rho (1 + l) = 2, but its
// terms fall ever more slowly: 2^-60 takes 197 terms at 1.8), ahead of the far-field series
// (far_field.hpp), which keeps the rest. The quadrature routes (integrated_witt_mao.hpp,
// integrated_heyrovsky.hpp) and the far-field series compute the same number
// and are the oracle the tests hold it against.
//
// Cost (1,000-point light curves, the Python call included): 74-86 ns per
// separation across the source for rho = 1e-3 .. 0.1 (the quadrature: 0.8 us),
// 45-48 ns for l in [3, 30] at rho = 1e-3 and 1e-2 (the far-field series: 60-70 ns);
// inside the source beyond rho (1 + l) = 1, 0.09-0.12 us for rho = 0.6 .. 1 (94
// terms at rho = 1, four separations' sums overlapped; the ring stack 0.8-1 us),
// and about 0.6 us once per call to gather the polynomial (2 us one
// coefficient after another; the coefficients' sums now advance together, a
// row of the table at a time in vector lanes, limb_series_lanes.hpp). A
// one-element call: 1.3 us at rho = 1, l <= 0.5, and 0.32-0.34 us at rho = 0.01
// (bench_short_calls.py).
// Accuracy, measured against 40-digit references (tests/test_limb_series.py,
// tables tests/data/limb_series, integrated, limb): relative error at most
// 4.6e-16 inside the source, at the limb (l = 1 -+ 10^-k) and beyond it to
// l = 1.5, most of it the uniform disk's own (5.4e-16 at l = 1.5 - 2^-40, where
// that disk alone is 7.1e-16 off); 2.9e-16 in the expansion below l = 3 and
// 4.1e-16 beyond (l to 1e4, rho from 1e-6 to 0.24; the far-field series 4.3e-16
// on the same points); 2.6e-16 inside the source for 1 < rho (1 + l) <= 1.6
// (rho 0.6 .. 1.5, the limb included; the quadratures 2.5e-16 on those points),
// within 6.7e-16 of both quadratures on 3,000 more separations per radius. Within 1.0e-15 of the ring stack and 1.55e-15 of the
// route by parts (whose uniform disks carry up to 7e-16 for l in [2, 3)) over
// 3,100 separations per source radius.
#pragma once

#include <cstddef>
#include <optional>

#include "integrated/limb_series_table.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::integrated {

class LimbSeries {
public:
    // Whether the separation l (source radii) of a source of rho Einstein radii
    // takes the series.
    static bool applies(double l, double rho) {
        if (!(l >= 0.0 && rho >= 1e-100)) return false;
        const double reach = rho * (1.0 + l);
        return reach <= 1.0 || (l <= 1.0 && reach <= kWideReach);
    }

    // The per-call polynomials for rho, with as many terms as the separations
    // that apply need.
    explicit LimbSeries(double rho);

    // Whether the separation's value is made from the uniform disk's (l < 1.5);
    // beyond, the expansion gives the whole law's integral.
    static bool needs_uniform(double l) { return l < 1.5; }

    // S rho = sum_k c_k rho^(2k) M_k(l), for a separation that applies, l < 1.5.
    double scaled_root_part(double l) const;

    // rho times the whole law's integral of A, for l >= 1.5.
    double scaled_whole(double l) const;

    // scaled_whole for separations that all apply with l >= 1.5, out[i] for
    // l[i], bit for bit; eight at a time, so that their Horner sums overlap.
    void scaled_wholes(const double* l, std::size_t n, double* out) const;

    // The magnification from scaled_whole(l), normalised by norm.
    double from_whole(double scaled, double norm) const { return (scaled / rho_) / norm; }

    // The linear law's magnification, normalised by norm; uniform is the
    // uniform disk's magnification where needs_uniform(l) (else not read).
    double magnification(double l, double uniform, double norm) const {
        if (!needs_uniform(l)) return from_whole(scaled_whole(l), norm);
        return from_root_part(scaled_root_part(l), uniform, norm);
    }

    // Whether a separation that applies takes the larger sources' polynomial
    // (inside the source, 1 < rho (1 + l)): its 94 terms are better summed for
    // several separations at once (wide_root_parts).
    static bool in_wide(double l, double rho) { return l <= 1.0 && rho * (1.0 + l) > 1.0; }
    // Whether any separation may be in_wide for this source (rho (1 + l) > 1 with
    // l <= 1 needs rho > 1/2, in doubles too: the product is monotonic in l).
    static bool may_be_wide(double rho) { return rho > 0.5; }

    // scaled_root_part for separations that are all in_wide, out[i] for l[i],
    // bit for bit; four at a time, so that their Horner sums overlap.
    void wide_root_parts(const double* l, std::size_t n, double* out) const;

    // The magnification from scaled_root_part(l) and the uniform disk.
    double from_root_part(double scaled_root, double uniform, double norm) const {
        return ((0.4 * kPiValue) * uniform + 0.6 * (scaled_root / rho_)) / norm;
    }

    // The number of terms for the ratio r = (rho (1 + l) / 2)^2 of the terms,
    // at most 94 (wide) or 29: the least n with r^n below 2^-60, the powers
    // rounded one from the other; from thresholds found once, or (by_loop)
    // by the loop of rounded powers itself, which they stand for (the tests
    // hold one against the other).
    static int term_count(double r, bool wide, bool by_loop = false);

    // Inside the source the series is taken on to rho (1 + l) = 1.6 (the larger
    // sources, 0.5 < rho <= 1.6), with its own polynomial of up to 94 terms.
    static constexpr double kWideReach = 1.6;

private:
    static constexpr double kPiValue = 3.141592653589793;
    static constexpr int kTerms = limb_series_table::kMaxTerms + 1;
    static constexpr int kFar = limb_series_table::kMaxFar + 1;
    static constexpr int kWideTerms = limb_series_table::kMaxWideTerms + 1;
    void gather_near(bool outside) const;
    void gather_wide() const;
    void gather_expansion(int up, int down) const;
    int ups_for(double l) const;  // terms of the expansion's positive powers for l >= 1.5
    double rho_;
    int terms() const;
    int wide_terms() const;
    mutable int terms_ = 0;                // k = 0 .. terms_ - 1 for l < 3 (0: not yet counted)
    mutable int wide_terms_ = 0;           // likewise inside, 1 < rho (1 + l) <= kWideReach
    mutable bool inside_ready_ = false, outside_ready_ = false, wide_ready_ = false;
    mutable int up_ready_ = 1, down_ready_ = 0;  // far_up_[1 .. up_ready_ - 1], far_down_[0 .. down_ready_ - 1] taken
    mutable double rho2k_[kTerms];              // rho^(2k), k < up_ready_, once the expansion starts
    mutable double wide_[kWideTerms + 1];  // coefficients of l^(2n), n = 0 .. wide_terms_
    mutable double inside_[kTerms + 1];    // coefficients of l^(2n), n = 0 .. terms_
    mutable double asin_[kTerms + 1];      // factor of asin(1/l), likewise
    mutable double root_[kTerms];          // factor of sqrt(l^2 - 1), n = 0 .. terms_ - 1
    mutable double far_up_[kTerms];        // expansion: coefficients of l^(2m), m = 1 .. 28
    mutable double far_down_[kFar];        // and of l^(-2j), j = 0 .. kMaxFar (both times 1/l)
};

// The call's series, when one of its separations l (source radii) takes it.
std::optional<LimbSeries> limb_series_for(const FloatVector& l, double rho);

}  // namespace quorvine::integrated
