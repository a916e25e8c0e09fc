// The uniform disk's far-field series (disk_mean_series.hpp) for sixteen disks
// at once, one entry per instruction set (disk_series_sse2.cpp, _avx2.cpp,
// _avx512.cpp): the order of each, the coefficients of its derivative recurrence,
// the recurrence, the Laplacian triangle, the sum and the point-lens factor, all
// in lanes, each the same operations in the same order as disk_mean_series, so
// that every set returns its bits. Also the tables the scalar code shares.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

#include "kernels/disk_mean_series.hpp"

namespace quorvine::kernels::lanes {

inline constexpr int kSeriesLanes = 16;

// Terms dropped once q^k / (k (k+1)) falls below this (see disk_mean_series.cpp).
inline constexpr double kTailBound = 0x1p-54;

// 1 / (k (k + 1)), bounding term k of the uniform disk.
inline constexpr std::array<double, kMaxSeriesOrder + 1> kInverseKK1 = [] {
    std::array<double, kMaxSeriesOrder + 1> t{};
    t[0] = 1.0;
    for (int k = 1; k <= kMaxSeriesOrder; ++k) t[k] = 1.0 / (static_cast<double>(k) * (k + 1));
    return t;
}();

// The series' order for q = 1 / l^2: k grows while q^k / (k (k + 1)) >= 2^-54,
// q^k a running product (disk_mean_series.cpp explains the bound). Every
// condition q^k / (k (k + 1)) >= 2^-54 holds from some q on (rounding keeps
// products monotone), and for q <= 1 each holds only where the one before it
// does, so the order of q is the number of thresholds kOrderFrom below.
inline constexpr int series_order(double q) {
    int k = 0;
    double t = 1.0;  // q^k
    while (k < kMaxSeriesOrder && t * kInverseKK1[k] >= kTailBound) {
        ++k;
        t *= q;
    }
    return k;
}

// kOrderFrom[k]: the least double q in [0, 1] whose order exceeds k, found by
// bisection over the doubles' bits (ordered as the doubles are for q >= 0).
// For 0 <= q <= 1 and 1 <= k <= kMaxSeriesOrder, term k is in the series
// (k <= series_order(q)) exactly where q >= kOrderFrom[k - 1]: the lanes test
// each term so, and find the order of a group from its largest q alone.
inline constexpr std::array<double, kMaxSeriesOrder> kOrderFrom = [] {
    std::array<double, kMaxSeriesOrder> from{};
    for (int k = 0; k < kMaxSeriesOrder; ++k) {
        unsigned long long lo = 0, hi = std::bit_cast<unsigned long long>(1.0);  // order(lo) <= k < order(hi)
        if (series_order(0.0) > k) {
            from[k] = 0.0;
            continue;
        }
        while (hi - lo > 1) {
            const unsigned long long mid = lo + (hi - lo) / 2;
            if (series_order(std::bit_cast<double>(mid)) > k) hi = mid;
            else lo = mid;
        }
        from[k] = std::bit_cast<double>(hi);
    }
    return from;
}();

// The thresholds rise with k (each condition holds only where the one before
// it does), and each bounds its order exactly: below it the order is at most k.
static_assert([] {
    for (int k = 0; k < kMaxSeriesOrder; ++k) {
        if (k > 0 && !(kOrderFrom[k] > kOrderFrom[k - 1])) return false;
        if (series_order(kOrderFrom[k]) <= k) return false;
        const double below = std::bit_cast<double>(std::bit_cast<unsigned long long>(kOrderFrom[k]) - 1);
        if (kOrderFrom[k] > 0.0 && series_order(below) > k) return false;
    }
    return true;
}());

// 1 / k^2, the ratio of successive 1 / (k!)^2.
inline constexpr std::array<double, kMaxSeriesOrder + 1> kInverseKK = [] {
    std::array<double, kMaxSeriesOrder + 1> t{};
    t[0] = 1.0;
    for (int k = 1; k <= kMaxSeriesOrder; ++k) t[k] = 1.0 / (static_cast<double>(k) * k);
    return t;
}();

// The Laplacian triangle (row k from row k - 1 by
// r_k[i] = r_{k-1}[i + 2] + (i + 1) r_{k-1}[i + 1], row 0 the derivatives D_j;
// disk_mean_series.cpp) unrolled: its first entry is
//   r_k[0] = sum_{j=k}^{2k} T_k(j) D_j,  T_k(2k) = 1,
// with positive integer coefficients, kTriangle.c[k][i] = T_k(k + i). Up to
// k = 16 (the largest coefficient there 1.95e15, below 2^53) all are exact in
// doubles, which covers the series from 3 source radii on; the few larger
// orders, taken only closer in, carry coefficients rounded once, on terms below
// 2^-54 of the sum. A row then costs k + 1 products and sums in registers
// instead of k^2 updates in memory. Every user sums a row the same way, from
// its largest derivative down (triangle_rows() in disk_mean_series.cpp and the
// lane bodies), so that scalar code and lanes round alike.
struct TriangleRows {
    double c[kMaxSeriesOrder + 1][kMaxSeriesOrder + 1];  // c[k][i] = T_k(k + i)
};

inline constexpr TriangleRows kTriangle = [] {
    constexpr int n = 2 * kMaxSeriesOrder + 1;
    // coefficient rows of r_k[i] over D_j, for every i the recursion needs
    double row[n][n] = {};
    for (int i = 0; i < n; ++i) row[i][i] = 1.0;
    TriangleRows out{};
    out.c[0][0] = 1.0;
    for (int k = 1; k <= kMaxSeriesOrder; ++k) {
        for (int i = 0; i + 2 * k < n; ++i)
            for (int j = 0; j < n; ++j) row[i][j] = row[i + 2][j] + (i + 1) * row[i + 1][j];
        for (int i = 0; i <= k; ++i) out.c[k][i] = row[0][k + i];
    }
    return out;
}();

#if defined(__x86_64__)
// out[i] = disk_mean_series(u[i], l[i]) for i < kSeriesLanes.
void disk_series_sse2(const double* u, const double* l, double* out);
void disk_series_avx2(const double* u, const double* l, double* out);
void disk_series_avx512(const double* u, const double* l, double* out);
#endif

}  // namespace quorvine::kernels::lanes

namespace quorvine::kernels::lanes {

// The elliptic routes of the uniform disk (witt_mao.cpp) for separations
// 0 <= l[i] < 8 off the rim and source radii rho[i] (positive, finite): the
// arguments of the two general complete integrals of each,
//   pi A scale = cel(kc, 1, a1, b1) + coef cel(kc, p2, a2, b2),
// with scale = rho (rho <= 1) or 1. Arrays of n, a multiple of 16.
struct DiskTerms {
    double *kc, *a1, *b1, *p2, *a2, *b2, *coef;
};

#if defined(__x86_64__)
void disk_terms_sse2(std::size_t n, const double* l, const double* rho, const DiskTerms& out);
void disk_terms_avx2(std::size_t n, const double* l, const double* rho, const DiskTerms& out);
void disk_terms_avx512(std::size_t n, const double* l, const double* rho, const DiskTerms& out);
#endif

}  // namespace quorvine::kernels::lanes
