// Ring magnification: the mean of the point-lens magnification
// A(u) = (u^2 + 2) / (u sqrt(u^2 + 4)) over a circle of radius r about the
// source centre, the centre lying l from the lens (Heyrovsky 2003, ApJ 594, 464).
#pragma once

#include "numeric/result.hpp"

namespace quorvine::kernels {

// l, r in source radii; re, rstar: Einstein and source radius in one unit.
Result<double> heyrovsky_magnification(double l, double r, double re, double rstar);

}  // namespace quorvine::kernels
