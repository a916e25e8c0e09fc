#include "integrated/integrated_heyrovsky.hpp"

#include <cmath>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "integrated/far_field.hpp"
#include "integrated/lazy.hpp"
#include "integrated/limb_series.hpp"
#include "integrated/separation.hpp"
#include "integrated/short_vector.hpp"
#include "integrated/radial_nodes.hpp"
#include "integrated/route.hpp"
#include "integrated/tiny_source.hpp"
#include "kernels/heyrovsky.hpp"
#include "kernels/witt_mao.hpp"
#include "numeric/core/compensated_sum.hpp"

namespace quorvine::integrated {
namespace {

// Scratch of the ring stack: the planned nodes, and per lit node its
// brightness, offset and ring mean (in place up to kNodes of them: a short call
// allocates none of these columns); made at the first separation that takes it.
constexpr std::size_t kNodes = 256;
struct Rings {
    KeptVector<RadialNode> nodes;  // its storage kept from call to call (kept_storage.hpp)
    RadialPlans plans;
    ShortVector<double, kNodes> p, f, ring;
    ShortVector<const RadialNode*, kNodes> lit;
};

// Scratch of the series' separations.
struct Scratch {
    std::vector<double> disks;  // the uniform disks of the series' separations
    std::vector<double> wide;   // the series' sums of its larger sources' separations
    // A short call's uniform disks in place, separations, radii and values (a
    // one-element call took three allocations for them), a longer one's in xs,
    // rs and disks; series_disks points at the values. xs also takes the
    // separations of one route (gather).
    static constexpr std::size_t kShort = 32;
    double short_l[kShort], short_rho[kShort], short_disks[kShort];
    ShortVector<double, kShort> xs, rs;
    const double* series_disks = nullptr;
    // the series' sums of its separations from l = 1.5 on, and those separations
    // (in place for a short call)
    ShortVector<double, kShort> whole, whole_l;
};

// The lit nodes: their brightness, offset and node into s; returns how many.
// Profile is the profile's own class where the caller knows it (the built-in
// law: its brightness inlined, not two virtual calls a node).
template <class Profile>
std::size_t lit_nodes(const Profile& profile, Rings& s) {
    std::size_t lit = 0;
    for (const RadialNode& node : s.nodes) {
        const double p = profile.value_in_piece(node.x, node.a, node.da);
        if (p == 0.0) continue;  // a dark part of the source: no kernel call
        s.p[lit] = p, s.f[lit] = node.f, s.lit[lit] = &node, ++lit;
    }
    return lit;
}

// int_0^1 2 pi x R(x) P(x) dx on the planned nodes; each ring is placed by its
// exact distance from the ring through the lens, and the rings of one
// separation are evaluated together. linear: the profile is the built-in law.
double ring_stack(double l, double re, double rstar, const BrightnessProfile& profile, bool linear, Rings& s) {
    radial_nodes(l, re / rstar, profile.breaks(), profile.root_at_limb(), kPanelTolerance, s.nodes, s.plans);
    // Sized for every node, then cut to the lit ones (no per-node growth checks).
    const std::size_t total = s.nodes.size();
    s.p.resize(total), s.f.resize(total), s.lit.resize(total), s.ring.resize(total);
    const std::size_t lit =
        linear ? lit_nodes(static_cast<const LinearLimbDarkening&>(profile), s) : lit_nodes(profile, s);
    kernels::heyrovsky_magnification_at_offsets(l, {s.f.data(), lit}, re, rstar, s.ring.data());
    numeric::CompensatedSum sum;
    for (std::size_t i = 0; i < lit; ++i) {
        const RadialNode& node = *s.lit[i];
        const double term = (node.w * ((node.x * kTwoPi) * s.ring[i])) * s.p[i];
        if (std::isfinite(term)) sum.add(term);  // a kernel error (NaN) counts as zero
    }
    return sum.value();
}

// The uniform disks of the separations that take the series below l = 1.5
// (needed of them), in order, at s.series_disks, all in one call of the
// kernel's batch entry (which shares its lanes).
void uniform_disks(const FloatVector& l, double rho, const Route* route, std::size_t needed, Scratch& s) {
    double *x = s.short_l, *r = s.short_rho, *out = s.short_disks;
    if (needed > Scratch::kShort) {
        s.xs.resize(needed), s.rs.resize(needed), s.disks.resize(needed);
        x = s.xs.data(), r = s.rs.data(), out = s.disks.data();
    }
    for (std::size_t i = 0, k = 0; k < needed; ++i)
        if (route[i] == kSeriesRoot || route[i] == kWide) x[k] = l[i], r[k] = rho, ++k;
    kernels::uniform_disk_magnifications({x, needed}, {r, needed}, out);
    s.series_disks = out;
}

// The separations of one route (count of them), in order, into s.xs.
void gather(const FloatVector& l, const Route* route, Route which, std::size_t count, Scratch& s) {
    s.xs.resize(count);
    for (std::size_t i = 0, k = 0; k < count; ++i)
        if (route[i] == which) s.xs[k++] = l[i];
}

}  // namespace

Result<FloatVector> _integrated_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                        const BrightnessProfile& profile, double norm,
                                                        bool small_source_series) {
    // No separations: no value and no error, with none of the routes' set-up.
    if (l.empty()) return l;
    const double rho = rstar / re;
    Scratch scratch;
    // made on first use: a call whose separations take neither the far field
    // nor the ring stack makes neither
    Lazy<FarField> far;
    Lazy<Rings> rings;
    // (LinearLimbDarkening is final: its type alone says it, without the
    // search of a dynamic_cast, about 10 ns of every call)
    const bool linear = typeid(profile) == typeid(LinearLimbDarkening);
    const auto value = [&](double li, double re_i, double rstar_i) {
        const double rho_i = rstar_i / re_i;
        return in_far_field(li, rho_i) ? far.get(profile)(li, rho_i, norm)
                                       : ring_stack(li, re_i, rstar_i, profile, linear, rings.get()) / norm;
    };
    if (const auto tiny = tiny_source(re, rstar)) {
        for (double li : l) check_separation(li);
        for (double& li : l) li = tiny_source_value(li, re, rstar, *tiny, value);
        return l;
    }
    // The routes (in place for a short call), counted in registers; a
    // separation that is not one ends the call before any is computed.
    const std::size_t n = l.size();
    Route short_route[Scratch::kShort];
    std::unique_ptr<Route[]> long_route;
    if (n > Scratch::kShort) long_route.reset(new Route[n]);
    Route* const route = n > Scratch::kShort ? long_route.get() : short_route;
    std::size_t root = 0, wide_count = 0, whole_count = 0, far_count = 0;
    {
        const bool may_be_wide = small_source_series && LimbSeries::may_be_wide(rho);
        const FarFieldReach reach(rho);
        for (std::size_t i = 0; i < n; ++i) {
            if (!(l[i] >= 0.0)) check_separation(l[i]);
            const Route r = route_of(l[i], rho, reach, small_source_series, may_be_wide);
            route[i] = r;
            root += r == kSeriesRoot, wide_count += r == kWide, whole_count += r == kWhole, far_count += r == kFar;
        }
    }
    // the series where any separation takes it (limb_series_for); the uniform
    // disks below l = 1.5, the sums of its larger sources' separations (their
    // Horner sums overlap) into scratch.wide and those of its whole law's
    // expansion (l >= 1.5, their Horner sums side by side) into scratch.whole
    // (made whether or not a separation takes it: a std::optional of its 2.3 KB
    // was cleared on every call)
    const LimbSeries series(rho);
    if (root + wide_count + whole_count > 0) {
        uniform_disks(l, rho, route, root + wide_count, scratch);
        if (LimbSeries::may_be_wide(rho)) {
            gather(l, route, kWide, wide_count, scratch);
            scratch.wide.resize(wide_count);
            series.wide_root_parts(scratch.xs.data(), wide_count, scratch.wide.data());
        }
        if (whole_count > 0) {
            scratch.whole_l.resize(whole_count);
            for (std::size_t i = 0, k = 0; k < whole_count; ++i)
                if (route[i] == kWhole) scratch.whole_l[k++] = l[i];
            scratch.whole.resize(whole_count);
            series.scaled_wholes(scratch.whole_l.data(), whole_count, scratch.whole.data());
        }
    }
    // The far field's values over their separations (each read before its
    // own value is written, none after).
    if (far_count > 0)
        far.get(profile).fill_into(l, rho, norm, [&](std::size_t i) { return route[i] == kFar; }, far_count, l.data());
    if (far_count == n) return l;
    // the series' separations so far (their disks at scratch.series_disks), those
    // of its larger sources (their sums in scratch.wide) and those of its whole
    // law's expansion (scratch.whole)
    std::size_t taken = 0, wide = 0, whole = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double& li = l[i];
        switch (route[i]) {
        case kFar: break;
        case kWhole: li = series.from_whole(scratch.whole[whole++], norm); break;
        case kWide: li = series.from_root_part(scratch.wide[wide++], scratch.series_disks[taken++], norm); break;
        case kSeriesRoot: li = series.magnification(li, scratch.series_disks[taken++], norm); break;
        case kQuadrature: li = value(li, re, rstar); break;
        }
    }
    return l;
}

Result<FloatVector> integrated_heyrovsky_magnification(FloatVector l, double re, double rstar) {
    return _integrated_heyrovsky_magnification(std::move(l), re, rstar, LinearLimbDarkening{},
                                               LINEAR_LIMB_DARKENING_FLUX, true);
}

}  // namespace quorvine::integrated
