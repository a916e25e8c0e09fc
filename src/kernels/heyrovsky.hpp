// Ring magnification: the mean of the point-lens magnification
// A(u) = (u^2 + 2) / (u sqrt(u^2 + 4)) over a circle of radius r about the
// source centre, the centre lying l from the lens (Heyrovsky 2003, ApJ 594, 464).
//
// Method. With c = re / rstar (the Einstein radius in source radii), s = l + r,
// f = r - l, g = c^2 and q = f^2 + 4g, the mean is the closed form
//   M = (4 / (s sqrt q)) (f^2 Pi(n, m) + 2 g K(m)) / (2 pi),
//   n = 4 l r / s^2,  m = 16 g l r / (s^2 q),
// evaluated through the complements 1 - n = f^2/s^2 and 1 - m = f^2 (s^2 + 4g)/(s^2 q),
// formed from f itself so that rings passing close to the lens keep all their
// digits. For |f| < 1e-8 min(l, c), and for f = 0, the first-order expansion in
// f with its logarithmic divergence is used instead (exact to below half an ulp
// there; +inf at r = l > 0; at l = r = 0, a point source on the lens, +inf
// for re, rstar > 0 and NaN otherwise).
//
// Errors: for finite l, r >= 0 and re, rstar > 0 the kernel always returns a
// value (the complements are never 0 or negative). The elliptic facility's
// messages come back unchanged for other inputs; a NaN or infinite argument, or
// l and r of opposite signs, hand it a NaN parameter, on which it faults.
//
// Accuracy against 40-digit ring means (closed form in mpmath with the
// complements exact, itself checked against direct quadrature over the circle),
// form by form: docs/accuracy.md.
//
// Any finite size: l, r from 0 to 1.7e308 and re, rstar from 5e-324 to 1.7e308
// (so that re/rstar itself overflows or underflows), rings at 2^-40 and 2^-20
// from the lens at 1e-300, 1e300 and 1.7e308: every ring within a few ulps where
// the mean is a double, +inf where it is beyond the largest
// (tests/test_heyrovsky.py holds the bound). The kernel scales l, r and c by one power of two
// formed from the exponents of re and rstar, so that c is never formed out of
// range (heyrovsky.cpp).
#pragma once

#include <span>

#include "numeric/lanes/lanes.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::kernels {

// l, r in source radii; re, rstar: Einstein and source radius in one unit.
Result<double> heyrovsky_magnification(double l, double r, double re, double rstar);

// The ring of radius r = l + f (rounded), given by its exact distance f from the
// ring through the lens: the value at a ring that r alone would not place to the
// last digit (a quadrature node beside the lens's ring). Equal to the entry
// above, bit for bit, when f = r - l exactly.
Result<double> heyrovsky_magnification_at_offset(double l, double f, double re, double rstar);

// out[i] = the entry above at f[i], for all i, a kernel error given as NaN, bit
// for bit. The rings' common case (outside the near band, no scaling, ordinary
// complements) runs in vector lanes from the offset to the mean (ring_lanes.hpp),
// the rest one by one. out must hold f.size() values.
void heyrovsky_magnification_at_offsets(double l, std::span<const double> f, double re, double rstar, double* out);

// The same with the lanes of `set`, which the processor must have (the tests run
// every set the machine offers).
void heyrovsky_magnification_at_offsets(numeric::InstructionSet set, double l, std::span<const double> f, double re,
                                        double rstar, double* out);

}  // namespace quorvine::kernels
