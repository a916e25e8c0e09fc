#include "kernels/witt_mao.hpp"

#include <cmath>

#include "kernels/disk_mean_series.hpp"
#include "numeric/elliptic.hpp"

namespace quorvine::kernels {
namespace {

constexpr double kPi = 3.141592653589793;

// From this separation (in disk radii) on, the series in rho^2 replaces the
// closed form: the closed form's terms exceed the result by about l (l + 1),
// which cost up to 8e-15 at l = 6; at l = 3 they cost under 5e-15, and the
// series needs at most 18 terms above it (ratio 1/9 each).
constexpr double kSeriesFrom = 3.0;

// Below this, 1 - n = (d/g)^2 is no longer a normal double; the rim limit is
// then exact to far more digits than a double holds (A - A_rim ~ |d| ln|d|).
constexpr double kSmallestComplement = 1e-300;

// The limit d -> 0 (lens on the rim of the disk).
double on_rim(double rho) {
    const double rho2 = rho * rho;
    return (2.0 / rho + ((rho2 + 1.0) / rho2) * (2.0 * std::atan(std::fabs(rho)))) / kPi;
}

// The closed form in elliptic integrals, given the complements 1 - n and 1 - m.
Result<double> closed_form(double u, double d, double g, double rho, double nc) {
    const double rho2 = rho * rho;
    const double s = std::sqrt(d * d + 4.0);
    const double mc = nc * ((g * g + 4.0) / (d * d + 4.0));
    auto e = numeric::ellipe_c(mc);  // E, then K, then Pi: the first failure ends it
    if (!e) return std::unexpected(e.error());
    auto k = numeric::ellipk_c(mc);
    if (!k) return std::unexpected(k.error());
    auto pi = numeric::ellippi_c(nc, mc);
    if (!pi) return std::unexpected(pi.error());
    const double te = (g * s / (2.0 * rho2)) * *e;
    // 8 + u^2 - rho^2 = 8 + d g, the product avoiding the difference of squares.
    const double tk = (d * (4.0 + 0.5 * (d * g)) / (rho2 * s)) * *k;
    const double tp = ((rho2 + 1.0) * 2.0 * d * d / (rho2 * g * s)) * *pi;
    return (te - tk + tp) / kPi;
}

}  // namespace

Result<double> uniform_disk_magnification(double l, double rho) {
    const double u = rho * l;
    const double d = u - rho;
    if (l >= kSeriesFrom && rho > 0.0 && std::isfinite(u)) return disk_mean_series(u, l);
    const double g = rho + u;
    const double nc = (d / g) * (d / g);
    // A NaN d fails both tests and reaches the elliptic integrals, which fault on it.
    if (d == 0.0 || nc < kSmallestComplement) return on_rim(rho);
    return closed_form(u, d, g, rho, nc);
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
