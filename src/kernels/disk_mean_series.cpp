#include "kernels/disk_mean_series.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "kernels/disk_series_lanes.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::kernels {
namespace {

// Highest order of Delta kept. At l = 8 the k-th term is below
// 64^-k / (pi k (k+1)) of the leading one, under 2e-17 from k = 8 on; the
// limb-darkened routes start at l = 3, where k = 15 is needed (9^-k).
constexpr int kMaxOrder = kMaxSeriesOrder;
constexpr int kCoefficients = 2 * kMaxOrder + 1;

// Terms dropped once q^k / (k (k+1)) falls below kTailBound = 2^-54 (q = 1/l^2;
// disk_series_lanes.hpp): term k is at most q^k / (pi k (k+1)) times the leading
// one (see header), so the first term dropped is below 2^-54 / pi, a sixth of an
// ulp of the sum. kInverseKK1[k] = 1 / (k (k + 1)) (also the ratio of successive
// 1 / (k! (k + 1)!)) and kInverseKK[k] = 1 / k^2 (the ratio of successive
// 1 / (k!)^2) are tabulated there.
using lanes::kInverseKK;
using lanes::kInverseKK1;
using lanes::kTailBound;

// Point-lens magnification A(u), written so that neither u^2 nor 1/u^2 overflows.
double point_lens(double u) {
    if (u < 1.0) return (u * u + 2.0) / (u * std::sqrt(u * u + 4.0));
    const double v = 1.0 / (u * u);  // 0 for huge u: A = 1
    return (1.0 + 2.0 * v) / std::sqrt(1.0 + 4.0 * v);
}

// Derivatives D_j = d^j/dx^j A(w0 (1 + x)) at x = 0, j = 0 .. count-1, w0 = u^2.
// With v = 1/w0 the ODE becomes P(x) A_x = -4 v^2 A, where
// P(x) = (1 + x)(1 + 2v + x)(1 + 4v + x) = p0 + p1 x + p2 x^2 + p3 x^3; its j-th
// derivative at 0 gives the three-term recurrence below. For u < 1 both sides
// are divided by v^2 so that nothing overflows as u -> 0:
// P / v^2 = (1 + x)(u^2 + 2 + u^2 x)(u^2 + 4 + u^2 x).
struct Recurrence {
    double p1, p2, p3, inv_p0, rhs;
};

// The factors of (1 + x)(a + e x)(c + e x) A_x = rhs A: for u < 1 divided by v^2,
// for u >= 1 with v = inverse_square(), 1/u^2 as the caller rounds it (0 for
// huge u: then D_j = 0 for j >= 1).
struct Factors {
    double e, a, c, rhs;
};

template <class InverseSquare>
Factors factors(double u, InverseSquare inverse_square) {
    if (u < 1.0) {
        const double e = u * u;
        return {e, e + 2.0, e + 4.0, -4.0};
    }
    const double v = inverse_square();
    return {1.0, 1.0 + 2.0 * v, 1.0 + 4.0 * v, -4.0 * v * v};
}

Recurrence recurrence(double u) {
    const auto [e, a, c, rhs] = factors(u, [u] { return 1.0 / u / u; });
    return {a * c + e * (a + c), e * (a + c) + e * e, e * e, 1.0 / (a * c), rhs};
}

// The recurrence is linear: d0 = A(u) gives the derivatives of A, d0 = 1 those of
// A / A(u), which stay of order j! however large A(u) is.
void derivatives(double u, double* dj, int count, double d0) {
    const auto [p1, p2, p3, inv_p0, rhs] = recurrence(u);
    const double neg_inv_p0 = -inv_p0;  // -acc / p0 = acc (-1 / p0), the same bits
    double d = d0, d1 = 0.0, d2 = 0.0;  // D_j, D_{j-1}, D_{j-2}, in registers (uniform_derivatives())
    dj[0] = d;
    for (int j = 0; j + 1 < count; ++j) {
        // j-th derivative of P A_x - rhs A = 0 at x = 0, solved for D_{j+1}. The
        // terms of D_{j-1} and D_{j-2} are summed first and that of D_j last, so
        // that a step waits on the one before for a product, a sum and a product
        // only (the lanes' order too).
        const double jd = j;
        double acc = (p1 * jd - rhs) * d;
        if (j >= 2) acc = (p2 * ((jd - 1.0) * jd) * d1 + p3 * ((jd - 2.0) * (jd - 1.0) * jd) * d2) + acc;
        else if (j == 1) acc = p2 * ((jd - 1.0) * jd) * d1 + acc;
        const double next = acc * neg_inv_p0;
        dj[j + 1] = next;
        d2 = d1, d1 = d, d = next;
    }
}

// lanes::series_order(q), told as the lanes tell it: the number of thresholds
// kOrderFrom at or below q (the same order for every q, NaN included: 0).
// Independent comparisons, where series_order's running product q^k took a
// product and a test a term, and the loop's end waited on them.
int order_needed(double q) {
    int order = 0;
    for (const double from : lanes::kOrderFrom) order += q >= from;
    return order;
}

// The same recurrence for the uniform disk's series, its coefficients taken
// times -1/p0 once (c_i = -p_i / p0, r = -rhs / p0) so that a step waits on the
// one before for a product and a sum only:
//   D_{j+1} = (c1 j - r) D_j + c2 (j - 1) j D_{j-1} + c3 (j - 2)(j - 1) j D_{j-2}.
// For u >= 1, v = 1 / (u u), the quotient point_lens() takes (one division).
struct UniformRecurrence {
    double c1, c2, c3, r;
};

UniformRecurrence uniform_recurrence(double u) {
    const auto [e, a, c, rhs] = factors(u, [u] { return 1.0 / (u * u); });
    const double neg_inv_p0 = -(1.0 / (a * c));
    return {(a * c + e * (a + c)) * neg_inv_p0, (e * (a + c) + e * e) * neg_inv_p0, (e * e) * neg_inv_p0,
            rhs * neg_inv_p0};
}

// r_k[0] of the Laplacian triangle for k = 1 .. order, into row[k]: in x,
// (w0/4) Delta f = (1 + x) f'' + f', whose i-th derivative at 0 is
// D_{i+2} + (i + 1) D_{i+1} (row k of the triangle from row k - 1), unrolled
// over D_k .. D_2k (kTriangle, disk_series_lanes.hpp). Each row is summed from
// its largest derivative down, as the lanes sum it, in a register, written out
// (its k steps, the coefficients constants); the rows are independent, and the
// processor overlaps their sums by itself. (Advanced side by side, one step of
// every row in turn, the rows were kept in memory and each step of a row waited
// on the store and reload of its last one; summed in a loop, a row's end, k
// changing from row to row, was a branch the processor missed.)
template <int K, std::size_t... S>
inline double triangle_row(const double* dj, std::index_sequence<S...>) {
    double sum = dj[2 * K];  // T_K(2K) = 1
    ((sum += lanes::kTriangle.c[K][K - 1 - S] * dj[2 * K - 1 - S]), ...);  // s = 0, 1, .. in turn
    return sum;
}

template <std::size_t... K>
inline void triangle_rows(const double* dj, int order, double* row, std::index_sequence<K...>) {
    ((static_cast<int>(K) + 1 <= order
          ? void(row[K + 1] = triangle_row<static_cast<int>(K) + 1>(dj, std::make_index_sequence<K + 1>{}))
          : void()),
     ...);
}

void triangle_rows(const double* dj, int order, double* row) {
    triangle_rows(dj, order, row, std::make_index_sequence<kMaxOrder>{});
}

// D_0 = 1 (the series of A / A(u)) .. D_2order by the recurrence above, the
// terms of D_{j-1} and D_{j-2} summed first and that of D_j last, into dj[j],
// and the triangle's rows as triangle_rows() sums them, row k into
// dj[kCoefficients + k] as soon as D_2k is known. Written out step by step (j a
// constant), the last three derivatives in named values: a one-element call's
// far field is the recurrence's chain of a product and a sum a step, and the
// rows' sums (independent, and many) fill the time each step waits on the one
// before instead of following the recurrence. The operations of a loop over j
// followed by triangle_rows(), so the same bits.
template <int J>
inline void uniform_step(const UniformRecurrence& c, double& d, double& d1, double& d2, double* dj) {
    constexpr double jd = J;
    double acc = (c.c1 * jd - c.r) * d;
    if constexpr (J >= 2) acc = (c.c2 * ((jd - 1.0) * jd) * d1 + c.c3 * ((jd - 2.0) * (jd - 1.0) * jd) * d2) + acc;
    else if constexpr (J == 1) acc = c.c2 * ((jd - 1.0) * jd) * d1 + acc;
    dj[J + 1] = acc;
    d2 = d1, d1 = d, d = acc;
    if constexpr (J % 2 == 1) {
        constexpr int k = (J + 1) / 2;
        dj[kCoefficients + k] = triangle_row<k>(dj, std::make_index_sequence<k>{});
    }
}

template <std::size_t... J>
inline void uniform_derivatives_rows(const UniformRecurrence& c, int order, double* dj, std::index_sequence<J...>) {
    double d = 1.0, d1 = 0.0, d2 = 0.0;  // D_j, D_{j-1}, D_{j-2}
    dj[0] = d;
    // steps j = 0 .. 2 order - 1, stopping at the first past them
    (void)((static_cast<int>(J) < 2 * order && (uniform_step<static_cast<int>(J)>(c, d, d1, d2, dj), true)) && ...);
}

// The terms for the derivatives started at d0 (see derivatives()); the factors
// 4^k and w0^k of Delta^k cancel against rho^{2k} / 4^k, leaving q^k.
int series_terms(double u, double l, double d0, double* t) {
    const double q = 1.0 / (l * l);
    const int order = order_needed(q);
    double dj[kCoefficients], row[kMaxOrder + 1];
    derivatives(u, dj, 2 * order + 1, d0);
    triangle_rows(dj, order, row);
    t[0] = dj[0];
    double weight = 1.0;
    for (int k = 1; k <= order; ++k) {
        weight *= q * kInverseKK[k];
        t[k] = weight * row[k];
    }
    return order;
}

}  // namespace

double laplacian_series_terms_relative(double u, double l, double* t) {
    series_terms(u, l, 1.0, t);
    return point_lens(u);
}

// The series of A / A(u), then times A(u): for a tiny source close to the lens
// (A(u) near the largest double) the derivatives of A itself would overflow.
// The terms as series_terms() gives them with d0 = 1, but from
// uniform_derivatives(), and with the disk's moments mu_k / mu_0 = 1 / (k + 1)
// taken into the weight: q^k / (k! (k + 1)!), each a product of the one before
// and q / (k (k + 1)) (no division a term).
double disk_mean_series(double u, double l) {
    // A(u) first: it depends on u alone, and taken last it waited for the
    // whole series before it could start
    const double a = point_lens(u);
    const double q = 1.0 / (l * l);
    const int order = order_needed(q);
    double dj[kCoefficients + kMaxOrder + 1];  // D_0 .. D_2order, then the rows from kCoefficients + 1 on
    uniform_derivatives_rows(uniform_recurrence(u), order, dj, std::make_index_sequence<2 * kMaxOrder>{});
    const double* row = dj + kCoefficients;
    double sum = dj[0];
    double weight = 1.0;
    for (int k = 1; k <= order; ++k) {
        weight *= q * kInverseKK1[k];
        sum += weight * row[k];
    }
    return a * sum;
}

namespace {

using SeriesEntry = void (*)(const double*, const double*, double*);

SeriesEntry series_entry() {
    return numeric::lane_entry<SeriesEntry>(numeric::lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::disk_series));
}

}  // namespace

void disk_mean_series_many(std::size_t n, const double* u, const double* l, double* out) {
    static const SeriesEntry entry = series_entry();
    if (entry == nullptr) {
        for (std::size_t i = 0; i < n; ++i) out[i] = disk_mean_series(u[i], l[i]);
        return;
    }
    constexpr std::size_t lanes = lanes::kSeriesLanes;
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) entry(u + i, l + i, out + i);
    if (i == n) return;
    // the last, partial group: the lanes past the end as u = 1, l = inf (q = 0,
    // order 0), which do not lengthen the others' recurrence
    double tail_u[lanes], tail_l[lanes], tail_out[lanes];
    for (std::size_t k = 0; k < lanes; ++k) {
        tail_u[k] = i + k < n ? u[i + k] : 1.0;
        tail_l[k] = i + k < n ? l[i + k] : std::numeric_limits<double>::infinity();
    }
    entry(tail_u, tail_l, tail_out);
    for (std::size_t k = 0; i + k < n; ++k) out[i + k] = tail_out[k];
}

}  // namespace quorvine::kernels
