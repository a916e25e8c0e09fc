// Carlson's symmetric elliptic integrals R_C, R_F, R_D, R_J for general
// arguments (DLMF 19.16.1, 19.16.2, 19.16.5, 19.16.6):
//   R_F(x, y, z)    = (1/2) int_0^inf dt / sqrt((t + x)(t + y)(t + z)),
//   R_J(x, y, z, p) = (3/2) int_0^inf dt / ((t + p) sqrt((t + x)(t + y)(t + z))),
//   R_D(x, y, z)    = R_J(x, y, z, z),   R_C(x, y) = R_F(x, y, y).
// carlson_rf, carlson_rd and carlson_rj themselves are declared in elliptic.hpp.
//
// Method.
//  - One of x, y, z zero (the complete integrals, which is how the elliptic
//    entries and the kernels use them): the Gauss transformation of agm.hpp with
//    a0 = sqrt z, g0 = sqrt y,
//      R_F(0, y, z) = pi / (2 M),   R_J(0, y, z, p) = 3 R_F(0, y, z) L / p,
//    L the mean of the averaging with alpha0 = 1, beta0 = 0 and p0^2 = y z / p
//    (cel(kc, P, 0, 1) = cel(kc, kc^2/P, 1, 0)/P, the swap of elliptic.hpp), and
//    R_D(0, y, z) = R_J(0, y, z, z).
//  - Otherwise Carlson's duplication (Carlson 1995, Numer. Algorithms 10, 13;
//    DLMF 19.36.1, 19.36.2): x <- (x + lambda)/4, ... until the arguments agree
//    to (3r)^(1/6) (R_F) or (r/4)^(1/6) (R_D, R_J) with r = 2^-53, then the
//    Taylor series in the elementary symmetric functions of the deviations to
//    degree 5 (R_F to degree 7). R_J sums Carlson's R_C(alpha_m, beta_m) terms,
//    with R_C written so that nothing cancels even for p far below x, y, z.
//
// Domain: x, y, z >= 0 with at most one of them zero, p > 0 (z > 0 for R_D). A
// NaN or a negative argument gives NaN; two zero arguments, or a zero p (or
// y = 0 for R_C), +inf; an infinite argument 0. Any finite arguments work,
// subnormal to 1.8e308: the duplication scales them by powers of two (the
// integrals are homogeneous of degree -1/2 and -3/2), the complete case scales
// the square roots; a value beyond the double range comes out as +inf or 0.
// (Fuzzed with 2e4 calls at the ends of the range, under -fsanitize.)
//
// Measured accuracy against 40-digit mpmath values (6000 random points, every
// argument log-uniform in [1e-20, 1e20] or in [1e-3, 1e3]): complete case R_F
// within 0.5 ulp, R_D 1.6 ulp, R_J 2.1 ulp; general arguments R_F within 4.2 ulp,
// R_D 5.1, R_J 5.6, R_C 2.1 (the rounding of the duplication steps, which are
// not compensated). Time per call: R_F(0, y, 1) 51 ns, R_D(0, y, 1) 70 ns,
// R_J(0, y, 1, p) 88 ns, R_J general about 115 ns.
#pragma once

namespace quorvine::numeric {

// R_C(x, y) for x >= 0, y >= 0 (+inf for y = 0; y < 0, the principal value,
// is not supported: NaN).
double carlson_rc(double x, double y);

}  // namespace quorvine::numeric
