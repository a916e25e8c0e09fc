#include "integrated/integrated_heyrovsky.hpp"

#include <limits>
#include <utility>

#include "integrated/far_field.hpp"
#include "integrated/separation.hpp"
#include "kernels/heyrovsky.hpp"
#include "numeric/quadrature.hpp"

namespace quorvine::integrated {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// int_0^1 2 pi x R(x) P(x) dx, piece by piece.
double ring_stack(double l, double re, double rstar, const BrightnessProfile& profile) {
    const auto integrand = [&](double x, double, double) {
        const double p = profile.value(x);
        if (p == 0.0) return 0.0;  // a dark part of the source: no kernel call
        const auto ring = kernels::heyrovsky_magnification(l, x, re, rstar);
        return ((x * kTwoPi) * (ring ? *ring : kNaN)) * p;
    };
    double sum = 0.0;
    for_each_piece(profile.breaks(), l, [&](double a, double b) { sum += numeric::tanh_sinh(integrand, a, b).value; });
    return sum;
}

}  // namespace

Result<FloatVector> _integrated_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                        const BrightnessProfile& profile, double norm) {
    for (double li : l) check_separation(li);
    const double rho = rstar / re;
    for (double& li : l) {
        li = in_far_field(li, rho) ? far_field(li, rho, profile, norm)
                                   : ring_stack(li, re, rstar, profile) / norm;
    }
    return l;
}

Result<FloatVector> integrated_heyrovsky_magnification(FloatVector l, double re, double rstar) {
    return _integrated_heyrovsky_magnification(std::move(l), re, rstar, LinearLimbDarkening{},
                                               LINEAR_LIMB_DARKENING_FLUX);
}

}  // namespace quorvine::integrated
