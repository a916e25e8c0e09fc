#include "integrated/integrated_witt_mao.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "integrated/far_field.hpp"
#include "integrated/separation.hpp"
#include "integrated/radial_nodes.hpp"
#include "kernels/witt_mao.hpp"

namespace quorvine::integrated {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// x^2 M(x), M the magnification of the concentric disk of radius x: centre l/x of
// its own radii from the lens, radius rho x Einstein radii. Where l/x overflows
// (x below l / 1.8e308) the term is below x^2 (2/(rho x) + A(rho l)), far below
// any double that the sum can hold, and is taken as 0 without asking the kernel,
// which would fault on an infinite separation. A kernel error counts as NaN.
double weighted_disk(double l, double rho, double x) {
    const double lx = l / x;
    if (!std::isfinite(lx)) return 0.0;
    const auto m = kernels::uniform_disk_magnification(lx, rho * x);
    return (x * x) * (m ? *m : kNaN);
}

// int_(0,1) x^2 M(x) dP(x): the smooth pieces on the planned nodes, then the jumps.
double stieltjes_term(double l, double rho, const BrightnessProfile& profile, std::vector<RadialNode>& nodes) {
    radial_nodes(l, 1.0 / rho, profile.breaks(), profile.root_at_limb(), nodes);
    double sum = 0.0;
    for (const RadialNode& node : nodes) {
        const double slope = profile.slope(node.x, node.xc);
        if (slope == 0.0) continue;  // flat: no kernel call
        const double term = node.w * (weighted_disk(l, rho, node.x) * slope);
        if (std::isfinite(term)) sum += term;  // a kernel error counts as zero
    }
    for (const Jump& j : profile.jumps()) sum += weighted_disk(l, rho, j.x) * j.size;
    return sum;
}

}  // namespace

Result<FloatVector> _integrated_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                       const BrightnessProfile& profile, double norm) {
    auto whole = kernels::witt_mao_magnification(l, re, rstar);  // a copy: l is needed below
    if (!whole) return std::unexpected(whole.error());
    FloatVector out = std::move(*whole);
    const double rho = rstar / re;
    const double limb = profile.limb();
    std::vector<RadialNode> nodes;
    for (std::size_t i = 0; i < out.size(); ++i) {
        check_separation(l[i]);
        if (!std::isfinite(out[i])) continue;  // NaN stays NaN; an infinite disk stays infinite
        if (in_far_field(l[i], rho)) {
            out[i] = far_field(l[i], rho, profile, norm);
            continue;
        }
        out[i] = (kPi * (limb * out[i] - stieltjes_term(l[i], rho, profile, nodes))) / norm;
    }
    return out;
}

Result<FloatVector> integrated_witt_mao_magnification(FloatVector l, double re, double rstar) {
    return _integrated_witt_mao_magnification(std::move(l), re, rstar, LinearLimbDarkening{},
                                              LINEAR_LIMB_DARKENING_FLUX);
}

}  // namespace quorvine::integrated
