// Bulirsch's general complete elliptic integral
//   cel(kc, p, a, b) = int_0^{pi/2} (a cos^2 t + b sin^2 t)
//                        / ((cos^2 t + p sin^2 t) sqrt(cos^2 t + kc^2 sin^2 t)) dt,
// for kc > 0, p > 0 (Bulirsch 1969, Numer. Math. 13, 305, algorithm "cel";
// DLMF 19.2.11). In the parameter convention, with kc^2 = 1 - m, p = 1 - n:
//   K(m) = cel(kc, 1, 1, 1),   E(m) = cel(kc, 1, 1, 1 - m),
//   Pi(n, m) = cel(kc, 1 - n, 1, 1),   D(m) = (K - E)/m = cel(kc, 1, 0, 1),
//   (Pi(n, m) - K(m))/n = R_J(0, 1 - m, 1, 1 - n)/3 = cel(kc, 1 - n, 0, 1),
// and any linear combination a K + b E + c Pi of one m and one n in two calls.
//
// Method: Bartky's transformation, a quadratically convergent descent of the
// arithmetic-geometric-mean type that carries a, b and p along; about five steps
// for 1 - m down to 1e-16, nine for 1e-300. With positive kc, p, a, b every
// quantity stays positive, so nothing cancels. The complements enter as given,
// so 1 - m and 1 - n tiny keep all their digits.
//
// Lanes: cel_pair_many runs 8, 4 or 2 pairs of integrals at once in AVX-512,
// AVX2 or SSE2 registers (chosen once per process, lanes.hpp), each lane the same
// operations in the same order as the scalar code, so the bits never depend on
// the instruction set; a lane whose descent has settled is frozen while the
// others go on (cel_lanes_body.hpp).
//
// Accuracy, measured against 40-digit mpmath values where the kernels call it
// (p = 1, or p = 1 - n <= min(1, kc^2) with p >= 1e-300, kc >= 1e-150; tests/test_cel.py,
// tests/data/cel.txt): K 1.7 ulp, E 2.0, D 3.5, Pi and R_J/3 2.5, the ring kernel's
// combinations 3.3. Far outside that domain it is not claimed (p >> kc^2 with kc
// below 1e-120 loses digits; a subnormal p with kc = 1e-100 overflows). It is the kernels' fast path; the elliptic-integral facility
// (elliptic.hpp) keeps the checked entry points with their errors and faults.
#pragma once

#include <cmath>
#include <cstddef>

#include "numeric/core/constants.hpp"

namespace quorvine::numeric {

// The descent's stopping rule, shared by the scalar code and the lanes
// (cel_lanes_body.hpp), which must stop at the same step.
namespace cel_descent {
// Relative distance of the two means below which one more step finishes the
// descent: the error after a step is about the square of the distance before
// it, so 2^-27 (about sqrt of the unit roundoff) leaves errors near 2^-54.
inline constexpr double kSettled = 0x1p-27;
// Bound on the steps: nine suffice for kc down to 1e-300; a NaN never settles.
inline constexpr int kMaxSteps = 64;
}  // namespace cel_descent

// kc > 0, p > 0, a and b finite; not checked.
double cel(double kc, double p, double a, double b);

// Whether complements nc = 1 - n and mc = 1 - m are ordinary: callers then take
// a K + b E + c Pi through cel (with kc = sqrt(mc), p = nc) instead of the
// checked entry points of elliptic.hpp, and nothing is lost, because on this
// range those entry points can neither fail nor fault:
//  - nc > 0 and mc > 0: n < 1 and m < 1, no error ("n cannot be 1", "m must be
//    less than 1"), and cel's kc > 0, p > 0 hold. NaN fails both tests.
//  - mc < 1e6: m > -1e6, far above the fault bound m <= -107374182.45 (where
//    20 m no longer fits a 32-bit integer).
//  - nc < 1e300: keeps +inf out (n = -inf is the error "p must be non-zero"),
//    with a wide margin below the largest double (cel works with sqrt(nc) <=
//    1e150 and its products with numbers of order 1).
// Everything else, NaN and infinities included, goes to the checked entry
// points, which report it as they must.
inline bool ordinary_complements(double nc, double mc) {
    return nc > 0.0 && mc > 0.0 && nc < 1e300 && mc < 1e6;
}

// Two integrals of one modulus in one descent: {cel(kc, p1, a1, b1), cel(kc, p2, a2, b2)},
// bit for bit, for about 1.5 times the cost of one (one square root a step for both).
struct CelPair {
    double first, second;
};
// The descent's pieces, on named values (inline, so that the compiler keeps
// every quantity in registers through the whole descent instead of a stack
// array, whose store and reload sat on the chain of dependent divisions and
// square roots that a single pair's time is; a short call evaluates one pair
// alone and takes it into its own chain, p1 = 1 folded). Internal linkage, so
// that no copy compiled for a wider instruction set (a lane file includes this
// header) is ever shared with the baseline build. Integrals of one modulus
// share the modulus' descent: the stopping test looks at kc and the mean alone.
namespace {
namespace cel_steps {

// One integral's running third mean p, a and its weight b.
struct Term {
    double p, a, b;
};

// Step 0: with p > 0 the integrand's pole factor is split off by taking
// sqrt(p) as the running third mean and b / sqrt(p) as its weight.
inline void start(Term& t) {
    t.p = std::sqrt(t.p);
    t.b = t.b / t.p;
}

// Bartky's transformation of one integral for the modulus' e = kc mean: an
// integral of the same form whose modulus is closer to 1. One reciprocal
// serves both quotients by p (b/p, e/p): the divider bounds the speed in
// vector lanes, and the extra rounding did not move the kernels' worst errors
// against their 40-digit references.
inline void advance(Term& t, double e) {
    const double f = t.a;
    const double rp = 1.0 / t.p;
    t.a = t.a + t.b * rp;
    const double g = e * rp;
    t.b = t.b + f * g;
    t.b = t.b + t.b;
    t.p = g + t.p;
}

// The modulus' step: the next mean, then true where the descent is over, else
// kc = 2 sqrt(e) and e = kc mean, the latter taken as sqrt(e) (2 mean): the one
// rounding of the same exact product 2 sqrt(e) mean (doublings are exact), so
// the same bits, but the next e waits on the square root and a product only,
// 2 mean being ready before the root is.
inline bool settled(double& kc, double& e, double& mean) {
    const double previous = mean;
    mean = kc + mean;
    if (std::fabs(previous - kc) <= previous * cel_descent::kSettled) return true;
    const double root = std::sqrt(e);
    kc = root + root;
    e = root * (mean + mean);
    return false;
}

inline double value(const Term& t, double mean) {
    return kHalfPi * (t.b + t.a * mean) / (mean * (mean + t.p));
}

// The integral over pi/2, the descent's quotient alone: for a caller that
// divides its sum of integrals by pi, where kHalfPi (fl(pi)/2 exactly) and the
// division by pi were a halving up to two roundings and a product and a
// division on the chain.
inline double over_half_pi(const Term& t, double mean) {
    return (t.b + t.a * mean) / (mean * (mean + t.p));
}

// value() or over_half_pi(), as the caller asks.
template <bool OverHalfPi>
inline double finish(const Term& t, double mean) {
    if constexpr (OverHalfPi) return over_half_pi(t, mean);
    return value(t, mean);
}

}  // namespace cel_steps

// With OverHalfPi, the two integrals over pi/2 (cel_steps::over_half_pi).
template <bool OverHalfPi = false>
inline CelPair cel_pair(double kc, double p1, double a1, double b1, double p2, double a2, double b2) {
    cel_steps::Term first{p1, a1, b1}, second{p2, a2, b2};
    double e = kc, mean = 1.0;
    cel_steps::start(first);
    cel_steps::start(second);
    for (int step = 0; step < cel_descent::kMaxSteps; ++step) {
        cel_steps::advance(first, e);
        cel_steps::advance(second, e);
        if (cel_steps::settled(kc, e, mean)) break;
    }
    return {cel_steps::finish<OverHalfPi>(first, mean), cel_steps::finish<OverHalfPi>(second, mean)};
}

// cel_pair<OverHalfPi>(kc, 1, a1, b1, p2, a2, 1), bit for bit, with the descent's first
// step written out (a short call's one pair, where the step's divisions
// queue for the one divider the chain's square roots need): with p1 = 1 the
// first integral's start and step divide by 1 (exact, so left out: rp = 1,
// g = e), and with b2 = 1 the second's start b2 / sqrt(p2) is its step's
// reciprocal 1 / sqrt(p2), taken once.
template <bool OverHalfPi = false>
inline CelPair cel_pair_unit(double kc, double a1, double b1, double p2, double a2) {
    double e = kc, mean = 1.0;
    // step 0 of the first integral: p = 1, b = b1, rp = 1
    cel_steps::Term first{e + 1.0, a1 + b1, b1 + a1 * e};
    first.b = first.b + first.b;
    // step 0 of the second: p = sqrt(p2), b = rp = 1 / p
    cel_steps::Term second{std::sqrt(p2), a2, 0.0};
    const double rp = 1.0 / second.p;
    const double g = e * rp;
    second.b = rp + a2 * g;
    second.b = second.b + second.b;
    second.a = a2 + rp * rp;
    second.p = g + second.p;
    if (!cel_steps::settled(kc, e, mean)) {
        for (int step = 1; step < cel_descent::kMaxSteps; ++step) {
            cel_steps::advance(first, e);
            cel_steps::advance(second, e);
            if (cel_steps::settled(kc, e, mean)) break;
        }
    }
    return {cel_steps::finish<OverHalfPi>(first, mean), cel_steps::finish<OverHalfPi>(second, mean)};
}
}  // namespace

// out1[i], out2[i] = cel_pair(kc[i], p1[i], a1[i], b1[i], p2[i], a2[i], b2[i]) for
// i < n, bit for bit the scalar values whatever lanes evaluate them. The arrays
// may not overlap out1 or out2.
void cel_pair_many(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                   const double* p2, const double* a2, const double* b2, double* out1, double* out2);

// The same over pi/2: cel_pair<true>'s values, bit for bit the scalar ones
// whatever lanes evaluate them (the uniform disk's elliptic routes).
void cel_pair_over_half_pi_many(std::size_t n, const double* kc, const double* p1, const double* a1,
                                const double* b1, const double* p2, const double* a2, const double* b2,
                                double* out1, double* out2);

}  // namespace quorvine::numeric
