// Complete elliptic integrals E(m), K(m), Pi(n, m) in the parameter convention
// (m = k^2; characteristic n first):
//   K(m)     = int_0^{pi/2} dt / sqrt(1 - m sin^2 t),
//   E(m)     = int_0^{pi/2} sqrt(1 - m sin^2 t) dt,
//   Pi(n, m) = int_0^{pi/2} dt / ((1 - n sin^2 t) sqrt(1 - m sin^2 t)),
// Pi(0, m) = K(m); for n > 1 the Cauchy principal value.
//
// Method. All three are Bulirsch's cel(kc, P, a, b) with kc^2 = 1 - m, evaluated
// by the compensated Gauss transformation of agm.hpp (AGM, DLMF 19.8.1; the
// p-sequence of DLMF 19.8.7; Bulirsch 1969, Numer. Math. 13, 305), in
// orientations chosen so that every step averages positive numbers and the
// value is never a small difference:
//   K = pi / (2 AGM(1, kc));
//   E = K L with L from alpha0 = 1, beta0 = 1 - m, P = 1 (m >= 0; E -> 1 while
//     K -> inf as m -> 1 is no cancellation here), and E = (1 - m) K L with
//     beta0 = 1/(1 - m), P = 1 - m for m < 0 (the swap below);
//   Pi, 0 < n < 1: Pi = K L / (1 - n), beta0 = 1 - n, P = (1 - m)/(1 - n);
//   Pi, n < 0:     Pi = K L,           beta0 = 1/(1 - n), P = 1 - n
//     (Pi -> 0 like 1/sqrt(-n) while K stays: the mean L carries it directly);
//   Pi, n > 1:     Pi = -m K L / (n - m), beta0 = 0, P = n (1 - m)/(n - m),
//     from DLMF 19.6.5, Pi(n) = K - Pi(m/n) = -(m/n) cel(kc, 1 - m/n, 0, 1).
// The swap cel(kc, P, a, b) = cel(kc, kc^2/P, b, a kc^2) / P (t -> 1/(kc t) in the
// integral) gives the first and the last of these their beta0 <= alpha0 = 1. m < 0
// needs no separate transformation (the AGM runs from (1, kc) with kc > 1, scaled
// by a power of two; this is DLMF 19.7.5 in effect).
//
// Complement entries take mc = 1 - m and nc = 1 - n as exact, so they keep full
// relative accuracy when the complements are tiny (down to 1e-300 and below),
// where m and n themselves round to 1. The plain entries form 1 - m and 1 - n
// with their rounding errors carried along, so they lose nothing either.
//
// Measured accuracy against 40-digit mpmath values (tests/test_elliptic.py, and
// 3000 further random points mixing every region: m in [-1e6, 1) and n in
// (-inf, 1) log-spaced across all orders of magnitude and both signs, dense
// near m -> 1, n -> 1, n -> -inf, m -> 0, complements down to 1e-300), in units
// in the last place of the reference:
//   K within 0.51 ulp, E within 1.5 ulp, Pi within 1.6 ulp (plain and complement
//   entries alike); the principal value (n > 1) within 1.6 ulp as well.
// Time per call (2.6 GHz Xeon, -O2, uniform m and n in [0, 1)): K 43 ns, E 64 ns,
// Pi 85 ns measured with fused multiply-adds for the exact product errors; the
// portable splitting used now (twofold.hpp) costs about 20% more. The kernels
// reach these entries only for complements that are not ordinary (cel.hpp).
//
// Errors and faults (the conditions bind exactly; complement entries apply them
// to the exact m = 1 - mc, n = 1 - nc):
//   E(m)     "ellipe: m must be less than 1."  for 1 < m < 107374182.4;
//            fault for m NaN, -inf or >= 107374182.4; E(1) = 1.
//   K(m)     "ellipk: m must be less than 1."  for 1 < m < 107374182.4;
//            fault for m NaN, >= 107374182.4 or <= -107374182.45; K(1) = +inf.
//            (The bounds 2^31/20 and -(2^31 + 1)/20: 20 m fits a 32-bit int.)
//   Pi(n, m) in this order:
//            "ellippi: m must be less than 1."  for m > 1 (+inf too), any n;
//            "ellippi: n cannot be 1."          for n == 1;
//            "elliprj: p must be non-zero"      for n == -inf, m finite and
//                                               1 - m > 2^-52;
//            n == 0: K(m), with K's faults;
//            "elliprj: Fail to converge"        for n or m NaN;
//            fault as K's (m <= -107374182.45 or -inf) for n < 0 and for
//            1 < n <= 1 + 2^-52, the characteristics for which Pi needs K(m);
//            otherwise a value: Pi(n, 1) = +inf (n < 1), -inf (n > 1);
//            Pi(+-inf, m) = 0; Pi(n, -inf) = 0 where no fault applies.
// Faults are raised with raise_fault (fault.hpp); their text names the integral
// and the offending m. What each becomes at the Python boundary (errors
// RuntimeError, faults InternalFault) is the module's error policy, written once
// at the top of binding/boundary.hpp.
#pragma once

#include "numeric/core/result.hpp"

namespace quorvine::numeric {

// Plain entry points, arguments as given.
Result<double> ellipe(double m);
Result<double> ellipk(double m);
Result<double> ellippi(double n, double m);

// Complement entry points: mc = 1 - m and nc = 1 - n, taken as exact. They keep
// full relative accuracy when the complements are tiny (down to 1e-300), where
// forming m and n first would have lost every digit of 1 - m and 1 - n. Errors
// and faults are those of the plain entries at the EXACT values m = 1 - mc,
// n = 1 - nc: "n cannot be 1" only for nc == 0 (a tiny positive nc whose 1 - nc
// rounds to 1 is a valid, large Pi), "m must be less than 1" for mc < 0; the
// fault bounds on m translate to mc (e.g. m >= 107374182.4 <=> mc <= -107374181.4).
Result<double> ellipe_c(double mc);
Result<double> ellipk_c(double mc);
Result<double> ellippi_c(double nc, double mc);

}  // namespace quorvine::numeric
