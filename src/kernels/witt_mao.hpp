// Magnification of a uniformly bright disk by a single point lens.
//
// A disk of radius rho (Einstein radii) whose centre lies u = rho l from the lens
// (l in units of the disk radius) is magnified by the mean of the point-lens
// magnification A(u) = (u^2 + 2) / (u sqrt(u^2 + 4)) over the disk, which Witt &
// Mao (1994, ApJ 430, 505, eq. 9) give in complete elliptic integrals:
//   pi A = g s/(2 rho^2) E(m) - d (8 + u^2 - rho^2)/(2 rho^2 s) K(m)
//          + 2 (rho^2 + 1) d^2/(rho^2 g s) Pi(n, m),
// with d = u - rho, g = u + rho, s = sqrt(d^2 + 4), n = 4 rho u / g^2, m = 4n / s^2.
//
// Four regions, each evaluated without lost digits:
//  - On the rim (d = 0, or 1 - n below 1e-300): the limit
//      pi A = 2/rho + (rho^2 + 1)/rho^2 * 2 atan(rho),
//    2 atan(rho) being asin((rho^2 - 1)/(rho^2 + 1)) + pi/2 without its cancellation.
//  - Over and near the disk (l < 2): the closed form above, with 1 - n = (d/g)^2
//    and 1 - m = (d/g)^2 (g^2 + 4)/(d^2 + 4) formed from d and passed to the
//    elliptic integrals as complements, so they stay exact as d -> 0. Its three
//    terms are all of the result's size here.
//  - Beyond the disk (2 <= l < 3): the closed form's terms grow like l (l + 1)
//    times the result; with E and Pi written through Carlson's R_D and R_J the K
//    terms cancel algebraically, and what remains is at most about l times it
//    (the integrals' own 2-4 ulps, times l: 1.7e-15 at l < 3, 5.7e-15 at l = 7.9,
//    which is why this form stops at 3).
//  - Far from the disk (l >= 3): the mean of A over the disk as a series in
//    rho^2 (disk_mean_series.hpp), at most 15 terms (8 from l = 8 on).
// For a positive, finite rho and 0 <= l < inf (every source of positive size)
// the first three are written in D = l - 1, G = l + 1 with coefficients scaled by
// rho (rho <= 1) or in units of rho (rho > 1), so that rho^2, 1/rho^2 and d^2 + 4
// never leave the double range: the magnification is finite and exact for every
// rho from about 1e-307 (where A itself, about 2/rho at the centre, nears the
// largest double) to the largest double; a source centre beyond the largest
// double (rho l = inf) gives A = 1. Everything else (negative or non-finite l,
// rho <= 0, NaN or infinite rho) goes through the closed form as written, and a
// NaN reaching the elliptic integrals is their fault.
//
// Evaluation over a vector of separations, with one source radius or one per
// separation: elements are classified a block at a time, and the block's series
// and its pairs of general complete integrals (one descent for both integrals of
// an element) run in vector lanes (lanes.hpp); the values are bit for bit those
// of the one-element routine.
//
// Accuracy against 40-digit references, route by route: docs/accuracy.md (made by
// benchmarks/accuracy.py; tests/test_witt_mao.py holds its bounds, including rho
// from 4.7e-308 to 1e300, where rho < 1.5e-154 and rho > 1e154 used to overflow).
#pragma once

#include <span>

#include "numeric/core/result.hpp"

namespace quorvine::kernels {

// l: lens-source separations in source radii; re, rstar: Einstein radius and
// source radius in one unit. One magnification per element of l, or the first
// error of the elliptic integrals (no partial result). An empty l returns at once.
Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar);
// The same values written to out[0, l.size()) (out may be l's storage),
// allocating nothing: the batch's worker threads call it.
Result<void> witt_mao_magnification_into(std::span<const double> l, double re, double rstar, double* out);

// One element: the disk of radius rho (in Einstein radii) whose centre lies l
// disk radii (l * rho Einstein radii) from the lens. The vector routine above
// is this function applied to rho = rstar / re and each element of l.
Result<double> uniform_disk_magnification(double l, double rho);

// out[i] = the one-element routine at (l[i], rho[i]) for all i, bit for bit, a
// kernel error given as NaN; the disks of different sizes taken together, as the
// vector routine takes those of one size (tests/test_lanes.py checks the bits on
// every instruction set). A fault is the first faulting element's, as in calls
// one by one in order. rho holds l.size() radii, out room for as many values
// (out may be l's storage).
void uniform_disk_magnifications(std::span<const double> l, std::span<const double> rho, double* out);

}  // namespace quorvine::kernels
