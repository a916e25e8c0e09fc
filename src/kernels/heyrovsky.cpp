#include "kernels/heyrovsky.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kernels/ring_lanes.hpp"
#include "numeric/elliptic/cel.hpp"
#include "numeric/core/constants.hpp"
#include "numeric/elliptic/elliptic.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::kernels {
namespace {

using numeric::kPi;
using numeric::kTwoPi;

// The cut-offs kNearBand, kScaleHigh, kScaleLow, kScaledTop and the carry
// (kCarryFrom, kCarryDown, kCarryUp) are explained in ring_lanes.hpp, which the
// lanes share.

// Near-coincidence form: the expansion of the elliptic form to first order in
// f = r - l about the ring through the lens, with its logarithmic divergence kept
// (K(m) ~ ln(4 / sqrt(1 - m)) as m -> 1, DLMF 19.12.1). f = 0 gives +inf for
// l > 0 and NaN for l = r = 0.
// The last term, f c (2 l^2 + g) / (l^2 (l^2 + g)), is grouped as three ratios
// so that no fourth power of l is formed. The sum T is formed as T/8 and divided
// by pi/4 (the same bits as T / 2pi: each term is scaled by 1/8 exactly), so that
// a mean up to the largest double, whose T is 2 pi times it, does not overflow
// first.
// Where c / l overflows the mean, above (c / l) ln(8e8) / pi, does too: +inf
// (the slope, of either sign, would otherwise meet the log term's +inf as NaN).
double near_form(double l, double f, double c) {
    const double g = c * c;
    const double ll = l * l;
    const double c_l = c / l;
    if (std::isinf(c_l) && l > 0.0 && std::isfinite(c)) return std::numeric_limits<double>::infinity();
    const double big_l = std::log((l * (c * 8.0)) / (std::fabs(f) * std::sqrt(ll + g)));
    const double slope = (f / l) * c_l * (((ll + ll) + g) / (ll + g));
    const double t_8 = 0.5 * std::atan(l / c) + ((1.0 - f / (l + l)) * (c_l * 0.25)) * big_l + 0.125 * slope;
    return t_8 / (kPi * 0.25);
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
    // terms as one general complete integral (numeric/elliptic/cel.hpp),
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

// The ring of radius r = l + f; c = re / rstar (formed once for a batch of rings).
// The ring of radius 0 on the lens is a point source on the lens: +inf.
Result<double> ring_mean(double l, double r, double f, double re, double rstar, double c) {
    if (l == 0.0 && r == 0.0 && valid_ring(l, r, re, rstar)) [[unlikely]]
        return std::numeric_limits<double>::infinity();
    const Ring g = scaled(l, r, f, re, rstar, c);
    if (g.beyond) return std::numeric_limits<double>::infinity();
    // A NaN f fails both tests and goes to the elliptic form, which faults on it.
    if (g.near()) return near_form(g.l, g.f, g.c);
    return elliptic_form(g.l, g.r, g.f, g.c);
}

}  // namespace

Result<double> heyrovsky_magnification(double l, double r, double re, double rstar) {
    return ring_mean(l, r, r - l, re, rstar, re / rstar);
}

Result<double> heyrovsky_magnification_at_offset(double l, double f, double re, double rstar) {
    return ring_mean(l, l + f, f, re, rstar, re / rstar);
}

namespace {

using RingBlockEntry = std::uint64_t (*)(const lanes::RingBatch&, const double*, std::size_t, double*);

RingBlockEntry ring_block_entry(numeric::InstructionSet set) {
    return numeric::lane_entry<RingBlockEntry>(set, QUORVINE_LANE_ENTRIES(lanes::ring_block));
}

// One ring of a batch by the scalar code, a kernel error given as NaN.
double ring_value(double l, double f, double re, double rstar, double c) {
    const Result<double> v = ring_mean(l, l + f, f, re, rstar, c);
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void heyrovsky_magnification_at_offsets(numeric::InstructionSet set, double l, std::span<const double> f, double re,
                                        double rstar, double* out) {
    const double c = re / rstar;
    const RingBlockEntry entry = ring_block_entry(set);
    // The lanes take the rings of a separation that needs no scaling itself
    // (0 <= l <= 2^200, c a normal double up to 2^200); each hands back the rings
    // that need the scalar code (scaling, the near band, extraordinary or subnormal
    // complements, carried coefficients), which are then evaluated one by one.
    if (entry != nullptr && l >= 0.0 && l <= kScaleHigh && c >= std::numeric_limits<double>::min() &&
        c <= kScaleHigh) {
        const lanes::RingBatch batch{l, c + c, (c + c) * (c + c), kNearBand * min_of(l, c),
                                     max_of(l, c) >= kScaleLow};
        for (std::size_t start = 0; start < f.size(); start += lanes::kRingBlock) {
            const std::size_t n = std::min(lanes::kRingBlock, f.size() - start);
            for (std::uint64_t others = entry(batch, &f[start], n, &out[start]); others != 0; others &= others - 1) {
                const std::size_t i = start + static_cast<std::size_t>(std::countr_zero(others));
                out[i] = ring_value(l, f[i], re, rstar, c);
            }
        }
        return;
    }
    for (std::size_t i = 0; i < f.size(); ++i) out[i] = ring_value(l, f[i], re, rstar, c);
}

void heyrovsky_magnification_at_offsets(double l, std::span<const double> f, double re, double rstar, double* out) {
    heyrovsky_magnification_at_offsets(numeric::lane_instruction_set(), l, f, re, rstar, out);
}

}  // namespace quorvine::kernels
