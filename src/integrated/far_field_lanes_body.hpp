// The far-field series of eight separations of one order (far_field.cpp) in
// registers of W doubles (GCC vector extensions; the including file's
// instruction set decides the encodings). For the per-instruction-set files
// far_field_{sse2,avx2,avx512}.cpp and for far_field.cpp's portable pairs only;
// internal linkage throughout, so that code built for a wider set is never
// shared with the baseline build.
//
// Every lane performs the operations of the scalar route
// (kernels/disk_mean_series.cpp: order_needed, recurrence, derivatives,
// series_terms with d0 = A(u); FarField::operator()'s sum) in their order, each
// rounded on its own, so a value has the same bits whatever its neighbours and
// whichever the registers.
#pragma once

#include <cmath>

#include "kernels/disk_mean_series.hpp"
#include "kernels/disk_series_lanes.hpp"

namespace {

constexpr int kMaxOrder = quorvine::kernels::kMaxSeriesOrder;
constexpr int kCoefficients = 2 * kMaxOrder + 1;
constexpr int kLanes = 8;

// The triangle's rows unrolled (kernels/disk_series_lanes.hpp): 3 of 200,000
// values of the two built-in routes moved by one ulp when they replaced the
// triangle (tools/same_bits.py), none of the errors against the 40-digit tables.
using quorvine::kernels::lanes::kTriangle;

template <int W>
struct Registers {
    typedef double Reg __attribute__((vector_size(W * sizeof(double))));
};

template <int W>
void far_field_eight(const double* l, double rho, int order, const double* moments, double* sum_out) {
    using Reg = typename Registers<W>::Reg;
    constexpr int kRegs = kLanes / W;
    const auto splat = [](double x) {
        Reg r;
        for (int i = 0; i < W; ++i) r[i] = x;
        return r;
    };
    const auto root = [](Reg x) {
        for (int i = 0; i < W; ++i) x[i] = std::sqrt(x[i]);  // correctly rounded, like the scalar one
        return x;
    };
    const Reg one = splat(1.0), two = splat(2.0), four = splat(4.0);
    Reg P1[kRegs], P2[kRegs], P3[kRegs], INV_P0[kRegs], RHS[kRegs], Q[kRegs];
    Reg dj[kCoefficients][kRegs];
    // The set-up of kernels/disk_mean_series.cpp in registers: q = 1/l^2; the
    // recurrence's coefficients (recurrence()) and A(u) (point_lens()), each in
    // its form for u < 1 or u >= 1, both computed where the lanes of a register
    // differ and one kept per lane.
    for (int r = 0; r < kRegs; ++r) {
        Reg lr;
        __builtin_memcpy(&lr, l + W * r, sizeof lr);
        const Reg u = splat(rho) * lr;
        Q[r] = one / (lr * lr);
        int small = 0;
        for (int i = 0; i < W; ++i) small += u[i] < 1.0;
        Reg e, a, c, rhs, lens;
        if (small < W) {  // u >= 1 in some lane
            const Reg v = one / u / u;
            e = one;
            a = one + two * v;
            c = one + four * v;
            rhs = splat(-4.0) * v * v;
            const Reg w = one / (u * u);
            lens = (one + two * w) / root(one + four * w);
        }
        if (small > 0) {  // u < 1 in some lane
            const Reg es = u * u;
            const Reg as = es + two, cs = es + four, rhss = splat(-4.0);
            const Reg lens_s = (u * u + two) / (u * root(u * u + four));
            if (small == W) {
                e = es, a = as, c = cs, rhs = rhss, lens = lens_s;
            } else {
                const auto below = u < one;  // all bits set where u < 1
                e = below ? es : e, a = below ? as : a, c = below ? cs : c;
                rhs = below ? rhss : rhs, lens = below ? lens_s : lens;
            }
        }
        P1[r] = a * c + e * (a + c);
        P2[r] = e * (a + c) + e * e;
        P3[r] = e * e;
        INV_P0[r] = one / (a * c);
        RHS[r] = rhs;
        dj[0][r] = lens;
    }
    // derivatives(): the j-th derivative of P A_x - rhs A = 0, solved for D_{j+1}
    const int count = 2 * order + 1;
    for (int j = 0; j + 1 < count; ++j) {
        const double jd = j;
        const Reg c0 = splat(jd), c1 = splat((jd - 1.0) * jd), c2 = splat((jd - 2.0) * (jd - 1.0) * jd);
        if (j >= 2) {
            for (int r = 0; r < kRegs; ++r) {
                Reg acc = (P1[r] * c0 - RHS[r]) * dj[j][r];
                acc = acc + P2[r] * c1 * dj[j - 1][r];
                acc = acc + P3[r] * c2 * dj[j - 2][r];
                dj[j + 1][r] = -acc * INV_P0[r];
            }
        } else {
            for (int r = 0; r < kRegs; ++r) {
                Reg acc = (P1[r] * c0 - RHS[r]) * dj[j][r];
                if (j >= 1) acc = acc + P2[r] * c1 * dj[j - 1][r];
                dj[j + 1][r] = -acc * INV_P0[r];
            }
        }
    }
    // t[k] = weight_k r_k[0], weight_k = prod_{i <= k} q / i^2 (as in
    // kernels/disk_mean_series.cpp's series_terms()), r_k[0] summed from its
    // largest derivative down
    Reg t[kMaxOrder + 1][kRegs];
    Reg weight[kRegs];
    for (int r = 0; r < kRegs; ++r) t[0][r] = dj[0][r], weight[r] = splat(1.0);
    for (int k = 1; k <= order; ++k) {
        Reg row[kRegs];
        for (int r = 0; r < kRegs; ++r) row[r] = dj[2 * k][r];  // T_k(2k) = 1
        for (int i = k - 1; i >= 0; --i) {
            const Reg c = splat(kTriangle.c[k][i]);
            for (int r = 0; r < kRegs; ++r) row[r] = row[r] + c * dj[k + i][r];
        }
        const Reg inv_kk = splat(quorvine::kernels::lanes::kInverseKK[k]);
        for (int r = 0; r < kRegs; ++r) {
            weight[r] = weight[r] * (Q[r] * inv_kk);
            t[k][r] = weight[r] * row[r];
        }
    }
    Reg sum[kRegs];
    for (int r = 0; r < kRegs; ++r) sum[r] = splat(0.0);
    for (int k = order; k >= 0; --k) {
        const Reg m = splat(moments[k]);
        for (int r = 0; r < kRegs; ++r) sum[r] = sum[r] + t[k][r] * m;
    }
    __builtin_memcpy(sum_out, sum, sizeof sum);
}

}  // namespace

// The entry lanes::far_field_eight_<set> in registers of W doubles.
#define QUORVINE_FAR_FIELD_LANE_DEFINITION(set, W)                                                        \
    namespace quorvine::integrated::lanes {                                                               \
    void far_field_eight_##set(const double* l, double rho, int order, const double* moments, double* sums) { \
        far_field_eight<W>(l, rho, order, moments, sums);                                                 \
    }                                                                                                     \
    }
