// Magnification of a source with a radial brightness profile P, built from
// uniform-disk magnifications.
//
// What it computes, for each separation l (source radii):
//   A = int_0^1 2 pi x R(x) P(x) dx / N,
// R(x) being the mean point-lens magnification over the source's ring of radius
// x and N the profile's flux. Let M(x) be the magnification of the concentric
// uniform disk of radius x (radius x rstar/re Einstein radii, centre l/x of its
// own radii from the lens; kernels/witt_mao.hpp). Then d/dx [pi x^2 M(x)] =
// 2 pi x R(x) (Witt & Mao 1994, ApJ 430, 505; the disk is the stack of its
// rings), and by parts, with no numerical derivative of M:
//   A = pi [P(1-) M(1) - int_(0,1) x^2 M(x) dP(x)] / N,
// dP being P'(x) dx on the smooth pieces plus the jumps of P (profile.hpp); the
// boundary term at 0 vanishes because x^2 M(x) -> 0. M(1) is the whole disk's
// magnification. The integral is a fixed sum over nodes planned from the
// integrand's singularities (radial_nodes.hpp, the same plan as the ring stack's):
// pieces cut at the profile's breaks and at x = l when 0 < l < 1, where x^2 M has
// the kink (x - l) log|x - l| (the disk's edge crosses the lens); for the linear
// law P' has an inverse square-root singularity at the limb, which the plan's
// map of the last piece turns into an analytic factor (P' dx taken through the
// accurate complement 1 - x). The disks of a few separations at a time go to the
// uniform disk's batch entry together (kernels/witt_mao.hpp), which shares the
// vector lanes among them; the sums are taken per separation in node order.
//
// For the built-in linear law, wherever rho (1 + l) <= 1, the Python function
// takes the exact small-source series instead (limb_series.hpp: the same number
// at a tenth of the cost); this quadrature stays its oracle and serves tables
// and larger sources.
//
// Errors: the whole-disk kernel runs first on every separation that uses it (not
// the far field, nor the series beyond l = 1.5, whose valid separations it could
// not fault on); its first error
// is returned before anything is integrated. A NaN whole-disk magnification
// (rstar = 0, for one) gives NaN, an infinite one itself. A negative separation
// is an internal fault, as in the ring stack (integrated_heyrovsky.hpp). N = 0
// is not guarded: the result is then NaN or infinite.
//
// Accuracy against 40-digit references of the ring-stack integral, route by
// route (quadrature, far-field series), for the linear law and for tables with
// steps, gaps and slopes: docs/accuracy.md (tests/test_integrated.py and
// tests/test_flux_maps.py hold the bounds on the tables of tests/data). The sum
// is compensated (Neumaier), so that its rounding does not grow with the number
// of nodes. Disks per separation: as many as
// the ring stack's rings (the same plan).
#pragma once

#include "integrated/profile.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::integrated {

// The routine behind both Witt-Mao functions: the profile is borrowed for the
// call, norm is its flux. small_source_series: the profile is the built-in
// linear law, and the separations where the exact series applies take it
// (limb_series.hpp); false keeps the quadrature everywhere (the tests' oracle).
Result<FloatVector> _integrated_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                       const BrightnessProfile& profile, double norm,
                                                       bool small_source_series = false);

// The Python function: the linear law with LINEAR_LIMB_DARKENING_FLUX.
Result<FloatVector> integrated_witt_mao_magnification(FloatVector l, double re, double rstar);

}  // namespace quorvine::integrated
