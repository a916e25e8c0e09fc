// Complete elliptic integrals E(m), K(m), Pi(n, m) in the parameter convention
// (m = k^2; characteristic n first, Pi(n, m) = int_0^{pi/2} dθ / ((1 - n sin^2θ) sqrt(1 - m sin^2θ))).
//
// (Method, references and measured accuracy: to be written with the implementation.)
//
// Errors are returned as kernel errors with fixed texts; a parameter outside the
// working range (NaN, or where 20 m does not fit a 32-bit signed integer) is an
// internal fault (thrown by raise_fault, see fault.hpp).
#pragma once

#include "numeric/result.hpp"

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

// Carlson's symmetric integrals (DLMF 19.16.1, 19.16.2, 19.16.5), for callers
// that combine them by hand. Arguments non-negative, at most one zero (p > 0).
double carlson_rf(double x, double y, double z);
double carlson_rd(double x, double y, double z);
double carlson_rj(double x, double y, double z, double p);

}  // namespace quorvine::numeric
