// The far-field series of eight separations of one order (far_field.cpp) in
// lanes, for the per-instruction-set files only: each includes the lane
// operations of the registers it runs (numeric/lanes/lane_ops_<set>.hpp, the
// struct V) before this, and the body runs one block of eight doubles
// (numeric/lanes/lane_block.hpp: four SSE2 registers, or two AVX2 ones).
// Internal linkage throughout, so that code built for a wider set is never
// shared with the baseline build.
//
// Every lane performs the operations of far_field.cpp's scalar loop
// (far_field_scalar: the set-up, the recurrence for the derivatives of
// A / A(u), the unrolled triangle of kernels/disk_series_lanes.hpp, the sum
// over the moments, the product by A(u)) in their order, each rounded on its
// own, so a value has the same bits whatever its neighbours and whichever the
// registers. Only the order in which independent operations are written
// differs: each row of the triangle is summed as soon as its largest
// derivative exists.
#pragma once

#include "integrated/far_field_lanes.hpp"
#include "kernels/disk_mean_series.hpp"
#include "kernels/disk_series_lanes.hpp"
#include "numeric/lanes/lane_block.hpp"

namespace {

constexpr int kFarMaxOrder = quorvine::kernels::kMaxSeriesOrder;
constexpr int kFarCoefficients = 2 * kFarMaxOrder + 1;

// The recurrence's integer factors of step j: j, (j - 1) j, (j - 2)(j - 1) j
// (exact), read rather than converted and multiplied at every step.
constexpr auto kFarStep = [] {
    struct Factors {
        double f[kFarCoefficients][3];
        constexpr const double* operator[](int j) const { return f[j]; }
    } t{};
    for (int j = 0; j < kFarCoefficients; ++j) {
        const double jd = j;
        t.f[j][0] = jd, t.f[j][1] = (jd - 1.0) * jd, t.f[j][2] = (jd - 2.0) * (jd - 1.0) * jd;
    }
    return t;
}();

// The eight lanes: as many registers of V as hold them.
template <class V>
using FarLanes = Block<V, quorvine::integrated::lanes::kFarFieldLanes / static_cast<int>(V::width)>;

template <class V>
void far_field_eight(const double* l_in, double rho, int order, const double* moments, double norm, double* sum_out,
                     double* value_out) {
    using quorvine::kernels::lanes::kInverseKK;
    using quorvine::kernels::lanes::kTriangle;
    using B = FarLanes<V>;
    static_assert(B::size == quorvine::integrated::lanes::kFarFieldLanes);
    const B one = B::splat(1.0), two = B::splat(2.0), four = B::splat(4.0);
    // The set-up (as far_field.cpp's scalar loop): q = 1/l^2; the recurrence's
    // coefficients and A(u), each in its form for u < 1 or u >= 1, a form
    // computed only where some lane takes it, and one kept per lane. The lanes
    // taking the form for u < 1 are counted on the scalar products, which round
    // as the lanes' do.
    const B l = B::load(l_in);
    const B u = B::splat(rho) * l;
    const B q = one / (l * l);
    int small = 0;
    for (int i = 0; i < B::size; ++i) small += rho * l_in[i] < 1.0;
    B e, a, c, rhs, lens;
    if (small < B::size) {  // u >= 1 in some lane
        const B w = one / (u * u);
        e = one;
        a = one + two * w;
        c = one + four * w;
        rhs = B::splat(-4.0) * w * w;
        lens = a / sqrt(c);
    }
    if (small > 0) {  // u < 1 in some lane
        const B es = u * u;
        const B as = es + two, cs = es + four, rhss = B::splat(-4.0);
        const B lens_s = as / (u * sqrt(cs));
        if (small == B::size) {
            e = es, a = as, c = cs, rhs = rhss, lens = lens_s;
        } else {
            e = B::where_lt(u, one, es, e), a = B::where_lt(u, one, as, a), c = B::where_lt(u, one, cs, c);
            rhs = B::where_lt(u, one, rhss, rhs), lens = B::where_lt(u, one, lens_s, lens);
        }
    }
    // the coefficients of P over -p0
    const B neg_inv_p0 = -(one / (a * c));
    const B p1 = (a * c + e * (a + c)) * neg_inv_p0;
    const B p2 = (e * (a + c) + e * e) * neg_inv_p0;
    const B p3 = (e * e) * neg_inv_p0;
    const B r0 = rhs * neg_inv_p0;
    // The derivatives D_j, each step the j-th derivative of P A_x - rhs A = 0
    // solved for D_{j+1}: the terms of D_{j-1} and D_{j-2} first, that of D_j
    // last, so that a step waits on the one before for a product and a sum.
    // The last three derivatives stay in registers. Each row of the triangle
    // is written as soon as its largest derivative D_2k exists, summed from
    // D_k up, so that only its last sum waits for D_2k; its products and sums
    // fill the recurrence's waits. t_k = weight_k r_k[0] with weight_k =
    // prod_{i <= k} q / i^2, and the terms from the third on are summed as they
    // come: they are below 1/80 of the leading one (l >= 3), so their order
    // moves the sum by far less than its last rounding, which adds the second
    // and then the leading term. At the end only these waits remain, instead
    // of a row and the whole sum from the last term.
    B dj[kFarCoefficients];
    B weight = one;
    // the derivatives of A / A(u) (D_0 = 1; the recurrence is linear), so that
    // the recurrence need not wait for A(u), its square root and its division
    B d = one, d1 = one, d2 = one;  // D_j, D_{j-1}, D_{j-2}
    dj[0] = one;
    const B zero = B::splat(0.0);
    B first = zero, rest = zero;  // t_1 mu_1; sum_{k >= 2} t_k mu_k
    const int count = 2 * order + 1;
    for (int j = 0; j + 1 < count; ++j) {
        const B c0 = B::splat(kFarStep[j][0]), c1 = B::splat(kFarStep[j][1]), c2 = B::splat(kFarStep[j][2]);
        B acc = (p1 * c0 - r0) * d;
        if (j >= 2) acc = (p2 * c1 * d1 + p3 * c2 * d2) + acc;
        else if (j == 1) acc = p2 * c1 * d1 + acc;
        d2 = d1, d1 = d;
        d = acc;
        dj[j + 1] = d;
        if ((j & 1) != 0) {  // D_2k, k = (j + 1) / 2: row k
            const int k = (j + 1) / 2;
            B row = B::splat(kTriangle.c[k][0]) * dj[k];
            for (int i = 1; i < k; ++i) row = row + B::splat(kTriangle.c[k][i]) * dj[k + i];
            row = row + d;  // T_k(2k) = 1
            weight = weight * (q * B::splat(kInverseKK[k]));
            const B term = (weight * row) * B::splat(moments[k]);
            if (k == 1) first = term;
            else rest = rest + term;
        }
    }
    B sum = (rest + first) + B::splat(moments[0]);  // t_0 = 1
    sum = sum * lens;
    sum.store(sum_out);
    (sum / B::splat(norm)).store(value_out);
}

}  // namespace

// The entry lanes::far_field_eight_<set>, in registers of V.
#define QUORVINE_FAR_FIELD_LANE_DEFINITION(set, V)                                                        \
    namespace quorvine::integrated::lanes {                                                               \
    void far_field_eight_##set(const double* l, double rho, int order, const double* moments, double norm,   \
                               double* sums, double* values) {                                            \
        far_field_eight<V>(l, rho, order, moments, norm, sums, values);                                   \
    }                                                                                                     \
    }
