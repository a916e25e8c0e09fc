// The series of disk_mean_series.cpp in eight lanes (GCC vector extensions; the
// including file's instruction set decides the registers). For the
// per-instruction-set files only; internal linkage throughout, so that code built
// for a wider set is never shared with the baseline build.
//
// Every lane computes the derivatives and the Laplacian triangle up to the
// largest order of the eight: entry i of row k depends on the rows above and on
// D_0 .. D_{i + 2k} only, so computing further does not change it, and each lane
// adds exactly its own terms (a lane past its order keeps its sum).
#pragma once

#include "kernels/disk_series_lanes.hpp"

namespace {

constexpr int kLaneMaxOrder = 20;                        // kMaxSeriesOrder
constexpr int kLaneCoefficients = 2 * kLaneMaxOrder + 1;

// 2 W lanes as two registers of W doubles (W the instruction set's width), each
// operation applied to both in turn: two independent chains through the
// derivative recurrence, whose latency one alone would expose.
template <int W, int R = 2>
struct Block {
    typedef double Reg __attribute__((vector_size(W * sizeof(double))));
    Reg r[R];

    static Block load(const double* x) {
        Block b;
        __builtin_memcpy(b.r, x, sizeof b.r);
        return b;
    }
    static Block splat(double x) {
        Block b;
        for (int k = 0; k < R; ++k)
            for (int i = 0; i < W; ++i) b.r[k][i] = x;
        return b;
    }
    void store(double* x) const { __builtin_memcpy(x, r, sizeof r); }
#define QUORVINE_LANE_OP(op)                                          \
    friend Block operator op(const Block& x, const Block& y) {        \
        Block b;                                                      \
        for (int k = 0; k < R; ++k) b.r[k] = x.r[k] op y.r[k];        \
        return b;                                                     \
    }
    QUORVINE_LANE_OP(+)
    QUORVINE_LANE_OP(-)
    QUORVINE_LANE_OP(*)
    QUORVINE_LANE_OP(/)
#undef QUORVINE_LANE_OP
    Block operator-() const {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = -r[k];
        return b;
    }
    // where x <= y, a; elsewhere c
    static Block where_le(const Block& x, const Block& y, const Block& a, const Block& c) {
        Block b;
        for (int k = 0; k < R; ++k) b.r[k] = x.r[k] <= y.r[k] ? a.r[k] : c.r[k];
        return b;
    }
};

template <int W>
inline void series_group(const quorvine::kernels::lanes::SeriesLanes& s, int at, double* out) {
    using B = Block<W>;
    const B p1 = B::load(s.p1 + at), p2 = B::load(s.p2 + at), p3 = B::load(s.p3 + at);
    const B inv_p0 = B::load(s.inv_p0 + at), rhs = B::load(s.rhs + at), q = B::load(s.q + at);
    const B order = B::load(s.order + at);
    const int count = 2 * s.max_order + 1;
    B dj[kLaneCoefficients];
    dj[0] = B::load(s.d0 + at);
    // D_{j+1} from the j-th derivative of P A_x - rhs A = 0, as in derivatives()
    for (int j = 0; j + 1 < count; ++j) {
        const double jd = j;
        B acc = (p1 * B::splat(jd) - rhs) * dj[j];
        if (j >= 1) acc = acc + p2 * B::splat((jd - 1.0) * jd) * dj[j - 1];
        if (j >= 2) acc = acc + p3 * B::splat((jd - 2.0) * (jd - 1.0) * jd) * dj[j - 2];
        dj[j + 1] = -acc * inv_p0;
    }
    // rows of the triangle, terms and their sum, as in laplacian_series_terms()
    // and disk_mean_series()
    B sum = dj[0];
    B weight = B::splat(1.0);
    int live = count;
    for (int k = 1; k <= s.max_order; ++k) {
        live -= 2;
        for (int i = 0; i < live; ++i) dj[i] = dj[i + 2] + B::splat(static_cast<double>(i + 1)) * dj[i + 1];
        const double kd = k;
        weight = weight * (q * B::splat(1.0 / (kd * kd)));
        const B term = weight * dj[0];
        sum = B::where_le(B::splat(kd), order, sum + term / B::splat(static_cast<double>(k + 1)), sum);
    }
    sum.store(out + at);
}

template <int W>
inline void series_lanes(const quorvine::kernels::lanes::SeriesLanes& s, double* out) {
    static_assert(quorvine::kernels::lanes::kSeriesLanes % (2 * W) == 0);
    for (int at = 0; at < quorvine::kernels::lanes::kSeriesLanes; at += 2 * W) series_group<W>(s, at, out);
}

}  // namespace
