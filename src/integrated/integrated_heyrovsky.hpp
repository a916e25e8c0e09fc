// Magnification of a source with a radial brightness profile P, as a stack of
// rings.
//
// What it computes, for each separation l (source radii):
//   A = int_0^1 2 pi x R(x) P(x) dx / N,
// R(x) being the ring magnification, the mean point-lens magnification over the
// source's ring of radius x (Heyrovsky 2003, ApJ 594, 464; kernels/heyrovsky.hpp),
// and N the profile's flux. The integral is a fixed sum over nodes planned from
// the integrand's singularities (radial_nodes.hpp): pieces cut at the profile's
// breaks and at x = l when 0 < l < 1, where R has a logarithmic singularity (the
// ring through the lens), generalised Gaussian panels exact for t^k and
// t^k log t there, Gauss-Legendre panels graded toward the singular points off
// the pieces, the limb's square root mapped away. Each ring is placed by its exact
// distance x - l from the lens's ring, and the rings of one separation are
// evaluated together (kernels/heyrovsky.hpp).
// The same quantity as the route by parts of integrated_witt_mao.hpp, by an
// independent road: the two check each other.
//
// For the built-in linear law, wherever rho (1 + l) <= 1, the Python function
// takes the exact small-source series instead (limb_series.hpp: the same number
// at a tenth of the cost); this quadrature stays its oracle and serves tables
// and larger sources.
//
// Errors: a kernel error at a node counts as a non-finite value (zero in the
// quadrature); the routine returns no error. A negative or NaN separation is an
// internal fault before anything is integrated (separation.hpp); so are the
// kernel's own faults (an infinite l, rstar = 0, a NaN re or rstar). N = 0 is not
// guarded: the result is then NaN or infinite.
//
// Accuracy against 40-digit references, route by route (quadrature, far-field
// series), for the linear law and for tables with steps, gaps and slopes:
// docs/accuracy.md (tests/test_integrated.py and tests/test_flux_maps.py hold the
// bounds on the tables of tests/data). The sum is compensated (Neumaier): summed
// plainly, the rounding of a few hundred terms reached 4e-15 beside the limb.
// Cost (rings per separation, the plan's nodes at kPanelTolerance): 15-18
// for l in [1.2, 3), 29 at l = 1.05, 32-51 for l in [0.2, 0.95] (32-35 from 0.6
// on), 92 at l = 0.01 and 65 at l = 0.999, 160-280 within 1e-9 of the limb or
// the centre; 24.4 on average over [0, 3] for rho from 1e-3 to 1.
#pragma once

#include "integrated/profile.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::integrated {

// The routine behind both ring-stack functions: the profile is borrowed for the
// call, norm is its flux.
// small_source_series: as for _integrated_witt_mao_magnification.
Result<FloatVector> _integrated_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                        const BrightnessProfile& profile, double norm,
                                                        bool small_source_series = false);

// The Python function: the linear law with LINEAR_LIMB_DARKENING_FLUX.
Result<FloatVector> integrated_heyrovsky_magnification(FloatVector l, double re, double rstar);

}  // namespace quorvine::integrated
