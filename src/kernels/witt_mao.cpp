#include "kernels/witt_mao.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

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

// Both elliptic routes end as pi A = cel(kc, 1, a1, b1) + coef cel(kc, p2, a2, b2):
// one modulus, so the two integrals share one descent (numeric::cel_pair).
struct CelTerms {
    double kc, a1, b1, p2, a2, b2, coef;
};

double evaluate(const CelTerms& t) {
    const numeric::CelPair v = numeric::cel_pair(t.kc, 1.0, t.a1, t.b1, t.p2, t.a2, t.b2);
    return (v.first + t.coef * v.second) / kPi;
}

// The closed form's coefficients pi A = ce E + ck K + cp Pi, given d, g and 1 - n.
struct ClosedCoefficients {
    double mc, ce, ck, cp;
};

ClosedCoefficients closed_coefficients(double d, double g, double rho, double nc) {
    const double rho2 = rho * rho;
    const double s = std::sqrt(d * d + 4.0);
    const double mc = nc * ((g * g + 4.0) / (d * d + 4.0));
    // Grouped as ratios of like sizes so that no intermediate overflows for
    // sources of up to 1e150 Einstein radii; 8 + u^2 - rho^2 = 8 + d g avoids the
    // difference of squares.
    const double ce = 0.5 * (g / rho) * (s / rho);
    const double ck = -((d / s) * (4.0 / rho2 + 0.5 * ((d / rho) * (g / rho))));
    const double cp = ((rho2 + 1.0) / rho2) * (2.0 * d / g) * (d / s);
    return {mc, ce, ck, cp};
}

// The closed form in elliptic integrals where the complements are ordinary:
// a E + b K = cel(kc, 1, a + b, a (1 - m) + b), Pi(n, m) = cel(kc, 1 - n, 1, 1).
CelTerms closed_terms(const ClosedCoefficients& c, double nc) {
    const double kc = std::sqrt(c.mc);
    return {kc, c.ce + c.ck, c.ce * c.mc + c.ck, nc, 1.0, 1.0, c.cp};
}

// The closed form through the checked entry points, for complements that are not
// ordinary: E, then K, then Pi; the first failure ends it.
Result<double> closed_form_checked(const ClosedCoefficients& c, double nc) {
    auto e = numeric::ellipe_c(c.mc);
    if (!e) return std::unexpected(e.error());
    auto k = numeric::ellipk_c(c.mc);
    if (!k) return std::unexpected(k.error());
    auto pi = numeric::ellippi_c(nc, c.mc);
    if (!pi) return std::unexpected(pi.error());
    return (c.ce * *e + c.ck * *k + c.cp * *pi) / kPi;
}

// The closed form with E = K - m D and Pi = K + (n/3) R_J(0, 1 - m, 1, 1 - n),
// D = (K - E)/m = R_D(0, 1 - m, 1)/3 (DLMF 19.25.1, 19.25.2): the coefficient of
// K collapses to 2 s / g, so that
//   pi A = (2 s/g) K - 8u/(rho g s) D + 8 (rho^2 + 1) d^2 u/(3 rho g^3 s) R_J.
// Used outside the disk only (l >= 2, where 1 - m > 0.1 and 1 - n > 1/9, so the
// integrals are ordinary): on the rim K and D both grow like ln(1/(1 - m)).
CelTerms reduced_terms(double u, double d, double g, double rho, double nc) {
    const double s = std::sqrt(d * d + 4.0);
    const double mc = nc * ((g * g + 4.0) / (d * d + 4.0));
    const double kc = std::sqrt(mc);
    // Grouped as ratios (u/g, (d/g)^2 = nc, rho + 1/rho) so that nothing overflows.
    const double ck = 2.0 * s / g;
    const double cd = 8.0 * (u / g) / (rho * s);
    const double cj = 8.0 * (rho + 1.0 / rho) * nc * (u / g) / s;
    // K = cel(kc, 1, 1, 1), D = cel(kc, 1, 0, 1), R_J / 3 = cel(kc, 1 - n, 0, 1).
    return {kc, ck, ck - cd, nc, 0.0, 1.0, cj};
}

// The route an element takes; every route but the checked closed form is
// evaluated without error.
enum class Route { series, cel, rim, checked };

struct Classified {
    Route route;
    CelTerms terms;               // Route::cel
    ClosedCoefficients closed;    // Route::checked
    double u, nc;
};

// Beyond the disk, for a positive radius and a finite separation, neither route
// meets the elliptic integrals' error or fault cases. A NaN d fails the rim tests
// and reaches the checked elliptic integrals, which fault on it.
Classified classify(double l, double rho) {
    Classified c{};
    c.u = rho * l;
    const double d = c.u - rho;
    const double g = rho + c.u;
    c.nc = (d / g) * (d / g);
    if (l >= kReducedFrom && rho > 0.0 && std::isfinite(c.u)) {
        if (l >= kSeriesFrom) {
            c.route = Route::series;
        } else {
            c.route = Route::cel;
            c.terms = reduced_terms(c.u, d, g, rho, c.nc);
        }
        return c;
    }
    if (d == 0.0 || c.nc < kSmallestComplement) {
        c.route = Route::rim;
        return c;
    }
    c.closed = closed_coefficients(d, g, rho, c.nc);
    if (numeric::ordinary_complements(c.nc, c.closed.mc)) {
        c.route = Route::cel;
        c.terms = closed_terms(c.closed, c.nc);
    } else {
        c.route = Route::checked;
    }
    return c;
}

// Elements are classified a block at a time; the series and the elliptic
// integrals of a block then run over full vector lanes.
constexpr std::size_t kBlock = 256;

struct BlockScratch {
    double kc[kBlock], ones[kBlock], a1[kBlock], b1[kBlock], p2[kBlock], a2[kBlock], b2[kBlock];
    double coef[kBlock], first[kBlock], second[kBlock];
    std::size_t cel_at[kBlock];
    double u[kBlock], l[kBlock], series[kBlock];
    std::size_t series_at[kBlock];
};

}  // namespace

Result<double> uniform_disk_magnification(double l, double rho) {
    const Classified c = classify(l, rho);
    switch (c.route) {
        case Route::series: return disk_mean_series(c.u, l);
        case Route::cel: return evaluate(c.terms);
        case Route::rim: return on_rim(rho);
        case Route::checked: break;
    }
    return closed_form_checked(c.closed, c.nc);
}

// 1. Classify each element of a block; the rim limit and the checked closed form
//    are evaluated at once, in order (so the first error is the first element's
//    that fails), the others gathered by route.
// 2. The block's series in lanes, then its pairs of general complete integrals in
//    lanes; each value goes back to its element's place.
// The values are written over the separations (each read before it is replaced).
Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar) {
    if (l.empty()) return l;
    const double rho = rstar / re;
    auto scratch = std::make_unique<BlockScratch>();
    BlockScratch& b = *scratch;
    for (std::size_t i = 0; i < kBlock; ++i) b.ones[i] = 1.0;
    const std::size_t n = l.size();
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        std::size_t cels = 0, series = 0;
        for (std::size_t i = start; i < end; ++i) {
            const Classified c = classify(l[i], rho);
            switch (c.route) {
                case Route::series:
                    b.u[series] = c.u, b.l[series] = l[i], b.series_at[series] = i;
                    ++series;
                    break;
                case Route::cel:
                    b.kc[cels] = c.terms.kc, b.a1[cels] = c.terms.a1, b.b1[cels] = c.terms.b1;
                    b.p2[cels] = c.terms.p2, b.a2[cels] = c.terms.a2, b.b2[cels] = c.terms.b2;
                    b.coef[cels] = c.terms.coef, b.cel_at[cels] = i;
                    ++cels;
                    break;
                case Route::rim: l[i] = on_rim(rho); break;
                case Route::checked: {
                    const Result<double> a = closed_form_checked(c.closed, c.nc);
                    if (!a) return std::unexpected(a.error());
                    l[i] = *a;
                    break;
                }
            }
        }
        disk_mean_series_many(series, b.u, b.l, b.series);
        for (std::size_t k = 0; k < series; ++k) l[b.series_at[k]] = b.series[k];
        numeric::cel_pair_many(cels, b.kc, b.ones, b.a1, b.b1, b.p2, b.a2, b.b2, b.first, b.second);
        for (std::size_t k = 0; k < cels; ++k) l[b.cel_at[k]] = (b.first[k] + b.coef[k] * b.second[k]) / kPi;
    }
    return l;
}

}  // namespace quorvine::kernels
