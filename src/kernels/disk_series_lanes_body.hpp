// The series of disk_mean_series.cpp and the terms of witt_mao.cpp's elliptic
// routes in lanes, for the per-instruction-set files only: each includes its
// set's lane operations (numeric/lanes/lane_ops_<set>.hpp, the struct V) before
// this, and the body runs blocks of two of its registers (numeric/lanes/
// lane_block.hpp). Internal linkage throughout, so that code built for a wider
// set is never shared with the baseline build.
//
// Every lane computes the derivatives and the Laplacian triangle's rows up to
// the largest order of its block: row k depends on D_k .. D_2k only, so
// computing further does not change it, and each lane adds exactly its own
// terms (a lane past its order keeps its sum).
#pragma once

#include "kernels/disk_routes.hpp"
#include "kernels/disk_series_lanes.hpp"
#include "numeric/lanes/lane_block.hpp"

namespace {

constexpr int kLaneMaxOrder = quorvine::kernels::kMaxSeriesOrder;
constexpr int kLaneCoefficients = 2 * kLaneMaxOrder + 1;
// Where the reduced form takes over from the closed one (the scalar code's threshold).
constexpr double kLaneReducedFrom = quorvine::kernels::disk_routes::kReducedFrom;

// The lanes of one group: two registers of the set side by side.
template <class V>
using Lanes = Block<V, 2>;

// One group of lanes of u[], l[]: set-up, recurrence, triangle and sum.
template <class V>
inline void series_group(const double* u_in, const double* l_in, double* out) {
    using namespace quorvine::kernels::lanes;
    using B = Lanes<V>;
    const B one = B::splat(1.0);
    const B u = B::load(u_in), l = B::load(l_in);
    const B q = one / (l * l);
    // the group's order, series_order() of its largest q (every q <= 1/9 here,
    // 0 in padding); each lane keeps term k where q >= kOrderFrom[k - 1]
    double qs[B::size];
    q.store(qs);
    double q_max = qs[0];
    for (int i = 1; i < B::size; ++i) q_max = qs[i] > q_max ? qs[i] : q_max;
    // the number of thresholds at or below q_max (they rise with k, so this is
    // where the scalar rule stops), counted without a branch: a loop that stops
    // at the order mispredicted its exit wherever the orders of successive
    // groups differ
    int max_order = 0;
    for (int k = 0; k < kLaneMaxOrder; ++k) max_order += q_max >= kOrderFrom[k];
    // the recurrence's coefficients (recurrence()) and A(u) (point_lens()): the
    // form for u >= 1 where a lane has u >= 1 (or NaN), the one for u < 1 where
    // a lane has u < 1, and one of them per lane where the group holds both
    int small = 0;
    for (int i = 0; i < B::size; ++i) small += u_in[i] < 1.0;
    B e = one, a = one, c = one, rhs = one, lens = one;
    if (small < B::size) {
        const B v = one / (u * u);
        a = one + B::splat(2.0) * v, c = one + B::splat(4.0) * v;
        rhs = B::splat(-4.0) * v * v;
        lens = (one + B::splat(2.0) * v) / sqrt(one + B::splat(4.0) * v);
    }
    if (small > 0) {
        const B e_small = u * u;
        const B a_small = e_small + B::splat(2.0), c_small = e_small + B::splat(4.0);
        const B lens_small = (u * u + B::splat(2.0)) / (u * sqrt(u * u + B::splat(4.0)));
        if (small == B::size) {
            e = e_small, a = a_small, c = c_small, rhs = B::splat(-4.0), lens = lens_small;
        } else {
            e = B::where_lt(u, one, e_small, one);
            a = B::where_lt(u, one, a_small, a);
            c = B::where_lt(u, one, c_small, c);
            rhs = B::where_lt(u, one, B::splat(-4.0), rhs);
            lens = B::where_lt(u, one, lens_small, lens);
        }
    }
    // the coefficients times -1/p0 (uniform_recurrence())
    const B neg_inv_p0 = -(one / (a * c));
    const B c1 = (a * c + e * (a + c)) * neg_inv_p0, c2 = (e * (a + c) + e * e) * neg_inv_p0;
    const B c3 = (e * e) * neg_inv_p0, r = rhs * neg_inv_p0;
    const int count = 2 * max_order + 1;
    B dj[kLaneCoefficients];
    dj[0] = one;  // the series of A / A(u), as in disk_mean_series()
    // D_{j+1} as in uniform_derivatives(): the term of D_j added last. The last
    // three derivatives are carried in registers (d0 = D_j, d1 = D_{j-1},
    // d2 = D_{j-2}) and only stored for the triangle: read back from memory,
    // each step waited on the store of the one before.
    B d0 = one, d1 = one, d2 = one;
    for (int j = 0; j + 1 < count; ++j) {
        const double jd = j;
        B acc = (c1 * B::splat(jd) - r) * d0;
        if (j >= 2)
            acc = (c2 * B::splat((jd - 1.0) * jd) * d1 + c3 * B::splat((jd - 2.0) * (jd - 1.0) * jd) * d2) + acc;
        else if (j == 1)
            acc = c2 * B::splat((jd - 1.0) * jd) * d1 + acc;
        d2 = d1, d1 = d0;
        d0 = acc;
        dj[j + 1] = d0;
    }
    // rows of the triangle (kTriangle), each r_k[0] from its largest derivative
    // down, as triangle_rows() sums it, and each term added to the sum as soon
    // as its row is complete, as disk_mean_series() adds them. A row is summed
    // in a register, one row after another: advanced side by side, the rows
    // were kept in memory, and each of their k updates was a load and a store
    // (the same bits either way: each row's sums, and the terms', keep their order).
    B sum = dj[0];
    B weight = one;
    for (int k = 1; k <= max_order; ++k) {
        B row = dj[2 * k];
        for (int s = 0; s < k; ++s) row = row + B::splat(kTriangle.c[k][k - 1 - s]) * dj[2 * k - 1 - s];
        weight = weight * (q * B::splat(kInverseKK1[k]));
        sum = B::where_le(B::splat(kOrderFrom[k - 1]), q, sum + weight * row, sum);
    }
    // times A(u)
    (lens * sum).store(out);
}

template <class V>
inline void series_lanes(const double* u, const double* l, double* out) {
    constexpr int lanes = quorvine::kernels::lanes::kSeriesLanes;
    static_assert(lanes % Lanes<V>::size == 0);
    for (int at = 0; at < lanes; at += Lanes<V>::size) series_group<V>(u + at, l + at, out + at);
}

// How the source radii of a group are scaled (witt_mao.cpp's scaled()): all
// rho <= 1, all rho > 1, or both kinds, when both forms are computed and one
// kept per lane. Likewise which form gives the terms: the closed form (l < 2),
// the reduced form (2 <= l < 3), or both.
enum class Scaling { small, large, mixed };
enum class Form { closed, reduced, mixed };

// The scaled quantities of witt_mao.cpp's scaled() for a group of lanes: s (or
// sigma), 1 - m and x = rho^2 (or tau^2).
template <class V>
struct ScaledLanes {
    Lanes<V> s, mc, small;
};

template <class V, bool Large>
inline ScaledLanes<V> scaled_lanes(const Lanes<V>& big_d, const Lanes<V>& big_g, const Lanes<V>& nc,
                                   const Lanes<V>& rho) {
    using B = Lanes<V>;
    if constexpr (Large) {
        const B tau = B::splat(1.0) / rho;
        const B tau2 = tau * tau, four_tau2 = B::splat(4.0) * tau2;
        return {sqrt(big_d * big_d + four_tau2),
                nc * ((big_g * big_g + four_tau2) / (big_d * big_d + four_tau2)), tau2};
    } else {
        const B d = rho * big_d, g = rho * big_g;
        return {sqrt(d * d + B::splat(4.0)), nc * ((g * g + B::splat(4.0)) / (d * d + B::splat(4.0))),
                rho * rho};
    }
}

// where rho > 1, the large form; elsewhere the small one (or the group's only one)
template <class V, Scaling S>
inline Lanes<V> by_scaling(const Lanes<V>& rho, const Lanes<V>& large, const Lanes<V>& small) {
    if constexpr (S == Scaling::mixed) return Lanes<V>::where_lt(Lanes<V>::splat(1.0), rho, large, small);
    else if constexpr (S == Scaling::large) return large;
    else return small;
}

// where kLaneReducedFrom <= l, the reduced form; elsewhere the closed one
template <class V, Form F>
inline Lanes<V> by_form(const Lanes<V>& l, const Lanes<V>& reduced, const Lanes<V>& closed) {
    if constexpr (F == Form::mixed) return Lanes<V>::where_le(Lanes<V>::splat(kLaneReducedFrom), l, reduced, closed);
    else if constexpr (F == Form::reduced) return reduced;
    else return closed;
}

// The terms of witt_mao.cpp's physical_cel() for a group of separations and
// their source radii, each expression as written there; a form or a scaling that no
// lane of the group takes is not computed.
template <class V, Scaling S, Form F>
inline void disk_terms_group(const double* l_in, const double* rho_in,
                             const quorvine::kernels::lanes::DiskTerms& out, std::size_t at) {
    using B = Lanes<V>;
    const B l = B::load(l_in + at), rho = B::load(rho_in + at);
    const B one = B::splat(1.0);
    const B big_d = l - one, big_g = l + one;
    const B ratio = big_d / big_g;
    const B nc = ratio * ratio;
    ScaledLanes<V> v;
    if constexpr (S == Scaling::mixed) {
        const ScaledLanes<V> vs = scaled_lanes<V, false>(big_d, big_g, nc, rho);
        const ScaledLanes<V> vl = scaled_lanes<V, true>(big_d, big_g, nc, rho);
        v = {by_scaling<V, S>(rho, vl.s, vs.s), by_scaling<V, S>(rho, vl.mc, vs.mc),
             by_scaling<V, S>(rho, vl.small, vs.small)};
    } else {
        v = scaled_lanes<V, S == Scaling::large>(big_d, big_g, nc, rho);
    }
    sqrt(v.mc).store(out.kc + at);
    nc.store(out.p2 + at);
    one.store(out.b2 + at);
    // closed form (closed_scaled, closed_terms)
    B closed_a1, closed_b1, cp;
    if constexpr (F != Form::reduced) {
        const B d_over_s = big_d / v.s;
        const B dg = big_d * big_g;
        const B ck = by_scaling<V, S>(rho, -(d_over_s * (B::splat(4.0) * v.small + B::splat(0.5) * dg)),
                                      -(d_over_s * (B::splat(4.0) + B::splat(0.5) * dg * v.small)));
        const B ce = B::splat(0.5) * big_g * v.s;
        cp = (v.small + one) * (B::splat(2.0) * big_d / big_g) * d_over_s;
        closed_a1 = ce + ck;
        closed_b1 = ce * v.mc + ck;
    }
    // reduced form (reduced_scaled)
    B rk, rd, rj;
    if constexpr (F != Form::closed) {
        const B lg = l / big_g;
        rk = B::splat(2.0) * v.s / big_g;
        rd = by_scaling<V, S>(rho, B::splat(8.0) * lg * v.small / v.s, B::splat(8.0) * lg / v.s);
        rj = B::splat(8.0) * (v.small + one) * nc * lg / v.s;
    }
    by_form<V, F>(l, rk, closed_a1).store(out.a1 + at);
    by_form<V, F>(l, rk - rd, closed_b1).store(out.b1 + at);
    by_form<V, F>(l, B::splat(0.0), one).store(out.a2 + at);
    by_form<V, F>(l, rj, cp).store(out.coef + at);
}

template <class V, Scaling S>
inline void disk_terms_form(const double* l, const double* rho, const quorvine::kernels::lanes::DiskTerms& out,
                            std::size_t at) {
    int reduced = 0;
    for (int i = 0; i < Lanes<V>::size; ++i) reduced += l[at + i] >= kLaneReducedFrom;
    if (reduced == 0) disk_terms_group<V, S, Form::closed>(l, rho, out, at);
    else if (reduced == Lanes<V>::size) disk_terms_group<V, S, Form::reduced>(l, rho, out, at);
    else disk_terms_group<V, S, Form::mixed>(l, rho, out, at);
}

// Whole groups only: the caller's arrays are padded to a multiple of 16. Each
// group takes the scaling and the forms its elements need (one of each, for
// most groups when the caller gathers the closed form's separations apart from
// the reduced form's).
template <class V>
inline void disk_terms_lanes(std::size_t n, const double* l, const double* rho,
                             const quorvine::kernels::lanes::DiskTerms& out) {
    for (std::size_t at = 0; at < n; at += Lanes<V>::size) {
        int large = 0;
        for (int i = 0; i < Lanes<V>::size; ++i) large += rho[at + i] > 1.0;
        if (large == 0) disk_terms_form<V, Scaling::small>(l, rho, out, at);
        else if (large == Lanes<V>::size) disk_terms_form<V, Scaling::large>(l, rho, out, at);
        else disk_terms_form<V, Scaling::mixed>(l, rho, out, at);
    }
}

}  // namespace

#define QUORVINE_DISK_LANE_DEFINITIONS(set, V)                                                   \
    namespace quorvine::kernels::lanes {                                                          \
    void disk_series_##set(const double* u, const double* l, double* out) {                       \
        series_lanes<V>(u, l, out);                                                               \
    }                                                                                             \
    void disk_terms_##set(std::size_t n, const double* l, const double* rho, const DiskTerms& out) { \
        disk_terms_lanes<V>(n, l, rho, out);                                                      \
    }                                                                                             \
    }
