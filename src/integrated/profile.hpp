// Radial surface-brightness profiles of the source star, and the pieces of
// [0, 1] on which the integrands over them are smooth.
//
// A profile P(x) is given on the normalised radius x in [0, 1] (0 at the centre of
// the source, 1 at its limb). The two integration routes need different views of
// it (integrated_witt_mao.hpp, integrated_heyrovsky.hpp):
//  - the ring stack needs P(x) itself;
//  - the route by parts needs the measure dP: the slope P'(x) on the smooth
//    pieces, the jumps of P at the ends of the pieces, and P(1-) at the limb.
#pragma once

#include <array>
#include <cmath>
#include <span>

#include "kernels/disk_mean_series.hpp"
#include "numeric/core/constants.hpp"

namespace quorvine::integrated {

using numeric::kPi;
using numeric::kTwoPi;

// Total flux of linear_limb_darkening, int_0^1 2 pi x I(x) dx, as a
// double-exponential quadrature gave it; the exact value is 4 pi / 5 =
// 2.5132741228718345 (1.6e-14 relative above). It is the normalisation of the
// built-in integrated magnifications, and is kept as it is.
inline constexpr double LINEAR_LIMB_DARKENING_FLUX = 2.5132741228717936;

// Linear limb darkening I = 1 - u (1 - mu), mu = sqrt(1 - x^2), u = 0.6; I(0) = 1,
// I(1) = 0.4. Evaluated as written, each step rounded on its own: x x, 1 minus it,
// the root, 1 minus the root, times -0.6, plus 1.
inline double linear_limb_darkening(double x) {
    return 1.0 + (1.0 - std::sqrt(1.0 - x * x)) * -0.6;
}

struct Jump {
    double x;     // position, 0 < x < 1
    double size;  // P(x+) - P(x-)
};

class BrightnessProfile {
public:
    // P(x), for 0 <= x <= 1.
    virtual double value(double x) const = 0;
    // P(x) at x = a + da inside the piece that starts at a (a quadrature node, da
    // its exact offset): a profile with knots reads its segment from the offset,
    // so that a segment much narrower than 1 keeps its digits.
    virtual double value_in_piece(double x, double, double) const { return value(x); }
    // P'(x) at a point inside one of the smooth pieces; xc = 1 - x, accurate also
    // where x rounds to 1.
    virtual double slope(double x, double xc) const = 0;
    // Positions inside (0, 1) where P or P' is not smooth, ascending, no repeats.
    virtual std::span<const double> breaks() const = 0;
    // The jumps of P inside (0, 1).
    virtual std::span<const Jump> jumps() const = 0;
    // P(1-), the brightness at the limb approached from inside.
    virtual double limb() const = 0;
    // Whether P has a square-root singularity at the limb, P - P(1) ~ sqrt(1 - x)
    // (the quadratures then map it away).
    virtual bool root_at_limb() const { return false; }
    // The moment int_0^1 2 pi x^{2k+1} P(x) dx, k = 0 .. kMaxSeriesOrder (far_field.hpp).
    virtual double moment(int k) const = 0;

protected:
    ~BrightnessProfile() = default;
};

// The built-in profile: linear_limb_darkening, smooth on [0, 1), with
// P'(x) = -0.6 x / sqrt(1 - x^2) written as -0.6 x / sqrt(xc (1 + x)), whose
// integrable singularity at the limb keeps its digits through xc.
class LinearLimbDarkening final : public BrightnessProfile {
public:
    double value(double x) const override { return linear_limb_darkening(x); }
    double slope(double x, double xc) const override { return -0.6 * x / std::sqrt(xc * (1.0 + x)); }
    std::span<const double> breaks() const override { return {}; }
    std::span<const Jump> jumps() const override { return {}; }
    double limb() const override { return linear_limb_darkening(1.0); }
    bool root_at_limb() const override { return true; }
    double moment(int k) const override { return kLinearLawMoments[k]; }

private:
    // 2 pi [0.4 / (2k + 2) + 0.6 J_k], J_k = int_0^1 x^{2k+1} sqrt(1 - x^2) dx
    // = B(k + 1, 3/2) / 2, from J_0 = 1/3 and J_k = J_{k-1} k / (k + 3/2); the
    // same roundings as at run time, done once by the compiler (they were about
    // 0.3 us of every call that reached the far field).
    static constexpr std::array<double, kernels::kMaxSeriesOrder + 1> kLinearLawMoments = [] {
        std::array<double, kernels::kMaxSeriesOrder + 1> m{};
        for (int k = 0; k <= kernels::kMaxSeriesOrder; ++k) {
            double j = 1.0 / 3.0;
            for (int i = 1; i <= k; ++i) j *= i / (i + 1.5);
            m[k] = kTwoPi * (0.4 / (2 * k + 2) + 0.6 * j);
        }
        return m;
    }();
};

// Calls piece(a, b) for the consecutive pieces of [0, 1] cut at the profile's
// breaks and at the separation l when 0 < l < 1 (the ring through the lens), in
// ascending order. Every singularity and kink of the integrands is then at the
// end of a piece, where the quadrature rules take it at full speed.
template <class F>
void for_each_piece(std::span<const double> breaks, double l, F&& piece) {
    double a = 0.0;
    bool l_inside = l > 0.0 && l < 1.0;
    const auto cut = [&](double b) {
        if (b > a) piece(a, b), a = b;
    };
    for (double b : breaks) {
        if (l_inside && l <= b) cut(l), l_inside = false;
        cut(b);
    }
    if (l_inside) cut(l);
    cut(1.0);
}

}  // namespace quorvine::integrated
