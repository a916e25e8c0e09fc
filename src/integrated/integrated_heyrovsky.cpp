#include "integrated/integrated_heyrovsky.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "integrated/far_field.hpp"
#include "integrated/limb_series.hpp"
#include "integrated/separation.hpp"
#include "integrated/radial_nodes.hpp"
#include "integrated/tiny_source.hpp"
#include "kernels/heyrovsky.hpp"
#include "kernels/witt_mao.hpp"
#include "numeric/core/compensated_sum.hpp"

namespace quorvine::integrated {
namespace {

// Scratch of one call: the planned nodes, and per lit node its brightness,
// offset and ring mean.
struct Scratch {
    std::vector<RadialNode> nodes;
    RadialPlans plans;
    std::vector<double> p, f, ring;
    std::vector<const RadialNode*> lit;
    std::vector<double> disks;  // the uniform disks of the series' separations
    std::vector<double> wide;   // the series' sums of its larger sources' separations
    std::vector<double> whole;  // the series' sums of its separations from l = 1.5 on
    // A short call's uniform disks in place, separations, radii and values (a
    // one-element call took three allocations for them), a longer one's in f,
    // p and disks; series_disks points at the values.
    static constexpr std::size_t kShort = 32;
    double short_l[kShort], short_rho[kShort], short_disks[kShort];
    const double* series_disks = nullptr;
};

// The lit nodes: their brightness, offset and node into s; returns how many.
// Profile is the profile's own class where the caller knows it (the built-in
// law: its brightness inlined, not two virtual calls a node).
template <class Profile>
std::size_t lit_nodes(const Profile& profile, Scratch& s) {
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
double ring_stack(double l, double re, double rstar, const BrightnessProfile& profile, bool linear, Scratch& s) {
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

// The uniform disks of the separations that take the series, in order, at
// s.series_disks, all in one call of the kernel's batch entry (which shares its
// lanes).
void uniform_disks(const FloatVector& l, double rho, Scratch& s) {
    const auto taken = [rho](double li) { return LimbSeries::applies(li, rho) && LimbSeries::needs_uniform(li); };
    std::size_t n = 0;
    for (double li : l) n += taken(li);
    double *x = s.short_l, *r = s.short_rho, *out = s.short_disks;
    if (n > Scratch::kShort) {
        s.f.resize(n), s.p.resize(n), s.disks.resize(n);
        x = s.f.data(), r = s.p.data(), out = s.disks.data();
    }
    std::size_t k = 0;
    for (double li : l)
        if (taken(li)) x[k] = li, r[k] = rho, ++k;
    kernels::uniform_disk_magnifications({x, n}, {r, n}, out);
    s.series_disks = out;
}

// The series' sums for the separations that take its larger sources' polynomial,
// in order, into s.wide, all together (their Horner sums overlap).
void wide_sums(const FloatVector& l, double rho, const LimbSeries& series, Scratch& s) {
    s.f.clear();
    if (!LimbSeries::may_be_wide(rho)) return;
    for (double li : l)
        if (LimbSeries::applies(li, rho) && LimbSeries::in_wide(li, rho)) s.f.push_back(li);
    s.wide.resize(s.f.size());
    series.wide_root_parts(s.f.data(), s.f.size(), s.wide.data());
}

// The series' sums for the separations that take the whole law's expansion
// (l >= 1.5), in order, into s.whole, all together (four Horner sums overlap).
void whole_sums(const FloatVector& l, double rho, const LimbSeries& series, Scratch& s) {
    s.f.clear();
    for (double li : l)
        if (LimbSeries::applies(li, rho) && !LimbSeries::needs_uniform(li)) s.f.push_back(li);
    s.whole.resize(s.f.size());
    series.scaled_wholes(s.f.data(), s.f.size(), s.whole.data());
}

}  // namespace

Result<FloatVector> _integrated_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                        const BrightnessProfile& profile, double norm,
                                                        bool small_source_series) {
    for (double li : l) check_separation(li);
    const double rho = rstar / re;
    Scratch scratch;
    FarField far(profile);
    const bool linear = dynamic_cast<const LinearLimbDarkening*>(&profile) != nullptr;
    const auto value = [&](double li, double re_i, double rstar_i) {
        const double rho_i = rstar_i / re_i;
        return in_far_field(li, rho_i) ? far(li, rho_i, norm)
                                       : ring_stack(li, re_i, rstar_i, profile, linear, scratch) / norm;
    };
    if (const auto tiny = tiny_source(re, rstar)) {
        for (double& li : l) li = tiny_source_value(li, re, rstar, *tiny, value);
        return l;
    }
    const std::optional<LimbSeries> series = small_source_series ? limb_series_for(l, rho) : std::nullopt;
    if (series) uniform_disks(l, rho, scratch), wide_sums(l, rho, *series, scratch), whole_sums(l, rho, *series, scratch);
    far.fill(l, rho, norm, [&](double li) { return !(series && LimbSeries::applies(li, rho)); });
    // the series' separations so far (their disks at scratch.series_disks), those
    // of its larger sources (their sums in scratch.wide) and those of its whole
    // law's expansion (scratch.whole)
    std::size_t taken = 0, wide = 0, whole = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        double& li = l[i];
        if (series && LimbSeries::applies(li, rho)) {
            if (!LimbSeries::needs_uniform(li)) {
                li = series->from_whole(scratch.whole[whole++], norm);
                continue;
            }
            const double uniform = scratch.series_disks[taken++];
            li = LimbSeries::in_wide(li, rho) ? series->from_root_part(scratch.wide[wide++], uniform, norm)
                                               : series->magnification(li, uniform, norm);
        } else {
            li = in_far_field(li, rho) ? far.value(i) : value(li, re, rstar);
        }
    }
    return l;
}

Result<FloatVector> integrated_heyrovsky_magnification(FloatVector l, double re, double rstar) {
    return _integrated_heyrovsky_magnification(std::move(l), re, rstar, LinearLimbDarkening{},
                                               LINEAR_LIMB_DARKENING_FLUX, true);
}

}  // namespace quorvine::integrated
