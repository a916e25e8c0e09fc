// Bartky's descent of cel.cpp over the lanes of one vector register, for the
// per-instruction-set files only. Each includes this after its set's lane
// operations (lane_ops_<set>.hpp: struct V { using Reg, Mask; width; load, store,
// set1, add, sub, mul, div, sqrt, abs, le, select, all, and_not, none, ... }) and
// so gets the same operations, in the same order, as the scalar cel: every
// lane returns the scalar value bit for bit.
//
// The descent stops in each lane at the step where the scalar code breaks out:
// a lane whose means have met is frozen (its a, b, p and mean no longer change,
// whatever later steps compute for it) while the others go on; the register
// leaves the loop when no lane is live. Integrals sharing one modulus kc share
// the descent of kc and the mean (their step counts agree, since the stopping
// test looks at those alone), so the pair costs one square root a step.
//
// Everything here has internal linkage: code compiled for a wider instruction
// set must never be chosen by the linker for a caller of the baseline build.
#pragma once

#include <cstddef>

#include "numeric/core/constants.hpp"
#include "numeric/elliptic/cel.hpp"

namespace {

constexpr double kLaneSettled = quorvine::numeric::cel_descent::kSettled;  // the scalar code's rule
constexpr int kLaneMaxSteps = quorvine::numeric::cel_descent::kMaxSteps;

// R registers side by side, each with its own modulus kc[r] per lane and M
// integrals of that modulus (p, a, b in; the values out in place of a). The M
// integrals of a register share its descent of kc and its mean. The registers'
// descents run side by side so that one register's square roots and divisions
// wait on the divider while another's are computed (a single register's descent
// is one chain of them); a register whose lanes have all settled takes no
// further steps, and R = 1 is the plain descent of one register. With
// RootGiven, p holds sqrt(p) already (a caller that has p as the square of a
// double x has it exactly: sqrt(x * x) rounds to |x| in binary floating point
// wherever x * x is a normal double). With OverHalfPi, the values are the
// integrals over pi/2 (cel_steps::over_half_pi).
template <class V, int R, int M, bool RootGiven = false, bool OverHalfPi = false>
inline void descend_groups(typename V::Reg (&kc)[R], typename V::Reg (&p)[R][M], typename V::Reg (&a)[R][M],
                           typename V::Reg (&b)[R][M]) {
    using Reg = typename V::Reg;
    Reg e[R], mean[R];
    typename V::Mask live[R];
    bool going[R];
    for (int r = 0; r < R; ++r) {
        e[r] = kc[r];
        mean[r] = V::set1(1.0);
        for (int j = 0; j < M; ++j) {
            if (!RootGiven) p[r][j] = V::sqrt(p[r][j]);
            b[r][j] = V::div(b[r][j], p[r][j]);
        }
        live[r] = V::all();
        going[r] = true;
    }
    const Reg settled = V::set1(kLaneSettled);
    for (int step = 0; step < kLaneMaxSteps; ++step) {
        bool any = false;
        for (int r = 0; r < R; ++r) {
            if (!going[r]) continue;
            for (int j = 0; j < M; ++j) {
                const Reg f = a[r][j];
                const Reg rp = V::div(V::set1(1.0), p[r][j]);
                const Reg na = V::add(a[r][j], V::mul(b[r][j], rp));
                const Reg g = V::mul(e[r], rp);
                Reg nb = V::add(b[r][j], V::mul(f, g));
                nb = V::add(nb, nb);
                const Reg np = V::add(g, p[r][j]);
                a[r][j] = V::select(live[r], na, a[r][j]);
                b[r][j] = V::select(live[r], nb, b[r][j]);
                p[r][j] = V::select(live[r], np, p[r][j]);
            }
            const Reg previous = mean[r];
            mean[r] = V::select(live[r], V::add(kc[r], mean[r]), mean[r]);
            live[r] = V::and_not(live[r], V::le(V::abs(V::sub(previous, kc[r])), V::mul(previous, settled)));
            if (V::none(live[r])) {
                going[r] = false;
                continue;
            }
            any = true;
            // Frozen lanes compute kc and e further, but never use them again.
            kc[r] = V::sqrt(e[r]);
            kc[r] = V::add(kc[r], kc[r]);
            e[r] = V::mul(kc[r], mean[r]);
        }
        if (!any) break;
    }
    const Reg half_pi = V::set1(quorvine::numeric::kHalfPi);
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < M; ++j) {
            const Reg top = V::add(b[r][j], V::mul(a[r][j], mean[r]));
            const Reg bottom = V::mul(mean[r], V::add(mean[r], p[r][j]));
            if constexpr (OverHalfPi)
                a[r][j] = V::div(top, bottom);
            else
                a[r][j] = V::div(V::mul(half_pi, top), bottom);
        }
}

// Lanes beyond the end of the arrays are filled with kc = p = a = b = 1, which
// settle at the first step and so never lengthen the descent of the others.
template <class V>
inline void load_lanes(const double* x, std::size_t i, std::size_t n, typename V::Reg& r) {
    if (i + V::width <= n) {
        r = V::load(x + i);
        return;
    }
    double buffer[V::width];
    for (std::size_t k = 0; k < V::width; ++k) buffer[k] = i + k < n ? x[i + k] : 1.0;
    r = V::load(buffer);
}

template <class V>
inline void store_lanes(double* x, std::size_t i, std::size_t n, typename V::Reg r) {
    if (i + V::width <= n) {
        V::store(x + i, r);
        return;
    }
    double buffer[V::width];
    V::store(buffer, r);
    for (std::size_t k = 0; i + k < n; ++k) x[i + k] = buffer[k];
}

template <class V, bool OverHalfPi = false>
void cel_pair_many_lanes(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                         const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    using Reg = typename V::Reg;
    std::size_t i = 0;
    // two registers at a time while both are full
    for (; i + 2 * V::width <= n; i += 2 * V::width) {
        Reg k[2], pr[2][2], ar[2][2], br[2][2];
        for (int r = 0; r < 2; ++r) {
            const std::size_t at = i + r * V::width;
            k[r] = V::load(kc + at);
            pr[r][0] = V::load(p1 + at), ar[r][0] = V::load(a1 + at), br[r][0] = V::load(b1 + at);
            pr[r][1] = V::load(p2 + at), ar[r][1] = V::load(a2 + at), br[r][1] = V::load(b2 + at);
        }
        descend_groups<V, 2, 2, false, OverHalfPi>(k, pr, ar, br);
        for (int r = 0; r < 2; ++r) {
            V::store(out1 + i + r * V::width, ar[r][0]);
            V::store(out2 + i + r * V::width, ar[r][1]);
        }
    }
    for (; i < n; i += V::width) {
        Reg k[1], pr[1][2], ar[1][2], br[1][2];
        load_lanes<V>(kc, i, n, k[0]);
        load_lanes<V>(p1, i, n, pr[0][0]);
        load_lanes<V>(a1, i, n, ar[0][0]);
        load_lanes<V>(b1, i, n, br[0][0]);
        load_lanes<V>(p2, i, n, pr[0][1]);
        load_lanes<V>(a2, i, n, ar[0][1]);
        load_lanes<V>(b2, i, n, br[0][1]);
        descend_groups<V, 1, 2, false, OverHalfPi>(k, pr, ar, br);
        store_lanes<V>(out1, i, n, ar[0][0]);
        store_lanes<V>(out2, i, n, ar[0][1]);
    }
}

}  // namespace

#define QUORVINE_CEL_LANE_DEFINITIONS(set, V)                                                              \
    namespace quorvine::numeric::lanes {                                                                    \
    void cel_pair_many_##set(std::size_t n, const double* kc, const double* p1, const double* a1,           \
                             const double* b1, const double* p2, const double* a2, const double* b2,        \
                             double* out1, double* out2) {                                                  \
        cel_pair_many_lanes<V>(n, kc, p1, a1, b1, p2, a2, b2, out1, out2);                                  \
    }                                                                                                       \
    void cel_pair_over_half_pi_many_##set(std::size_t n, const double* kc, const double* p1, const double* a1, \
                                          const double* b1, const double* p2, const double* a2,              \
                                          const double* b2, double* out1, double* out2) {                    \
        cel_pair_many_lanes<V, true>(n, kc, p1, a1, b1, p2, a2, b2, out1, out2);                            \
    }                                                                                                       \
    }
