// Away from the source (l >= 3 source radii) both integrated routes are replaced
// by the expansion of the profile-weighted mean of A in powers of rho^2
// (kernels/disk_mean_series.hpp): the mean over the ring of radius rho x is
// sum_k (rho x)^{2k} Delta^k A / (4^k k!^2), so
//   int_0^1 2 pi x R(x) P(x) dx / N = sum_k t[k] mu_k / N,
// mu_k = int_0^1 2 pi x^{2k+1} P(x) dx the profile's moments. There is no
// quadrature and no elliptic integral: a few dozen operations per separation.
// The terms fall by 1/l^2 = 1/9 or faster (at most 16 of them); accuracy against
// 40-digit references: the "series" rows of docs/accuracy.md. Both routes give
// the same value there.
#pragma once

#include <cmath>

#include "integrated/profile.hpp"
#include "kernels/disk_mean_series.hpp"

namespace quorvine::integrated {

// Where the series is used: from 3 source radii on, for a positive source radius
// and a finite separation in Einstein radii (elsewhere the routes keep their own
// handling of degenerate input).
inline bool in_far_field(double l, double rho) {
    return l >= 3.0 && rho > 0.0 && std::isfinite(rho * l);
}

inline double far_field(double l, double rho, const BrightnessProfile& profile, double norm) {
    double t[kernels::kMaxSeriesOrder + 1];
    const int order = kernels::laplacian_series_terms(rho * l, l, t);
    double sum = 0.0;
    for (int k = order; k >= 0; --k) sum += t[k] * profile.moment(k);  // smallest first
    return sum / norm;
}

}  // namespace quorvine::integrated
