#include "kernels/heyrovsky.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/cel.hpp"
#include "numeric/constants.hpp"
#include "numeric/elliptic.hpp"

namespace quorvine::kernels {
namespace {

using numeric::kTwoPi;

// Half-width of the near-coincidence band, relative to min(l, c). The first-order
// expansion below leaves out a term of 0.45 (f / min(l, c))^2 relative (measured
// against 50-digit ring means over c and l in [1e-9, 1e5]; the coefficient grows
// like ln of the ratio, 0.425 at 1e-6 and 0.441 at 1e-8), so inside the band it is
// below 4.5e-17, under half an ulp. Outside it the elliptic form is exact: its
// complements f^2/s^2 and f^2(s^2 + 4g)/(s^2 q) keep every digit however small f
// is, and two different doubles l, r >= 0 are never closer than |f|/s ~ 2^-54, so
// 1 - n stays above 1e-33, far inside the facility's range.
constexpr double kNearBand = 1e-8;

// The ring mean depends on l/c and r/c only. Beyond 2^+-200 in the largest of
// |l|, |r|, |c|, or where c = re/rstar itself is not a normal double, the four
// lengths l, r, f, c are scaled by one power of two (exactly; c taken from the
// exponents of re and rstar, so that it is never formed out of range) which
// brings the largest to 2^kScaledTop. The squares below then reach at most
// 2^1004, and whatever is 2^1030 or more below the largest still lies above
// 2^-530, a normal double whose square is negligible beside the largest's.
// Smaller than that, it no longer matters: a separation or radius that small
// beside the largest changes the mean by a relative (2^-1030)^2, and an Einstein
// radius that small beside the ring leaves the mean at 1 + O(c^4/l^4); a ring
// that small beside the Einstein radius has a mean above c / (l + r) / pi >
// 2^1028, beyond the doubles.
constexpr double kScaleHigh = 0x1p200;
constexpr double kScaleLow = 0x1p-200;
constexpr int kScaledTop = 500;

// Where 2c / s is beyond 2^1000 (a ring far smaller than the Einstein radius,
// after the scaling above), the coefficient a_k of the elliptic form, and the
// general complete integral's iterates (which grow by a factor 2 a step), may
// overflow while the mean does not: both coefficients are then carried divided
// by 2^64 and the result multiplied back (exact scalings by powers of two).
// a_p, at most 4 where a_k is above 2^1000, is negligible there.
constexpr double kCarryFrom = 0x1p1000;
constexpr double kCarryDown = 0x1p-64;
constexpr double kCarryUp = 0x1p64;

// Near-coincidence form: the expansion of the elliptic form to first order in
// f = r - l about the ring through the lens, with its logarithmic divergence kept
// (K(m) ~ ln(4 / sqrt(1 - m)) as m -> 1, DLMF 19.12.1). f = 0 gives +inf for
// l > 0 and NaN for l = r = 0.
// The last term, f c (2 l^2 + g) / (l^2 (l^2 + g)), is grouped as three ratios
// so that no fourth power of l is formed.
double near_form(double l, double f, double c) {
    const double g = c * c;
    const double ll = l * l;
    const double big_l = std::log((l * (c * 8.0)) / (std::fabs(f) * std::sqrt(ll + g)));
    const double slope = (f / l) * (c / l) * (((ll + ll) + g) / (ll + g));
    const double t = 4.0 * std::atan(l / c) + ((1.0 - f / (l + l)) * ((c + c) / l)) * big_l + slope;
    return t / kTwoPi;
}

// Elliptic form, in Einstein-radius units a = l/c, b = r/c (Heyrovsky 2003):
//   M = (2/pi) ((b - a)^2 Pi(n, m) + 2 K(m)) / ((a + b) sqrt(4 + (b - a)^2)),
//   n = 4ab / (a + b)^2, m = 4n / (4 + (b - a)^2),
// written with s = l + r, f = r - l, g = c^2, q = f^2 + 4g. The integrals are
// reached through their complements, formed from f directly:
//   1 - n = f^2 / s^2,    1 - m = f^2 (s^2 + 4g) / (s^2 q),
// which are exact to a few ulps however close the ring passes to the lens; 1 - n
// and 1 - m themselves would keep none of the digits of those tiny numbers.
// Both terms of T are positive for l, r >= 0, so nothing cancels.
struct EllipticSetup {
    double kc, nc, mc;  // |sqrt(1 - m)|, 1 - n, 1 - m
    double a_p, a_k;    // T = up (a_p Pi + a_k K)
    double up;          // 1, or kCarryUp where a_k could overflow
    // Ordinary complements, where the integrals can neither fail nor fault: both
    // terms as one general complete integral (numeric/cel.hpp),
    // a_p Pi + a_k K = cel(kc, 1 - n, a_p + a_k, a_p + a_k (1 - n)).
    bool ordinary() const { return numeric::ordinary_complements(nc, mc); }
};

[[gnu::always_inline]] inline EllipticSetup elliptic_setup(double l, double r, double f, double c) {
    const double s = l + r;
    const double c2 = c + c;
    const double h = std::sqrt(f * f + c2 * c2);      // sqrt(q)
    const double big_h = std::sqrt(s * s + c2 * c2);  // sqrt(s^2 + 4g)
    const double root_nc = f / s;                      // sqrt(1 - n), signed
    const double nc = root_nc * root_nc;
    const double root_mc = root_nc * (big_h / h);      // sqrt(1 - m), signed
    double mc = root_mc * root_mc;
    // l and r of opposite signs make m = 16 g l r / (s^2 q) negative and its square
    // root k not a number: the facility receives that NaN and faults on it, as it
    // does for every NaN argument.
    if ((l < 0.0 && r > 0.0) || (l > 0.0 && r < 0.0)) mc = std::numeric_limits<double>::quiet_NaN();
    // T = (4 / (s sqrt q)) (f^2 Pi + 2 g K) = a_p Pi + a_k K, carried divided
    // by 2^64 where a_k could overflow.
    const bool carried = c2 / s > kCarryFrom;
    const double down = carried ? kCarryDown : 1.0;
    const double a_p = (4.0 * root_nc * (f / h)) * down;
    const double a_k = 2.0 * ((c2 * down) / s) * (c2 / h);
    return {std::fabs(root_mc), nc, mc, a_p, a_k, carried ? kCarryUp : 1.0};
}

// The checked path, for complements at the ends of the range.
Result<double> elliptic_checked(const EllipticSetup& e) {
    const auto k = numeric::ellipk_c(e.mc);
    if (!k) return std::unexpected(k.error());
    const auto p = numeric::ellippi_c(e.nc, e.mc);
    if (!p) return std::unexpected(p.error());
    return ((e.a_p * *p + e.a_k * *k) / kTwoPi) * e.up;
}

Result<double> elliptic_form(double l, double r, double f, double c) {
    const EllipticSetup e = elliptic_setup(l, r, f, c);
    if (e.ordinary()) {
        return (numeric::cel(e.kc, e.nc, e.a_p + e.a_k, e.a_p + e.a_k * e.nc) / kTwoPi) * e.up;
    }
    return elliptic_checked(e);
}

// The ring of radius r = l + f, f its exact distance from the ring through the
// lens, in units of c = re / rstar after scaling (see kScaleHigh). beyond: the
// ring is so much smaller than the Einstein radius that its mean exceeds the
// doubles (+inf).
// fmin and fmax as the library defines them (a NaN argument gives the other),
// written out so that they compile inline instead of as library calls.
inline double min_of(double a, double b) { return (b < a || a != a) ? b : a; }
inline double max_of(double a, double b) { return (b > a || a != a) ? b : a; }

struct Ring {
    double l, r, f, c;
    bool beyond = false;
    bool near() const { return f == 0.0 || std::fabs(f) < kNearBand * min_of(l, c); }
};

// A ring of any finite size: l, r >= 0 and re, rstar > 0, all finite.
bool valid_ring(double l, double r, double re, double rstar) {
    return l >= 0.0 && r >= 0.0 && re > 0.0 && rstar > 0.0 && std::isfinite(l) && std::isfinite(r) &&
           std::isfinite(re) && std::isfinite(rstar);
}

// The exponent of x > 0, and one below every exponent for x = 0.
int exponent_of(double x) { return x > 0.0 ? std::ilogb(x) : std::numeric_limits<int>::min() / 2; }

// A valid ring scaled so that the largest of l, r, c is at 2^kScaledTop, with
// c = cm 2^ec, cm = re' / rstar' in (1/2, 2) from the mantissas of re and rstar.
Ring scaled_from_exponents(double l, double r, double f, double re, double rstar) {
    const int e_re = std::ilogb(re);
    const int e_rstar = std::ilogb(rstar);
    const double cm = std::scalbn(re, -e_re) / std::scalbn(rstar, -e_rstar);
    const int ec = e_re - e_rstar;
    const int e = kScaledTop - std::max({exponent_of(l), exponent_of(r), std::ilogb(cm) + ec});
    Ring g{std::scalbn(l, e), std::scalbn(r, e), std::scalbn(f, e), std::scalbn(cm, ec + e)};
    // Both below the doubles once scaled: the ring is more than 2^1500 times
    // smaller than the Einstein radius.
    g.beyond = g.l == 0.0 && g.r == 0.0;
    return g;
}

// The rings that need scaling, or none: kept out of line, away from the common case.
[[gnu::noinline]] Ring scaled_rare(double l, double r, double f, double re, double rstar, double c, double largest) {
    if (valid_ring(l, r, re, rstar) && (l > 0.0 || r > 0.0)) return scaled_from_exponents(l, r, f, re, rstar);
    // Everything else as it comes (zero, negative or non-finite arguments, the
    // ring of radius 0 on the lens), scaled by the largest where that is finite.
    if ((largest > kScaleHigh || largest < kScaleLow) && largest > 0.0 && std::isfinite(largest)) {
        const int e = -std::ilogb(largest);
        l = std::scalbn(l, e);
        r = std::scalbn(r, e);
        f = std::scalbn(f, e);
        c = std::scalbn(c, e);
    }
    return {l, r, f, c};
}

// c = re / rstar, formed once by the caller for a batch of rings.
inline Ring scaled(double l, double r, double f, double re, double rstar, double c) {
    const double largest = max_of(max_of(std::fabs(l), std::fabs(r)), std::fabs(c));
    if (largest <= kScaleHigh && largest >= kScaleLow && c >= std::numeric_limits<double>::min()) [[likely]] {
        return {l, r, f, c};
    }
    return scaled_rare(l, r, f, re, rstar, c, largest);
}

Result<double> ring_mean(double l, double r, double f, double re, double rstar) {
    const Ring g = scaled(l, r, f, re, rstar, re / rstar);
    if (g.beyond) return std::numeric_limits<double>::infinity();
    // A NaN f fails both tests and goes to the elliptic form, which faults on it.
    if (g.near()) return near_form(g.l, g.f, g.c);
    return elliptic_form(g.l, g.r, g.f, g.c);
}

}  // namespace

Result<double> heyrovsky_magnification(double l, double r, double re, double rstar) {
    return ring_mean(l, r, r - l, re, rstar);
}

Result<double> heyrovsky_magnification_at_offset(double l, double f, double re, double rstar) {
    return ring_mean(l, l + f, f, re, rstar);
}

void heyrovsky_magnification_at_offsets(double l, std::span<const double> f, double re, double rstar, double* out) {
    // The ordinary rings' general complete integrals are gathered and taken in one
    // call (numeric::cel_many, which may use vector lanes); the rest one by one.
    constexpr std::size_t kBlock = 64;
    double kc[kBlock], p[kBlock], a[kBlock], b[kBlock], value[kBlock];
    std::size_t index[kBlock];
    std::size_t m = 0;
    const auto flush = [&] {
        numeric::cel_many(m, kc, p, a, b, value);
        for (std::size_t j = 0; j < m; ++j) out[index[j]] = value[j] / kTwoPi;
        m = 0;
    };
    const double c = re / rstar;
    for (std::size_t i = 0; i < f.size(); ++i) {
        const Ring g = scaled(l, l + f[i], f[i], re, rstar, c);
        if (g.beyond) {
            out[i] = std::numeric_limits<double>::infinity();
            continue;
        }
        if (g.near()) {
            out[i] = near_form(g.l, g.f, g.c);
            continue;
        }
        const EllipticSetup e = elliptic_setup(g.l, g.r, g.f, g.c);
        if (!e.ordinary() || e.up != 1.0) {
            const auto v = elliptic_form(g.l, g.r, g.f, g.c);
            out[i] = v ? *v : std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        kc[m] = e.kc, p[m] = e.nc, a[m] = e.a_p + e.a_k, b[m] = e.a_p + e.a_k * e.nc, index[m] = i;
        if (++m == kBlock) flush();
    }
    flush();
}

}  // namespace quorvine::kernels
