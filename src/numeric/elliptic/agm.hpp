// Bulirsch's general complete elliptic integral by the Gauss transformation (the
// arithmetic-geometric mean), carried with first-order error compensation.
//
// What it computes. With kc > 0, P > 0 (DLMF 19.2.11; Bulirsch 1969, Numer. Math.
// 13, 305):
//   cel(kc, P, a, b) = int_0^{pi/2} (a cos^2 t + b sin^2 t) dt
//                      / ((cos^2 t + P sin^2 t) sqrt(cos^2 t + kc^2 sin^2 t)).
// K(m) = cel(kc, 1, 1, 1), E(m) = cel(kc, 1, 1, kc^2), Pi(n, m) = cel(kc, 1 - n, 1, 1)
// with kc^2 = 1 - m (elliptic.hpp builds its three entries on it).
//
// Method. The AGM a' = (a + g)/2, g' = sqrt(a g) (DLMF 19.8.1) and the sequence
// p' = (p + a g / p)/2 (DLMF 19.8.7) carry cel to an integral with modulus 1:
//   cel = (pi / (2 M)) L,   M = AGM(a0, g0),
// where L is the limit of the averaging
//   alpha' = (alpha + beta)/2,   beta' = beta + (alpha - beta) w,
//   w = a g / (p^2 + a g),       alpha0 = a,  beta0 = b / P,  p0^2 = P,
// (Bulirsch's cel loop with its powers of two divided out). Once a = g = M the
// rest is elementary: L = beta + (alpha - beta) M / (M + p). Every step forms
// means of positive numbers, so nothing cancels for any P > 0 (the sign of
// P - kc only decides whether alpha - beta changes sign on the way), and the AGM
// converges quadratically: about 5 steps for kc in [0.1, 1], 12 for kc = 1e-150.
// Everything is homogeneous of degree 1 in (a0, g0, p0), so a0 = 1, g0 = kc may
// be scaled by a power of two.
//
// Rounding, not cancellation, is what limits plain double arithmetic here: a few
// roundings per step over 5 to 12 steps leave K with up to 4 ulps and Pi with up
// to 10 (measured on 2e4 random points per decade). So every quantity that the
// result depends on at full weight is carried with its error:
//  - a, g: their first-order relative errors ea, eg, updated from the exact
//    error of each sum (two_sum), product and square root (twofold.hpp);
//  - p: its relative error ep likewise;
//  - alpha, beta: value + low part, their sums and differences error-free.
// The weights w stay plain doubles: their rounding enters only through the term
// (alpha - beta) w, and alpha - beta at least halves at every step. M then
// carries a relative error of a few 1e-18, so that K = pi/(2M) came out within
// 0.51 ulp on every point tested; the means L carry about one ulp.
//
// Lanes. Up to two averagings run with the one AGM:
//  - the A lane uses the a-sequence as its p-sequence (p0 = a0, so P = a0^2 in
//    units of a0; w = g/(a + g)): E(m);
//  - the P lane has its own p-sequence from p0: Pi(n, m).
// L is linear in (alpha0, beta0): callers fold their final factors into them,
// so that the result is pi/(2M) L with no division after the loop.
//
// Speed. About 75 floating-point operations a step with both lanes, of which
// the compensation is half; a run with both lanes takes about 85 ns, twice the
// plain uncompensated loop (which errs by up to 10 ulps). The exact product
// errors are Dekker's splittings (twofold.hpp), the same bits on every processor.
//
// Measured accuracy: see elliptic.hpp (the entries built on this).
#pragma once

#include <cmath>

#include "numeric/core/constants.hpp"
#include "numeric/core/twofold.hpp"

namespace quorvine::numeric::agm {

using twofold::Dd;

// Callers keep a0, g0 and p0 between about 1e-150 and 1e160 (scaling by a power
// of two where needed), so that no product or split over- or underflows.
struct Start {
    double a0, g0;        // AGM start, positive
    double ea0, eg0;      // relative errors of a0, g0: exact values a0 (1 + ea0), g0 (1 + eg0)
    double p0, ep0, rp0;  // P lane: p0 = sqrt(P), its relative error, and ~1/p0
    Dd alpha_a, beta_a;   // A lane seeds
    Dd alpha_p, beta_p;   // P lane seeds
};

struct Means {
    Dd rf;  // pi / (2 M) = R_F(0, g0^2, a0^2); K(m) when a0 = 1, g0 = kc
    Dd la;  // limit L of the A lane
    Dd lp;  // limit L of the P lane
};

namespace detail {

// Stop test on |a - g| / a. Once it holds, one more step brings the difference
// to about its square / 8 <= 3e-17 (the AGM's quadratic convergence), where the
// closed forms for modulus 1 are exact to that order: 1.5e-8 ~ 2^-26.
constexpr double kConverged = 1.5e-8;
// From g0/a0 = 1e-300 the AGM needs 13 steps; 64 only guards against NaN.
constexpr int kMaxSteps = 64;
// pi/2 as a double and the remainder pi/2 - that double (numeric/core/constants.hpp).
using numeric::kHalfPi;
using numeric::kHalfPiLow;

// The averaging step of one lane, alpha and beta as value + low part.
[[gnu::always_inline]] inline void average(Dd& alpha, Dd& beta, double w) {
    double sum, sum_err, diff, diff_err, beta_new, beta_err;
    twofold::two_sum(alpha.hi, beta.hi, sum, sum_err);
    twofold::two_sum(alpha.hi, -beta.hi, diff, diff_err);
    twofold::two_sum(beta.hi, diff * w, beta_new, beta_err);
    const double diff_lo = diff_err + alpha.lo - beta.lo;
    beta.lo = beta.lo + beta_err + diff_lo * w;
    alpha.lo = (sum_err + alpha.lo + beta.lo) * 0.5;
    alpha.hi = sum * 0.5;
    beta.hi = beta_new;
}

// L = beta + (alpha - beta) ratio, ratio = num * rden with rden ~ 1/den and the
// first-order relative errors of num and den; the rounding of the quotient is
// taken back through its residual.
[[gnu::always_inline]] inline Dd tail(double alpha, double alpha_lo, double beta, double beta_lo, double num,
                                      double enum_, double den, double eden, double rden) {
    double d, de;
    twofold::two_sum(alpha, -beta, d, de);
    de += alpha_lo - beta_lo;
    const double n = d * num;
    const double ne = twofold::product_error(d, num, n) + de * num + n * enum_;
    const double q = n * rden;
    const double qd = q * den;
    const double residual = (n - qd) - twofold::product_error(q, den, qd);
    const double q_lo = (residual + ne) * rden - q * eden;
    double l, l_err;
    twofold::two_sum(beta, q, l, l_err);
    return {l, l_err + q_lo + beta_lo};
}

}  // namespace detail

// Steps of one run:
//  1. per step: h = a g with its exact error; s = a + g with its exact error;
//  2. the lane weights, corrected to first order for the errors of a, g, p;
//  3. the averaging of both lanes;
//  4. the p-sequence and its error (P lane only);
//  5. the AGM step and the new errors of a and g;
//  6. stop one step after |a - g| <= kConverged a;
//  7. M and its error; pi/(2M) corrected for the rounding of the quotient, the
//     low part of pi/2 and the error of M;
//  8. the closed-form tails of the lanes.
template <bool kLaneA, bool kLaneP>
[[gnu::always_inline]] inline Means run(const Start& st) {
    double a = st.a0, g = st.g0, ea = st.ea0, eg = st.eg0;
    double p = st.p0, ep = st.ep0, rp = st.rp0;
    Dd alpha_a = st.alpha_a, beta_a = st.beta_a, alpha_p = st.alpha_p, beta_p = st.beta_p;
    bool last = false;
    for (int step = 0; step < detail::kMaxSteps; ++step) {
        const double h = a * g;
        const double dh = twofold::product_error(a, g, h);
        double s, ds;
        twofold::two_sum(a, g, s, ds);
        const double rs = 1.0 / s, rh = 1.0 / h;
        const double eh = ea + eg + dh * rh;  // relative error of h against the exact a g
        if constexpr (kLaneA) {
            double wa = g * rs;
            wa = wa * (1.0 + (1.0 - wa) * (eg - ea));
            detail::average(alpha_a, beta_a, wa);
        }
        if constexpr (kLaneP) {
            double wp = h / (p * p + h);
            wp = wp * (1.0 + (1.0 - wp) * (eh - 2.0 * ep));
            detail::average(alpha_p, beta_p, wp);
        }
        if constexpr (kLaneP) {
            const double q = h * rp;
            double ps, pe;
            twofold::two_sum(p, q, ps, pe);
            const double rp_new = 2.0 / ps;
            ep = (pe + p * ep + q * (eh - ep)) * (0.5 * rp_new);
            p = ps * 0.5;
            rp = rp_new;
        }
        const double g_new = std::sqrt(h);
        const double residual = twofold::sqrt_residual(h, g_new) + dh;
        const double ea_new = (ds + a * ea + g * eg) * rs;
        eg = (ea + eg) * 0.5 + residual * (0.5 * rh);
        ea = ea_new;
        const bool converged = std::fabs(a - g) <= detail::kConverged * a;
        a = s * 0.5;
        g = g_new;
        if (last) break;
        last = converged;
    }
    // a and g now agree to about 3e-17: AGM(a, g) = (a + g)/2 to second order.
    const double ra = 1.0 / a;
    const double em = (ea + eg) * 0.5 + (g - a) * (0.5 * ra);
    Means out{};
    const double k = detail::kHalfPi * ra;
    const double ka = k * a;
    const double k_err = (detail::kHalfPi - ka) - twofold::product_error(k, a, ka) + detail::kHalfPiLow;
    out.rf = {k, k_err * ra - k * em};
    if constexpr (kLaneA) {
        // p = a on this lane, so M/(M + p) = 1/2.
        out.la = detail::tail(alpha_a.hi, alpha_a.lo, beta_a.hi, beta_a.lo, 1.0, 0.0, 2.0, 0.0, 0.5);
    }
    if constexpr (kLaneP) {
        double den, den_err;
        twofold::two_sum(a, p, den, den_err);
        const double rden = 1.0 / den;
        const double eden = (den_err + a * em + p * ep) * rden;
        out.lp = detail::tail(alpha_p.hi, alpha_p.lo, beta_p.hi, beta_p.lo, a, em, den, eden, rden);
    }
    return out;
}

// sqrt(x.hi + x.lo) as r with its relative error er (exact root r (1 + er) to
// first order) and ~1/r as rr; x.hi > 0 finite, subnormal included (scaled by
// 2^+-1000 around the residual, exactly).
[[gnu::always_inline]] inline void root_with_error(Dd x, double& r, double& er) {
    double scaled = x.hi, lo = x.lo, back = 1.0;
    if (scaled > 0x1p1000) {
        scaled *= 0x1p-1000;
        lo *= 0x1p-1000;
        back = 0x1p500;
    } else if (scaled < 0x1p-1000) {
        scaled *= 0x1p1000;
        lo *= 0x1p1000;
        back = 0x1p-500;
    }
    const double root = std::sqrt(scaled);
    er = (twofold::sqrt_residual(scaled, root) + lo) / (2.0 * scaled);
    r = root * back;
}

}  // namespace quorvine::numeric::agm
