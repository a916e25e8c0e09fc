#include "kernels/witt_mao.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "kernels/disk_mean_series.hpp"
#include "kernels/disk_routes.hpp"
#include "kernels/disk_series_lanes.hpp"
#include "numeric/elliptic/cel.hpp"
#include "numeric/core/constants.hpp"
#include "numeric/elliptic/elliptic.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::kernels {
namespace {

using numeric::kPi;

// The routes' thresholds (disk_routes.hpp, shared with the lanes).
using disk_routes::kReducedFrom;
using disk_routes::kRimRatio;
using disk_routes::kSeriesFrom;
using disk_routes::kSmallestComplement;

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

// A of a physical route from the pair's two integrals over pi/2
// (numeric::cel_steps::over_half_pi) and twice its scale:
// A = (first + coef second) / (2 scale). The doubling of scale <= 1 is exact
// and off the chain, so the chain after the descent holds one division of
// each integral and one of the sum: the factor pi/2 and the division by pi it
// cancels are left out (a product and a division fewer on the chain, two
// roundings fewer in the value).
inline double from_pair(double first, double coef, double second, double twice_scale) {
    return (first + coef * second) / twice_scale;
}

// Every route's second integral has b2 = 1 (a Pi or an R_J / 3 form), so the
// pair's descent is cel_pair_unit's, its first step written out (the same bits
// as numeric::cel_pair's).
double evaluate(const CelTerms& t, double scale) {
    const numeric::CelPair v = numeric::cel_pair_unit<true>(t.kc, t.a1, t.b1, t.p2, t.a2);
    return from_pair(v.first, t.coef, v.second, scale + scale);
}

// The closed form as written (a source of no positive size or a negative or
// non-finite separation): (first + coef second) / pi of the integrals
// themselves, as it always was. Its terms are unscaled and may cancel to
// nothing, where any other rounding would move the value by a wide margin.
double evaluate_as_written(const CelTerms& t) {
    const numeric::CelPair v = numeric::cel_pair_unit(t.kc, t.a1, t.b1, t.p2, t.a2);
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

// Sources of any positive size. For a positive, finite rho and 0 <= l < inf the
// routes below work with D = l - 1 and G = l + 1 (d = rho D, g = rho G) and with
// coefficients scaled so that nothing overflows or underflows to a wrong value
// whatever rho is (the unscaled ones hold 1/rho^2, rho^2 and d^2 + 4):
//  - rho <= 1: the coefficients of rho A, with s = sqrt(d^2 + 4) (d^2 may
//    underflow against 4, correctly); A = (rho A) / rho, which is finite as long
//    as A is, down to rho about 1e-307;
//  - rho > 1: those of A, with sigma = s / rho = sqrt(D^2 + 4 tau^2), tau = 1/rho.
// The result is (cel terms) / pi / scale, scale = rho or 1.
struct Scaled {
    double s;      // s (rho <= 1) or sigma = s / rho (rho > 1)
    double mc;     // 1 - m = (1 - n) (g^2 + 4)/(d^2 + 4)
    double small;  // rho^2 (rho <= 1) or tau^2 (rho > 1)
    bool large;    // rho > 1
};

Scaled scaled(double big_d, double big_g, double nc, double rho) {
    if (rho <= 1.0) {
        const double d = rho * big_d, g = rho * big_g;
        return {std::sqrt(d * d + 4.0), nc * ((g * g + 4.0) / (d * d + 4.0)), rho * rho, false};
    }
    const double tau = 1.0 / rho;
    const double tau2 = tau * tau, four_tau2 = 4.0 * tau2;
    return {std::sqrt(big_d * big_d + four_tau2),
            nc * ((big_g * big_g + four_tau2) / (big_d * big_d + four_tau2)), tau2, true};
}

// The closed form's coefficients (above) in D, G: with x = rho^2 or tau^2,
//   rho <= 1: rho ce = G s/2, rho ck = -(D/s)(4 + D G x/2), rho cp = (x + 1)(2D/G)(D/s);
//   rho > 1:  ce = G sigma/2, ck = -(D/sigma)(4x + D G/2), cp = (1 + x)(2D/G)(D/sigma).
ClosedCoefficients closed_scaled(double big_d, double big_g, const Scaled& v) {
    const double ce = 0.5 * big_g * v.s;
    const double ck = v.large ? -((big_d / v.s) * (4.0 * v.small + 0.5 * (big_d * big_g)))
                              : -((big_d / v.s) * (4.0 + 0.5 * (big_d * big_g) * v.small));
    const double cp = (v.small + 1.0) * (2.0 * big_d / big_g) * (big_d / v.s);
    return {v.mc, ce, ck, cp};
}

// The closed form with E = K - m D and Pi = K + (n/3) R_J(0, 1 - m, 1, 1 - n),
// D = (K - E)/m = R_D(0, 1 - m, 1)/3 (DLMF 19.25.1, 19.25.2): the coefficient of
// K collapses to 2 s / g, so that
//   pi A = (2 s/g) K - 8u/(rho g s) D + 8 (rho^2 + 1) d^2 u/(3 rho g^3 s) R_J.
// Used outside the disk only (l >= 2, where 1 - m > 0.1 and 1 - n > 1/9, so the
// integrals are ordinary): on the rim K and D both grow like ln(1/(1 - m)).
// Scaled as above, with u/g = l/G and d^2/g^2 = 1 - n:
//   rho <= 1: rho ck = 2s/G, rho cd = 8 (l/G)/s, rho cj = 8 (rho^2 + 1)(1 - n)(l/G)/s;
//   rho > 1:  ck = 2 sigma/G, cd = 8 (l/G) tau^2/sigma, cj = 8 (1 + tau^2)(1 - n)(l/G)/sigma.
CelTerms reduced_scaled(double l, double big_g, double nc, const Scaled& v) {
    const double lg = l / big_g;
    const double ck = 2.0 * v.s / big_g;
    const double cd = v.large ? 8.0 * lg * v.small / v.s : 8.0 * lg / v.s;
    const double cj = 8.0 * (v.small + 1.0) * nc * lg / v.s;
    // K = cel(kc, 1, 1, 1), D = cel(kc, 1, 0, 1), R_J / 3 = cel(kc, 1 - n, 0, 1).
    return {std::sqrt(v.mc), ck, ck - cd, nc, 0.0, 1.0, cj};
}

// The rim limit, scaled likewise: pi rho A = 2 + (rho^2 + 1) 2 atan(rho)/rho for
// rho <= 1, pi A = 2 tau + (1 + tau^2) 2 atan(rho) for rho > 1.
double on_rim_scaled(double rho) {
    if (rho <= 1.0) return (2.0 + (rho * rho + 1.0) * (2.0 * std::atan(rho) / rho)) / kPi / rho;
    const double tau = 1.0 / rho;
    return (2.0 * tau + (1.0 + tau * tau) * (2.0 * std::atan(rho))) / kPi;
}

// The rim test of the scaled routes: 1 - n = (D/G)^2 below kSmallestComplement,
// decided without a division (|D| < kRimRatio G), so that the block loop can take
// it cheaply.
bool on_the_rim(double big_d, double big_g) { return big_d == 0.0 || std::fabs(big_d) < kRimRatio * big_g; }

// A source of positive, finite radius and a separation 0 <= l < inf: the
// inputs of the scaled routes below (everything else takes the closed form as
// written).
bool physical(double l, double rho) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return rho > 0.0 && rho < inf && l >= 0.0 && l < inf;
}

// The route of a physical separation (the one classification, for one element
// and for a block): the series far away, the reduced form beyond the disk, the
// rim limit, the closed form over and near the disk.
enum class PhysicalRoute { series, reduced, rim, closed };

PhysicalRoute physical_route(double l) {
    if (l >= kSeriesFrom) return PhysicalRoute::series;
    if (l >= kReducedFrom) return PhysicalRoute::reduced;
    if (on_the_rim(l - 1.0, l + 1.0)) return PhysicalRoute::rim;
    return PhysicalRoute::closed;
}

// The route an element takes; every route but the checked closed form is
// evaluated without error.
enum class Route { series, cel, rim, scaled_rim, checked };

// What each route needs besides l and rho.
struct RimFields {};  // Route::rim, Route::scaled_rim: the limits in rho alone
struct SeriesFields {  // Route::series: the series at the centre's distance u
    double u;
};
struct CelFields {  // Route::cel: A = (cel terms) / pi / scale
    CelTerms terms;
    double scale;
    bool physical;  // 0 < rho < inf, 0 <= l < inf: A >= 1
};
struct CheckedFields {  // Route::checked: the closed form through E, K and Pi
    ClosedCoefficients closed;
    double nc;
};

// A route and the fields of that route alone.
struct Classified {
    Route route;
    union {
        RimFields rim;
        SeriesFields series;
        CelFields cel;
        CheckedFields checked;
    };
};

// The elliptic routes of a physical separation off the rim below kSeriesFrom:
// the reduced form or the closed one, scaled. Every such route is ordinary
// (1 - n in (0, 1], 1 - m <= 1 - n / ... <= 1), and the scaled forms above keep
// the value finite for every rho.
CelFields physical_cel(double l, double rho, PhysicalRoute route) {
    const double big_d = l - 1.0, big_g = l + 1.0;
    const double nc = (big_d / big_g) * (big_d / big_g);
    const Scaled v = scaled(big_d, big_g, nc, rho);
    const CelTerms terms = route == PhysicalRoute::reduced ? reduced_scaled(l, big_g, nc, v)
                                                           : closed_terms(closed_scaled(big_d, big_g, v), nc);
    return {terms, v.large ? 1.0 : rho, true};
}

// A source of positive, finite radius and a separation 0 <= l < inf.
Classified classify_physical(double l, double rho) {
    const PhysicalRoute route = physical_route(l);
    // u may overflow to inf, where the series gives A = 1
    if (route == PhysicalRoute::series) return {.route = Route::series, .series = {rho * l}};
    if (route == PhysicalRoute::rim) return {.route = Route::scaled_rim, .rim = {}};
    return {.route = Route::cel, .cel = physical_cel(l, rho, route)};
}

// Everything else (negative or non-finite l, rho <= 0, NaN or infinite rho) goes
// through the closed form as written; a NaN d fails the rim tests and reaches the
// checked elliptic integrals, which fault on it.
Classified classify(double l, double rho) {
    if (physical(l, rho)) return classify_physical(l, rho);
    const double u = rho * l;
    const double d = u - rho;
    const double g = rho + u;
    const double nc = (d / g) * (d / g);
    if (d == 0.0 || nc < kSmallestComplement) return {.route = Route::rim, .rim = {}};
    const ClosedCoefficients closed = closed_coefficients(d, g, rho, nc);
    if (numeric::ordinary_complements(nc, closed.mc))
        return {.route = Route::cel, .cel = {closed_terms(closed, nc), 1.0, false}};
    return {.route = Route::checked, .checked = {closed, nc}};
}

// Elements are classified a block at a time; the series and the elliptic
// integrals of a block then run over full vector lanes.
constexpr std::size_t kBlock = 256;

// p1 = 1 of the first integral of every pair (a K + b E form).
constexpr auto kOnes = [] {
    std::array<double, kBlock> ones{};
    for (double& one : ones) one = 1.0;
    return ones;
}();

struct BlockScratch {
    // elliptic routes of separations 0 <= l < 3 (the block's physical ones):
    // the closed form's first, then the reduced form's (gathered apart, and
    // appended)
    double l[kBlock], rho[kBlock], kc[kBlock], a1[kBlock], b1[kBlock], p2[kBlock], a2[kBlock], b2[kBlock];
    double coef[kBlock], first[kBlock], second[kBlock];
    std::size_t cel_at[kBlock];
    double reduced_l[kBlock], reduced_rho[kBlock];
    std::size_t reduced_at[kBlock];
    // the far-field series, parted by u as they are gathered (SeriesSlots):
    // those with u < 1 below kBlock, the others from kBlock on
    double u[2 * kBlock], series_l[2 * kBlock];
    std::size_t series_at[2 * kBlock];
    double series[kBlock];
};

// A lane group of the series computes the coefficients of its recurrence and
// A(u) in the form for u < 1 or for u >= 1, and in both where its lanes hold
// both kinds (four divisions and a square root more a register): the series
// are gathered parted by kind, those with u < 1 downwards from kBlock, the
// others upwards from it, so that the block's series lie together in
// [lo, hi), u < 1 first, and a single group at most holds both kinds. The
// place is chosen without a branch (the kinds come in any order in a light
// curve whose separations are not sorted). Each lane's value is its own
// whatever the group (disk_series_lanes_body.hpp), so the order changes no
// bits.
struct SeriesSlots {
    std::size_t lo = kBlock, hi = kBlock;

    // Element i at u, l; counted only where far (a branchless gathering
    // writes every element to the next free places of every route).
    void put(BlockScratch& b, double u, double l, std::size_t i, bool far = true) {
        const bool near = u < 1.0;
        const std::size_t at = near ? lo - 1 : hi;
        b.u[at] = u, b.series_l[at] = l, b.series_at[at] = i;
        lo -= far & near;
        hi += far & !near;
    }
};

using TermsEntry = void (*)(std::size_t, const double*, const double*, const lanes::DiskTerms&);

TermsEntry terms_entry() {
    return numeric::lane_entry<TermsEntry>(numeric::lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::disk_terms));
}

// The terms of n separations 0 <= l < 3 off the rim with their source radii
// (n a multiple of 16 when lanes evaluate them; the scalar loop is
// physical_cel's).
void disk_terms(std::size_t n, const double* l, const double* rho, const lanes::DiskTerms& out) {
    static const TermsEntry entry = terms_entry();
    if (entry != nullptr) return entry(n, l, rho, out);
    for (std::size_t i = 0; i < n; ++i) {
        const CelTerms t = physical_cel(l[i], rho[i], physical_route(l[i])).terms;
        out.kc[i] = t.kc, out.a1[i] = t.a1, out.b1[i] = t.b1, out.p2[i] = t.p2;
        out.a2[i] = t.a2, out.b2[i] = t.b2, out.coef[i] = t.coef;
    }
}

// A of one elliptic route from its pair and source radius (scale as in
// physical_cel()). A > 1 for every source of positive size (the mean of
// A(u) > 1); a large source, where A = 1 + O(1/rho^2), may round a few ulps
// below 1 (0.9999999999999997 at rho = 1e300), and 1 is then the nearer value.
inline double pair_value(double first, double coef, double second, double rho) {
    const double scale = rho > 1.0 ? 1.0 : rho;
    return std::max(1.0, from_pair(first, coef, second, scale + scale));
}

// The same for four elliptic routes without aliasing, which the compiler takes
// in vector registers (correctly rounded quotients: the same bits); the scale
// in a loop of its own, without which it kept the four in turn.
void pair_value_group(const double* __restrict first, const double* __restrict coef,
                      const double* __restrict second, const double* __restrict rho, double* __restrict out) {
    double scale[4];
    for (int k = 0; k < 4; ++k) scale[k] = rho[k] > 1.0 ? 1.0 : rho[k];
    for (int k = 0; k < 4; ++k) out[k] = std::max(1.0, from_pair(first[k], coef[k], second[k], scale[k] + scale[k]));
}

void pair_values(std::size_t n, const double* first, const double* coef, const double* second, const double* rho,
                 double* out) {
    double group[4];
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        pair_value_group(first + k, coef + k, second + k, rho + k, group);
        for (int j = 0; j < 4; ++j) out[k + j] = group[j];
    }
    for (; k < n; ++k) out[k] = pair_value(first[k], coef[k], second[k], rho[k]);
}

// The source radius of element i: rho[i * step] (step 0: one radius for all).
struct Radii {
    const double* rho;
    std::size_t step;
    double operator[](std::size_t i) const { return rho[i * step]; }
    double operator()(std::size_t i) const { return rho[i * step]; }
};

// What becomes of an element's kernel error: it ends the evaluation (the list
// kernel returns it), or the element's value is NaN and the others go on.
enum class OnError { stop, nan };

// Whether the block's separations change route (far field, beyond, over the
// disk) from one to the next often: told from every fourth, which may change
// route once in sixteen at most (a light curve changes it twice or so in a
// block).
bool routes_mixed(std::size_t n, const double* l) {
    std::size_t changes = 0, samples = 0;
    int last = (l[0] >= kSeriesFrom) + (l[0] >= kReducedFrom);
    for (std::size_t i = 4; i < n; i += 4, ++samples) {
        const int route = (l[i] >= kSeriesFrom) + (l[i] >= kReducedFrom);
        changes += route != last;
        last = route;
    }
    return 16 * changes > samples;
}

// The classification of evaluate_block() for separations that take the routes
// in any order, without a branch on the route (one mispredicted about every
// other element cost more than the rest of the gathering): each element is
// written at the next place of the series, of the closed form and of the
// reduced form, and only its own route's count moves on. It stops at the first
// element that is not physical or lies on the rim (returned; n if none), and
// the block's loop goes on from there. A small function of its own, so that
// the counts stay in registers. On the rim, 1 - n = (D/G)^2 < 1e-300 only
// where D = l - 1 = 0: near 1, l - 1 is exact and 0 or at least 2^-53
// (on_the_rim()).
std::size_t gather_mixed(BlockScratch& b, std::size_t n, const double* l, Radii rho, std::size_t& cels_out,
                         std::size_t& reduced_out, SeriesSlots& series_out) {
    std::size_t cels = 0, reduced = 0;
    SeriesSlots series = series_out;
    std::size_t i = 0;
    for (; i < n; ++i) {
        const double li = l[i], ri = rho[i];
        if (!physical(li, ri) || li == 1.0) break;
        const bool far = li >= kSeriesFrom, over = li < kReducedFrom;
        series.put(b, ri * li, li, i, far);
        b.reduced_l[reduced] = li, b.reduced_rho[reduced] = ri, b.reduced_at[reduced] = i;
        reduced += !far & !over;
        b.l[cels] = li, b.rho[cels] = ri, b.cel_at[cels] = i;
        cels += over;
    }
    cels_out = cels, reduced_out = reduced, series_out = series;
    return i;
}

// The classification of evaluate_block() over a run of far-field separations
// of one source radius (a physical rho): from element i on, each l >= kSeriesFrom
// (finite) is gathered for the series; it stops at the first other element
// (returned; n if none). A small function of its own, so that the series'
// places stay in registers (in the block's loop they were kept on the stack,
// and each element waited on the store and reload of the one before).
[[gnu::noinline]] std::size_t gather_far(BlockScratch& b, std::size_t i, std::size_t n, const double* l, double rho,
                                         SeriesSlots& series_out) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    SeriesSlots series = series_out;
    for (; i < n; ++i) {
        const double li = l[i];
        if (!(li >= kSeriesFrom && li < inf)) break;
        series.put(b, rho * li, li, i);
    }
    series_out = series;
    return i;
}

// One block of n <= kBlock elements (l[i], rho[i]) into out[i]; out may be l
// (each element is read before it is replaced).
// 1. Classify each element: the far field and the elliptic routes of a source
//    of positive size are gathered (the closed form's apart from the reduced
//    form's, so that most vector groups compute one of them), everything else
//    (the rim limit, the closed form as written for unusual input) is
//    evaluated at once, in order, so that the first error is the first failing
//    element's.
// 2. The block's series in lanes; the arguments of its elliptic routes in lanes,
//    then their pairs of general complete integrals in lanes; each value goes
//    back to its element's place.
Result<void> evaluate_block(BlockScratch& b, std::size_t n, const double* l, Radii rho, double* out,
                            OnError on_error) {
    std::size_t cels = 0, reduced = 0;
    SeriesSlots series;
    std::size_t i = 0;
    // one physical source radius for the block: runs of far-field separations
    // (a light curve's wings) are gathered by gather_far()
    const bool one_radius = rho.step == 0 && physical(kSeriesFrom, rho[0]);
    if (routes_mixed(n, l)) i = gather_mixed(b, n, l, rho, cels, reduced, series);
    else if (one_radius) i = gather_far(b, 0, n, l, rho[0], series);
    for (; i < n; ++i) {
        const double li = l[i], ri = rho[i];
        if (physical(li, ri)) {
            switch (physical_route(li)) {
                case PhysicalRoute::series:
                    if (one_radius) {
                        i = gather_far(b, i, n, l, ri, series) - 1;
                        break;
                    }
                    series.put(b, ri * li, li, i);
                    break;
                case PhysicalRoute::reduced:
                    b.reduced_l[reduced] = li, b.reduced_rho[reduced] = ri, b.reduced_at[reduced] = i;
                    ++reduced;
                    break;
                case PhysicalRoute::rim: out[i] = on_rim_scaled(ri); break;
                case PhysicalRoute::closed:
                    b.l[cels] = li, b.rho[cels] = ri, b.cel_at[cels] = i;
                    ++cels;
                    break;
            }
            continue;
        }
        const Result<double> a = uniform_disk_magnification(li, ri);
        if (a) {
            out[i] = *a;
        } else if (on_error == OnError::stop) {
            return std::unexpected(a.error());
        } else {
            out[i] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    for (std::size_t k = 0; k < reduced; ++k, ++cels)
        b.l[cels] = b.reduced_l[k], b.rho[cels] = b.reduced_rho[k], b.cel_at[cels] = b.reduced_at[k];
    const std::size_t lo = series.lo, far = series.hi - series.lo;
    disk_mean_series_many(far, b.u + lo, b.series_l + lo, b.series);
    for (std::size_t k = 0; k < far; ++k) out[b.series_at[lo + k]] = b.series[k];
    // whole groups of lanes: the padding repeats an element of the block
    const std::size_t padded = (cels + lanes::kSeriesLanes - 1) / lanes::kSeriesLanes * lanes::kSeriesLanes;
    for (std::size_t k = cels; k < padded; ++k) b.l[k] = b.l[0], b.rho[k] = b.rho[0];
    disk_terms(padded, b.l, b.rho, {b.kc, b.a1, b.b1, b.p2, b.a2, b.b2, b.coef});
    numeric::cel_pair_over_half_pi_many(cels, b.kc, kOnes.data(), b.a1, b.b1, b.p2, b.a2, b.b2, b.first, b.second);
    pair_values(cels, b.first, b.coef, b.second, b.rho, b.first);
    for (std::size_t k = 0; k < cels; ++k) out[b.cel_at[k]] = b.first[k];
    return {};
}

// Below this many elements the one-element routine is taken element by element
// (the same bits): a block's classification, lane groups and scratch cost more
// than they save for a handful of disks.
constexpr std::size_t kScalarBelow = 4;

// One element of such a short call. A source of positive size takes its route
// from physical_route() and is evaluated at once, without the record a block's
// classification fills (Classified: zeroing it and writing it to memory was
// about a fifth of the classification's time in a one-element call). The
// operations are those of classify_physical() and uniform_disk_magnification(),
// so the bits are theirs; everything else takes the one-element routine.
[[gnu::flatten]] Result<double> short_call_element(double l, double rho) {
    if (!physical(l, rho)) return uniform_disk_magnification(l, rho);
    const PhysicalRoute route = physical_route(l);
    if (route == PhysicalRoute::series) return disk_mean_series(rho * l, l);
    if (route == PhysicalRoute::rim) return on_rim_scaled(rho);
    const double big_d = l - 1.0, big_g = l + 1.0;
    const double nc = (big_d / big_g) * (big_d / big_g);
    const Scaled v = scaled(big_d, big_g, nc, rho);
    const CelTerms terms = route == PhysicalRoute::reduced ? reduced_scaled(l, big_g, nc, v)
                                                           : closed_terms(closed_scaled(big_d, big_g, v), nc);
    return std::max(1.0, evaluate(terms, v.large ? 1.0 : rho));
}

// A short call, element by element; rho(i) is element i's source radius (one
// radius for all is passed by value: through memory it would wait on a store
// and a reload at the head of the element's chain of dependent operations).
// Flattened: each element's route is evaluated inline, its value kept in
// registers up to out[i] (returned from a call, a Result<double> passes
// through integer registers, two more moves on the chain).
template <class RadiusOf>
[[gnu::flatten]] Result<void> evaluate_short(std::size_t n, const double* l, RadiusOf rho, double* out, OnError on_error) {
    for (std::size_t i = 0; i < n; ++i) {
        Result<double> a = short_call_element(l[i], rho(i));
        if (!a && on_error == OnError::stop) return std::unexpected(a.error());
        out[i] = a ? *a : std::numeric_limits<double>::quiet_NaN();
    }
    return {};
}

// Block after block. The scratch (49 KiB) is on the stack: an evaluation
// allocates nothing, so that the batch's worker threads never touch the heap
// (kernels/batch.hpp) and a long call's slices take no allocation each. A
// function of its own, apart from the short calls: the frame holding the
// scratch is laid out on entry, and a short call in the same function spilled
// its registers 49 KiB below its caller's frame, on lines of their own.
[[gnu::noinline]] Result<void> evaluate_long(std::size_t n, const double* l, Radii rho, double* out,
                                             OnError on_error) {
    BlockScratch scratch;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const Radii block_rho{rho.rho + start * rho.step, rho.step};
        auto done = evaluate_block(scratch, std::min(kBlock, n - start), l + start, block_rho, out + start, on_error);
        if (!done) return done;
    }
    return {};
}

Result<void> evaluate_blocks(std::size_t n, const double* l, Radii rho, double* out, OnError on_error) {
    if (n < kScalarBelow) return evaluate_short(n, l, rho, out, on_error);
    return evaluate_long(n, l, rho, out, on_error);
}

}  // namespace

Result<double> uniform_disk_magnification(double l, double rho) {
    const Classified c = classify(l, rho);
    switch (c.route) {
        case Route::series: return disk_mean_series(c.series.u, l);
        case Route::cel:
            return c.cel.physical ? std::max(1.0, evaluate(c.cel.terms, c.cel.scale))
                                  : evaluate_as_written(c.cel.terms);
        case Route::rim: return on_rim(rho);
        case Route::scaled_rim: return on_rim_scaled(rho);
        case Route::checked: break;
    }
    return closed_form_checked(c.checked.closed, c.checked.nc);
}

void uniform_disk_magnifications(std::span<const double> l, std::span<const double> rho, double* out) {
    if (l.empty()) return;
    (void)evaluate_blocks(l.size(), l.data(), {rho.data(), 1}, out, OnError::nan);
}

namespace {

// Sources whose radius rstar / re leaves the normal doubles although re and
// rstar are finite and positive.
//  - rho overflows (rho > 1.8e308): A = 1 + O(1/rho^2) rounds to 1.
//  - rho is below 2^-600 (or subnormal, or 0): A(u) = (1/u)(1 + O(u^2)) on
//    the whole disk while u < 1e-150, so A scales as 1/rho there: with
//    rho = r 2^e (r = rstar/re's significand ratio, exact to one rounding)
//    A(l, rho) = A(l, r 2^-700) 2^(-700 - e), the power of two applied last
//    (+inf where A exceeds the doubles). Far from such a source (the series
//    route, u possibly large) the centre's distance u = rho l is formed from
//    r and e directly.
// Elements with l < 0 or non-finite l take the routine's ordinary path.
bool extreme_radius(double re, double rstar, double rho) {
    return re > 0.0 && rstar > 0.0 && std::isfinite(re) && std::isfinite(rstar) &&
           !(rho >= 0x1p-600 && rho <= std::numeric_limits<double>::max());
}

constexpr int kTinyExponent = -700;

Result<double> extreme_element(double l, double re, double rstar, double rho) {
    if (!(l >= 0.0 && l < std::numeric_limits<double>::infinity())) return uniform_disk_magnification(l, rho);
    if (rho > 1.0) return 1.0;
    int er = 0, ee = 0;
    const double ratio = std::frexp(rstar, &er) / std::frexp(re, &ee);  // in (1/2, 2)
    const int e = er - ee;
    if (l >= kSeriesFrom) return disk_mean_series(std::ldexp(0.5 * ratio * l, e + 1), l);
    const Result<double> scaled = uniform_disk_magnification(l, std::ldexp(ratio, kTinyExponent));
    if (!scaled) return scaled;
    return std::ldexp(*scaled, kTinyExponent - e);
}

}  // namespace

// The values are written over the separations.
Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar) {
    auto done = witt_mao_magnification_into(l, re, rstar, l.data());
    if (!done) return std::unexpected(done.error());
    return l;
}

namespace {

// Sources of an extreme radius, element by element; out of line, so that the
// common path holds re and rstar in registers only.
[[gnu::noinline]] Result<void> extreme_radius_into(std::span<const double> l, double re, double rstar, double rho,
                                                   double* out) {
    for (std::size_t i = 0; i < l.size(); ++i) {
        const Result<double> a = extreme_element(l[i], re, rstar, rho);
        if (!a) return std::unexpected(a.error());
        out[i] = *a;
    }
    return {};
}

// The blocks of one source radius, out of line (its address taken there).
[[gnu::noinline]] Result<void> one_radius_blocks(std::size_t n, const double* l, double rho, double* out) {
    return evaluate_long(n, l, {&rho, 0}, out, OnError::stop);
}

}  // namespace

Result<void> witt_mao_magnification_into(std::span<const double> l, double re, double rstar, double* out) {
    if (l.empty()) return {};
    const double rho = rstar / re;
    if (extreme_radius(re, rstar, rho)) return extreme_radius_into(l, re, rstar, rho, out);
    if (l.size() < kScalarBelow)
        return evaluate_short(l.size(), l.data(), [rho](std::size_t) { return rho; }, out, OnError::stop);
    return one_radius_blocks(l.size(), l.data(), rho, out);
}

}  // namespace quorvine::kernels
