// Mean of the point-lens magnification A(u) = (u^2 + 2) / (u sqrt(u^2 + 4)) over
// a disk of radius rho whose centre lies u > rho from the lens, as a series in rho^2.
//
// Method. For a function f regular on the disk, its mean over the disk is
//   <f> = sum_k rho^{2k} / (4^k k! (k+1)!) * Delta^k f(centre)
// (the mean-value expansion; Courant & Hilbert, Methods of Mathematical Physics
// II, ch. IV §3; for k = 1, 2 the familiar f + rho^2/8 Delta f + rho^4/192 Delta^2 f).
// A is radial, so with w = u^2 the Laplacian is Delta = 4 (w d^2/dw^2 + d/dw).
// The Taylor coefficients of A about w0 = u^2 come from the first-order ODE
//   w (w + 2)(w + 4) A'(w) + 4 A = 0,
// and Delta acts on them as a two-term map, so Delta^k A(u) costs O(k) per order.
// The singularities of A nearest to the disk centre are u = 0 and u = +-2i, at
// distances u and sqrt(u^2 + 4), so the series converges for rho < u with ratio
// (rho/u)^2 = 1/l^2 per term (l = u/rho, the separation in source radii); its
// terms are all of one sign for A, so no digits cancel.
//
// Used for l >= 3 (see witt_mao.cpp), where the closed form in elliptic integrals
// is the difference of terms larger than the result. Accuracy against 40-digit
// references: the "series" rows of docs/accuracy.md.
#pragma once

#include <cstddef>

namespace quorvine::kernels {

// Highest order of the Laplacian that the series below keep.
inline constexpr int kMaxSeriesOrder = 20;

// The terms of the same expansion for any radial brightness profile: the mean of
// A over the circle of radius r is sum_k r^{2k} Delta^k A / (4^k k!^2), so a disk
// with profile P has mean sum_k t[k] mu_k / mu_0 with mu_k = int_0^1 2 pi x^{2k+1} P dx
// (r = rho x) and
//   t[k] = q^k [(u^2/4) Delta]^k A(u) / (k!)^2,  q = 1/l^2.
// The order is chosen as for the uniform disk (for which mu_k / mu_0 = 1/(k+1)).
// The integrated routes' far field sums these terms in vector lanes
// (integrated/far_field_lanes_body.hpp). This entry gives them for A / A(u)
// (t[0] = 1), for a u so small that the derivatives of A itself overflow: it
// fills t[0 .. order] and returns A(u).
double laplacian_series_terms_relative(double u, double l, double* t);

// u: the disk centre's distance from the lens in Einstein radii (> 0; +inf gives
// A = 1); l = u / rho >= 8, the same distance in units of the disk radius. The
// series is summed for A / A(u) and multiplied by A(u) at the end, so that a
// disk whose A(u) is near the largest double (u about 1e-307) has no overflowing
// derivatives.
double disk_mean_series(double u, double l);

// out[i] = disk_mean_series(u[i], l[i]) for i < n, bit for bit, eight disks at a
// time in vector lanes (disk_series_lanes.hpp) where the processor has them.
void disk_mean_series_many(std::size_t n, const double* u, const double* l, double* out);

}  // namespace quorvine::kernels
