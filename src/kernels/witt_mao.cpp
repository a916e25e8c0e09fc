#include "kernels/witt_mao.hpp"

#include <cmath>

#include "kernels/disk_mean_series.hpp"
#include "numeric/cel.hpp"
#include "numeric/constants.hpp"
#include "numeric/elliptic.hpp"

namespace quorvine::kernels {
namespace {

using numeric::kPi;

// Beyond the disk the closed form's terms exceed the result by about l (l + 1)
// (errors of 1e-13 at l = 20). From here on the K terms are cancelled
// algebraically (the "reduced" form below), leaving terms about l times the result.
constexpr double kReducedFrom = 2.0;

// From here on the series in rho^2 replaces both: the reduced form costs up to
// 6e-15 below it, the series at most 8 terms above it (ratio 1/64 each).
constexpr double kSeriesFrom = 8.0;

// Below this, 1 - n = (d/g)^2 is no longer a normal double; the rim limit is
// then exact to far more digits than a double holds (A - A_rim ~ |d| ln|d|).
constexpr double kSmallestComplement = 1e-300;

// The limit d -> 0 (lens on the rim of the disk).
double on_rim(double rho) {
    const double rho2 = rho * rho;
    return (2.0 / rho + ((rho2 + 1.0) / rho2) * (2.0 * std::atan(std::fabs(rho)))) / kPi;
}

// The closed form in elliptic integrals, given the complements 1 - n and 1 - m:
// pi A = a E + b K + c Pi. The E and K terms are one general complete integral,
// a E + b K = cel(kc, 1, a + b, a (1 - m) + b), Pi(n, m) = cel(kc, 1 - n, 1, 1).
Result<double> closed_form(double d, double g, double rho, double nc) {
    const double rho2 = rho * rho;
    const double s = std::sqrt(d * d + 4.0);
    const double mc = nc * ((g * g + 4.0) / (d * d + 4.0));
    // Grouped as ratios of like sizes so that no intermediate overflows for
    // sources of up to 1e150 Einstein radii; 8 + u^2 - rho^2 = 8 + d g avoids the
    // difference of squares.
    const double ce = 0.5 * (g / rho) * (s / rho);
    const double ck = -((d / s) * (4.0 / rho2 + 0.5 * ((d / rho) * (g / rho))));
    const double cp = ((rho2 + 1.0) / rho2) * (2.0 * d / g) * (d / s);
    if (numeric::ordinary_complements(nc, mc)) {
        const double kc = std::sqrt(mc);
        return (numeric::cel(kc, 1.0, ce + ck, ce * mc + ck) + cp * numeric::cel(kc, nc, 1.0, 1.0)) / kPi;
    }
    auto e = numeric::ellipe_c(mc);  // E, then K, then Pi: the first failure ends it
    if (!e) return std::unexpected(e.error());
    auto k = numeric::ellipk_c(mc);
    if (!k) return std::unexpected(k.error());
    auto pi = numeric::ellippi_c(nc, mc);
    if (!pi) return std::unexpected(pi.error());
    return (ce * *e + ck * *k + cp * *pi) / kPi;
}

// The closed form with E = K - m D and Pi = K + (n/3) R_J(0, 1 - m, 1, 1 - n),
// D = (K - E)/m = R_D(0, 1 - m, 1)/3 (DLMF 19.25.1, 19.25.2): the coefficient of
// K collapses to 2 s / g, so that
//   pi A = (2 s/g) K - 8u/(rho g s) D + 8 (rho^2 + 1) d^2 u/(3 rho g^3 s) R_J.
// Used outside the disk only (l >= 2, where 1 - m > 0.1 and 1 - n > 1/9, so the
// integrals are ordinary): on the rim K and D both grow like ln(1/(1 - m)).
double reduced_form(double u, double d, double g, double rho, double nc) {
    const double s = std::sqrt(d * d + 4.0);
    const double mc = nc * ((g * g + 4.0) / (d * d + 4.0));
    const double kc = std::sqrt(mc);
    // Grouped as ratios (u/g, (d/g)^2 = nc, rho + 1/rho) so that nothing overflows.
    const double ck = 2.0 * s / g;
    const double cd = 8.0 * (u / g) / (rho * s);
    const double cj = 8.0 * (rho + 1.0 / rho) * nc * (u / g) / s;
    // K = cel(kc, 1, 1, 1), D = cel(kc, 1, 0, 1), R_J / 3 = cel(kc, 1 - n, 0, 1).
    const double kd = numeric::cel(kc, 1.0, ck, ck - cd);
    const double rj3 = numeric::cel(kc, nc, 0.0, 1.0);
    return (kd + cj * rj3) / kPi;
}

}  // namespace

Result<double> uniform_disk_magnification(double l, double rho) {
    const double u = rho * l;
    const double d = u - rho;
    const double g = rho + u;
    // Beyond the disk, for a positive radius and a finite separation, neither
    // route meets the elliptic integrals' error or fault cases.
    if (l >= kReducedFrom && rho > 0.0 && std::isfinite(u)) {
        if (l >= kSeriesFrom) return disk_mean_series(u, l);
        return reduced_form(u, d, g, rho, (d / g) * (d / g));
    }
    const double nc = (d / g) * (d / g);
    // A NaN d fails both tests and reaches the elliptic integrals, which fault on it.
    if (d == 0.0 || nc < kSmallestComplement) return on_rim(rho);
    return closed_form(d, g, rho, nc);
}

Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar) {
    FloatVector out;
    if (l.empty()) return out;
    out.reserve(l.size());
    const double rho = rstar / re;
    for (double li : l) {
        auto a = uniform_disk_magnification(li, rho);
        if (!a) return std::unexpected(a.error());
        out.push_back(*a);
    }
    return out;
}

}  // namespace quorvine::kernels
