// The far-field series of eight separations of one order (far_field.cpp) in
// registers of W doubles (GCC vector extensions; the including file's
// instruction set decides the registers). For far_field.cpp (W = 2: SSE2 on
// x86-64, NEON on aarch64, scalar code elsewhere) and the per-instruction-set
// file far_field_avx2.cpp only; internal linkage throughout, so that code built
// for a wider set is never shared with the baseline build.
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

// The scalar route's steps for one separation, as kernels/disk_mean_series.cpp
// takes them: the recurrence's coefficients (recurrence) and A(u)
// (point_lens).
double point_lens(double u) {
    if (u < 1.0) return (u * u + 2.0) / (u * std::sqrt(u * u + 4.0));
    const double v = 1.0 / (u * u);
    return (1.0 + 2.0 * v) / std::sqrt(1.0 + 4.0 * v);
}

struct Recurrence {
    double p1, p2, p3, inv_p0, rhs;
};

Recurrence recurrence(double u) {
    double e, a, c, rhs;
    if (u < 1.0) {
        e = u * u;
        a = e + 2.0;
        c = e + 4.0;
        rhs = -4.0;
    } else {
        const double v = 1.0 / u / u;
        e = 1.0;
        a = 1.0 + 2.0 * v;
        c = 1.0 + 4.0 * v;
        rhs = -4.0 * v * v;
    }
    return {a * c + e * (a + c), e * (a + c) + e * e, e * e, 1.0 / (a * c), rhs};
}

// sum_k t[k] mu_k for eight separations l[0..7] of one order, into sum[0..7]:
// the scalar route of laplacian_series_terms (d0 = A(u)) and
// FarField::operator() in each lane. The lanes are kRegs registers, each
// operation written register by register so that the compiler keeps them there.
template <int W>
struct Registers {
    typedef double Reg __attribute__((vector_size(W * sizeof(double))));
};

template <int W>
void far_field_eight(const double* l, double rho, int order, const double* moments, double* sum_out) {
    alignas(64) double p1[kLanes], p2[kLanes], p3[kLanes], inv_p0[kLanes], rhs[kLanes], d0[kLanes], q[kLanes];
    for (int s = 0; s < kLanes; ++s) {
        const double u = rho * l[s];
        q[s] = 1.0 / (l[s] * l[s]);
        const Recurrence r = recurrence(u);
        p1[s] = r.p1, p2[s] = r.p2, p3[s] = r.p3, inv_p0[s] = r.inv_p0, rhs[s] = r.rhs;
        d0[s] = point_lens(u);
    }
    using Reg = typename Registers<W>::Reg;
    constexpr int kRegs = kLanes / W;
    const auto splat = [](double x) {
        Reg r;
        for (int i = 0; i < W; ++i) r[i] = x;
        return r;
    };
    const auto gather = [](const double* x) {
        Reg r;
        __builtin_memcpy(&r, x, sizeof r);
        return r;
    };
    Reg P1[kRegs], P2[kRegs], P3[kRegs], INV_P0[kRegs], RHS[kRegs], Q[kRegs];
    // derivatives(): the j-th derivative of P A_x - rhs A = 0, solved for D_{j+1}
    Reg dj[kCoefficients][kRegs];
    for (int r = 0; r < kRegs; ++r) {
        P1[r] = gather(p1 + W * r), P2[r] = gather(p2 + W * r), P3[r] = gather(p3 + W * r);
        INV_P0[r] = gather(inv_p0 + W * r), RHS[r] = gather(rhs + W * r), Q[r] = gather(q + W * r);
        dj[0][r] = gather(d0 + W * r);
    }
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
    // series_terms(): the rows of the triangle, t[k] = weight dj[0]; then
    // FarField::operator()'s sum, smallest first, from 0
    Reg t[kMaxOrder + 1][kRegs];
    Reg weight[kRegs];
    for (int r = 0; r < kRegs; ++r) t[0][r] = dj[0][r], weight[r] = splat(1.0);
    int live = count;
    for (int k = 1; k <= order; ++k) {
        live -= 2;
        for (int i = 0; i < live; ++i) {
            const Reg c = splat(static_cast<double>(i + 1));
            for (int r = 0; r < kRegs; ++r) dj[i][r] = dj[i + 2][r] + c * dj[i + 1][r];
        }
        const Reg inv_kk = splat(quorvine::kernels::lanes::kInverseKK[k]);
        for (int r = 0; r < kRegs; ++r) {
            weight[r] = weight[r] * (Q[r] * inv_kk);
            t[k][r] = weight[r] * dj[0][r];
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
