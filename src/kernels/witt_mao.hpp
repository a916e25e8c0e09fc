// Magnification of a uniformly bright disk by a single point lens
// (Witt & Mao 1994, ApJ 430, 505, eq. 9).
#pragma once

#include "numeric/result.hpp"

namespace quorvine::kernels {

// l: lens-source separations in source radii; re, rstar: Einstein radius and
// source radius in one unit. One magnification per element of l, or the first
// error of the elliptic integrals (no partial result).
Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar);

// One element: the disk of radius rho (in Einstein radii) whose centre lies l
// source radii (l * rho Einstein radii) from the lens. The vector routine above
// is this function applied to rho = rstar / re and each element of l.
Result<double> uniform_disk_magnification(double l, double rho);

}  // namespace quorvine::kernels
