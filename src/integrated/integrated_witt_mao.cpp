#include "integrated/integrated_witt_mao.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "integrated/far_field.hpp"
#include "integrated/integrated_heyrovsky.hpp"
#include "integrated/lazy.hpp"
#include "integrated/limb_series.hpp"
#include "integrated/separation.hpp"
#include "integrated/short_vector.hpp"
#include "integrated/radial_nodes.hpp"
#include "integrated/route.hpp"
#include "integrated/tiny_source.hpp"
#include "kernels/witt_mao.hpp"
#include "numeric/core/compensated_sum.hpp"

namespace quorvine::integrated {
namespace {

// The disks of several separations go to the kernel together, so that they
// share its vector lanes (a separation has about 25 disks, three or four of them
// in the far-field series): a chunk takes separations while their disks fit in
// one of the kernel's blocks (256 disks, witt_mao.cpp), so that no block is left
// with a few of them; a separation with more disks is a chunk of its own.
constexpr std::size_t kChunkDisks = 256;

// One separation of a chunk: its place in the output and its disks (the smooth
// pieces' at [first, jumps), then those of the jumps whose l/x is finite, up to end).
struct Planned {
    std::size_t at, first, jumps, end;
};

// Scratch of one call: the planned nodes of one separation; per disk of the
// chunk its separation l/x and radius rho x, its magnification, and for a smooth
// piece's disk the node's radius, weight and slope (in place up to a chunk's
// disks), and the chunk's separations (in place up to 32): a short call
// allocates none of them.
struct Scratch {
    KeptVector<RadialNode> nodes;  // its storage kept from call to call (kept_storage.hpp)
    RadialPlans plans;
    ShortVector<double, kChunkDisks> lx, rx, disk, x, w, slope;
    ShortVector<Planned, 32> planned;
    std::size_t disks = 0;
};

// Whether the concentric disk of radius x enters the sum: not where l/x
// overflows (see add_disks), nor where its radius |rho x| falls below 2^-1000
// (a table that starts at 1e-200, rho = 1e-150: the kernel had a radius of 0
// and x^2 = 0 met M = inf, NaN). Such a disk has x^2 M(x) below x^2 (2/(rho x) +
// A(rho l)), at most 2x/rho + x^2 A beside the whole disk's 2/rho or A: a
// relative 2^-500 and less, rho being above 2^-500 here (tiny_source.hpp).
bool counts(double l, double x, double rho) { return std::isfinite(l / x) && std::fabs(rho * x) >= 0x1p-1000; }

// Appends the disks of int_(0,1) x^2 M(x) dP(x) for separation l: the smooth
// pieces on the planned nodes (s.nodes), then the jumps. M(x) is the magnification of the
// concentric disk of radius x: centre l/x of its own radii from the lens, radius
// rho x Einstein radii. Where l/x overflows (x below l / 1.8e308) x^2 M(x) is
// below x^2 (2/(rho x) + A(rho l)), far below any double that the sum can hold,
// and is taken as 0 without asking the kernel, which would fault on an infinite
// separation.
void add_disks(std::size_t at, double l, double rho, const BrightnessProfile& profile, Scratch& s) {
    const std::span<const Jump> jumps = profile.jumps();
    // Sized for every disk, then cut to those that need the kernel.
    std::size_t n = s.disks;
    const std::size_t total = n + s.nodes.size() + jumps.size();
    if (s.lx.size() < total) {
        s.lx.resize(total), s.rx.resize(total), s.disk.resize(total);
        s.x.resize(total), s.w.resize(total), s.slope.resize(total);
    }
    Planned p{at, n, 0, 0};
    for (const RadialNode& node : s.nodes) {
        const double slope = profile.slope(node.x, node.xc);
        if (slope == 0.0) continue;  // flat: no kernel call
        const double lx = l / node.x;
        // x^2 M = 0: the term w (0 slope) is a zero, which leaves the sum as it
        // is (never -0), or not finite, which is skipped (stieltjes_term).
        if (!counts(l, node.x, rho)) continue;
        s.lx[n] = lx, s.rx[n] = rho * node.x, s.x[n] = node.x, s.w[n] = node.w, s.slope[n] = slope, ++n;
    }
    p.jumps = n;
    for (const Jump& j : jumps) {
        if (counts(l, j.x, rho)) s.lx[n] = l / j.x, s.rx[n] = rho * j.x, ++n;
    }
    p.end = n;
    s.disks = n;
    s.planned.push_back(p);
}

// int_(0,1) x^2 M(x) dP(x) from the disks' magnifications, a kernel error
// (NaN) counting as zero on the smooth pieces; compensated, so that its
// rounding stays at an ulp or two however many nodes the plan has.
// Also returns the sum of the terms' magnitudes, in size.
double stieltjes_term(const Planned& p, double l, double rho, const BrightnessProfile& profile, const Scratch& s,
                      double& size) {
    numeric::CompensatedSum sum;
    size = 0.0;
    for (std::size_t i = p.first; i < p.jumps; ++i) {
        const double term = s.w[i] * (((s.x[i] * s.x[i]) * s.disk[i]) * s.slope[i]);
        if (std::isfinite(term)) sum.add(term), size += std::fabs(term);
    }
    std::size_t k = p.jumps;
    for (const Jump& j : profile.jumps()) {
        const double weighted = counts(l, j.x, rho) ? (j.x * j.x) * s.disk[k++] : 0.0;
        sum.add(weighted * j.size), size += std::fabs(weighted * j.size);
    }
    return sum.value();
}

// By parts, pi (P(1-) M(1) - int x^2 M dP) is the sum of disks' magnifications
// weighted by the measure dP; where P grows toward the limb the two terms cancel
// (a bright shell of width w at the limb: by 1/w; 6e-12 at w = 1e-4). Where they
// cancel more than this factor, the separation is taken by the ring stack
// (integrated_heyrovsky.hpp), which sums rings weighted by P itself, all of one
// sign; the disks' errors, a few 1e-16 each, are then not multiplied past 2e-15.
constexpr double kMostCancellation = 4.0;

// The disks of the chunk's separations in one kernel call, then each
// separation's value from its whole-disk magnification out[at].
void finish_chunk(const FloatVector& l, double re, double rstar, const BrightnessProfile& profile, double norm,
                  Scratch& s, std::span<double> out) {
    if (s.planned.empty()) return;
    kernels::uniform_disk_magnifications({s.lx.data(), s.disks}, {s.rx.data(), s.disks}, s.disk.data());
    const double limb = profile.limb();
    for (const Planned& p : s.planned) {
        double size = 0.0;
        const double whole = limb * out[p.at];
        const double sum = whole - stieltjes_term(p, l[p.at], rstar / re, profile, s, size);
        if (std::fabs(whole) + size > kMostCancellation * std::fabs(sum)) {
            const auto rings = _integrated_heyrovsky_magnification({l[p.at]}, re, rstar, profile, norm);
            out[p.at] = rings ? (*rings)[0] : std::numeric_limits<double>::quiet_NaN();
        } else {
            out[p.at] = (kPi * sum) / norm;
        }
    }
    s.planned.clear();
    s.disks = 0;
}

// The routes of route.hpp; the first three use the whole disk's magnification,
// the boundary term; the whole law and the far field do not.
bool needs_disk(Route r) { return r < kWhole; }

// How many separations take each route.
struct RouteCounts {
    std::size_t of[kFar + 1] = {};
};

// The whole disk's magnification for every separation that uses it, into
// out[0, l.size()) (the others' places are not written). Those that do not use
// it are valid (0 <= l, finite rho l, rho > 0), where the kernel returns a
// finite value and no error, so that leaving them out changes neither the
// values nor the first error. A short call's separations that need it are
// gathered in place (no allocation); the kernel's allocation-free entry writes
// the values.
constexpr std::size_t kShort = 32;

Result<void> whole_disks(const FloatVector& l, double re, double rstar, const Route* route, std::size_t needed,
                         double* out) {
    if (needed == l.size()) return kernels::witt_mao_magnification_into(l, re, rstar, out);
    if (needed == 0) return {};  // the kernel's answer to no separations
    double short_some[kShort], short_disks[kShort];
    FloatVector long_some, long_disks;
    double *some = short_some, *disks = short_disks;
    if (needed > kShort) {
        long_some.resize(needed), long_disks.resize(needed);
        some = long_some.data(), disks = long_disks.data();
    }
    for (std::size_t i = 0, k = 0; k < needed; ++i)
        if (needs_disk(route[i])) some[k++] = l[i];
    const Result<void> done = kernels::witt_mao_magnification_into({some, needed}, re, rstar, disks);
    if (!done) return done;
    for (std::size_t i = 0, j = 0; j < needed; ++i)
        if (needs_disk(route[i])) out[i] = disks[j++];
    return {};
}

Result<FloatVector> by_parts(FloatVector l, double re, double rstar, const BrightnessProfile& profile, double norm,
                             bool small_source_series) {
    const double rho = rstar / re;
    const std::size_t n = l.size();
    // The routes (in place for a short call).
    Route short_route[kShort];
    std::unique_ptr<Route[]> long_route;
    if (n > kShort) long_route.reset(new Route[n]);
    Route* const route = n > kShort ? long_route.get() : short_route;
    RouteCounts count;
    {
        // counted in registers (an array's counter in memory would make each
        // separation wait for the last one's store)
        const bool may_be_wide = small_source_series && LimbSeries::may_be_wide(rho);
        const FarFieldReach reach(rho);
        std::size_t root = 0, wide = 0, whole = 0, far = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Route r = route_of(l[i], rho, reach, small_source_series, may_be_wide);
            route[i] = r;
            root += r == kSeriesRoot, wide += r == kWide, whole += r == kWhole, far += r == kFar;
        }
        count.of[kQuadrature] = n - root - wide - whole - far;
        count.of[kSeriesRoot] = root, count.of[kWide] = wide, count.of[kWhole] = whole, count.of[kFar] = far;
    }
    // The series, which gathers its coefficients on the first separation that
    // takes it (made whether or not one does: its constructor sets a few counts;
    // a std::optional of its 2.3 KB was cleared on every call, about 20 ns of an
    // empty one).
    const LimbSeries series(rho);
    // The values, over the whole disks' (in place for a short call, whose
    // values then go over its separations at the end).
    double short_out[kShort];
    FloatVector long_out;
    if (n > kShort) long_out.resize(n);
    const std::span<double> out(n > kShort ? long_out.data() : short_out, n);
    const Result<void> whole =
        whole_disks(l, re, rstar, route, count.of[kQuadrature] + count.of[kSeriesRoot] + count.of[kWide], out.data());
    if (!whole) return std::unexpected(whole.error());
    // made at the first separation that takes the quadrature
    Lazy<Scratch> quadrature;
    // The series' sums for its larger sources' separations, all together (their
    // Horner sums overlap), taken in order below; likewise the sums of the
    // separations that take the whole law's expansion (l >= 1.5), their Horner
    // sums side by side.
    // (In place for a short call: no allocation of their own.)
    ShortVector<double, kShort> some, wide_sums, whole_sums;
    const auto gather = [&](Route r, ShortVector<double, kShort>& sums) {
        some.resize(count.of[r]);
        for (std::size_t i = 0, k = 0; k < some.size(); ++i)
            if (route[i] == r) some[k++] = l[i];
        sums.resize(some.size());
    };
    if (count.of[kWide] > 0) {
        gather(kWide, wide_sums);
        series.wide_root_parts(some.data(), some.size(), wide_sums.data());
    }
    if (count.of[kWhole] > 0) {
        gather(kWhole, whole_sums);
        series.scaled_wholes(some.data(), some.size(), whole_sums.data());
    }
    // The far field's values straight into their places.
    if (count.of[kFar] > 0) {
        FarField far(profile);
        far.fill_into(l, rho, norm, [&](std::size_t i) { return route[i] == kFar; }, count.of[kFar], out.data());
    }
    std::size_t wide_taken = 0, whole_taken = 0;
    if (count.of[kFar] < n) {
        for (std::size_t i = 0; i < n; ++i) {
            const Route r = route[i];
            if (r == kFar) continue;
            if (r == kWhole) {
                out[i] = series.from_whole(whole_sums[whole_taken++], norm);
                continue;
            }
            // (below, a whole disk that is NaN stays NaN, an infinite one infinite)
            if (r == kWide) {
                const double taken = wide_sums[wide_taken++];
                if (std::isfinite(out[i])) out[i] = series.from_root_part(taken, out[i], norm);
                continue;
            }
            if (r == kSeriesRoot) {
                if (std::isfinite(out[i])) out[i] = series.magnification(l[i], out[i], norm);
                continue;
            }
            // A separation that is not one ends the call after the chunk before
            // it, as if the separations were taken one at a time.
            Scratch& scratch = quadrature.get();
            if (!(l[i] >= 0.0)) finish_chunk(l, re, rstar, profile, norm, scratch, out), check_separation(l[i]);
            if (!std::isfinite(out[i])) continue;
            radial_nodes(l[i], 1.0 / rho, profile.breaks(), profile.root_at_limb(), kPanelTolerance, scratch.nodes,
                         scratch.plans);
            if (scratch.disks + scratch.nodes.size() + profile.jumps().size() > kChunkDisks)
                finish_chunk(l, re, rstar, profile, norm, scratch, out);
            add_disks(i, l[i], rho, profile, scratch);
        }
        if (count.of[kQuadrature] > 0) finish_chunk(l, re, rstar, profile, norm, quadrature.get(), out);
    }
    if (n > kShort) return long_out;
    std::copy(out.begin(), out.end(), l.begin());
    return l;
}

}  // namespace

Result<FloatVector> _integrated_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                       const BrightnessProfile& profile, double norm,
                                                       bool small_source_series) {
    // No separations: no value and no error, whatever re and rstar (the
    // kernel's answer to an empty list), with none of the routes' set-up.
    if (l.empty()) return l;
    // A source whose radius in Einstein radii overflows (rstar / re = inf with
    // both finite): every disk's A is 1 to a relative 2^-2000 and more, as for
    // one of 2^500 Einstein radii, whose disks the kernel takes (it would fault
    // on an infinite radius).
    if (re > 0.0 && std::isfinite(rstar) && std::isinf(rstar / re))
        return by_parts(std::move(l), 1.0, 0x1p500, profile, norm, small_source_series);
    const auto tiny = tiny_source(re, rstar);
    if (!tiny) return by_parts(std::move(l), re, rstar, profile, norm, small_source_series);
    for (double li : l) check_separation(li);
    for (double& li : l) {
        li = tiny_source_value(li, re, rstar, *tiny, [&](double lj, double re_j, double rstar_j) {
            const auto one = by_parts(FloatVector{lj}, re_j, rstar_j, profile, norm, small_source_series);
            return one ? (*one)[0] : std::numeric_limits<double>::quiet_NaN();
        });
    }
    return l;
}

Result<FloatVector> integrated_witt_mao_magnification(FloatVector l, double re, double rstar) {
    return _integrated_witt_mao_magnification(std::move(l), re, rstar, LinearLimbDarkening{},
                                              LINEAR_LIMB_DARKENING_FLUX, true);
}

}  // namespace quorvine::integrated
