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
// Errors: a kernel error at a node counts as a non-finite value (zero in the
// quadrature); the routine returns no error. A negative or NaN separation is an
// internal fault before anything is integrated (separation.hpp); so are the
// kernel's own faults (an infinite l, rstar = 0, a NaN re or rstar). N = 0 is not
// guarded: the result is then NaN or infinite.
//
// Accuracy, measured against 40-digit references (tests/test_integrated.py,
// tests/test_flux_maps.py): relative error at most 1.7e-15 for the linear law
// with l in [0, 1e3] and rstar/re in [1e-4, 10], and for tables with steps, gaps
// and slopes; within 2.2e-15 of the route by parts.
#pragma once

#include "integrated/profile.hpp"
#include "numeric/result.hpp"

namespace quorvine::integrated {

// The routine behind both ring-stack functions: the profile is borrowed for the
// call, norm is its flux.
Result<FloatVector> _integrated_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                        const BrightnessProfile& profile, double norm);

// The Python function: the linear law with LINEAR_LIMB_DARKENING_FLUX.
Result<FloatVector> integrated_heyrovsky_magnification(FloatVector l, double re, double rstar);

}  // namespace quorvine::integrated
