#include "numeric/carlson.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "numeric/agm.hpp"
#include "numeric/constants.hpp"
#include "numeric/elliptic.hpp"
#include "numeric/twofold.hpp"

namespace quorvine::numeric {
namespace {

using twofold::Dd;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Duplication stops once Q 4^-m < |A_m|, Q = c max|A0 - x|: c = (3r)^(-1/6) for
// R_F and (r/4)^(-1/6) for R_D and R_J with r = 2^-53 (Carlson 1995, eqs. (2.2),
// (2.14)), so that the truncated series leaves a relative error below r.
constexpr double kRfTolerance = 387.09840225457838;  // (3 * 2^-53)^(-1/6)
constexpr double kRjTolerance = 588.84749186286318;  // (2^-53 / 4)^(-1/6)

// The integrals are homogeneous (degree -1/2 for R_C, R_F, -3/2 for R_D, R_J):
// the arguments are multiplied by 4^k and the result by 2^-k or 2^-3k, exactly.
// k brings the largest argument into [1, 4), unless that would push the
// smallest nonzero one under 2^-1000 (into the subnormals, losing digits); then
// the largest may rise to 2^top instead, top set by the products each
// duplication forms: about the largest argument to the power 1 (R_C, R_F), 3/2
// (R_D) or 3 (R_J). Arguments already in [1/4, 4) with none under 2^-1000 (the
// usual z = 1 of the complete integrals) are left alone.
int scale_exponent(double largest, double smallest, int top) {
    if (largest >= 0.25 && largest < 4.0 && smallest >= 0x1p-1000) return 0;
    const int k_large = -(std::ilogb(largest) >> 1);
    if (smallest == kInf) return k_large;  // no nonzero argument but the largest
    const int k_small = (-999 - std::ilogb(smallest)) / 2 + 1;
    return k_small <= k_large ? k_large : std::min(k_small, (top - std::ilogb(largest)) / 2);
}

constexpr int kTopRc = 1000, kTopRf = 1000, kTopRd = 600, kTopRj = 300;

// The smallest nonzero of the arguments (+inf if none).
double smallest_nonzero(std::initializer_list<double> args) {
    double m = kInf;
    for (double v : args) {
        if (v > 0.0 && v < m) m = v;
    }
    return m;
}

double scaled(double x, int e) { return e == 0 ? x : std::ldexp(x, e); }

int zeros(double x, double y, double z) { return (x == 0.0) + (y == 0.0) + (z == 0.0); }

// Duplication steps needed are at most about 30 even for arguments 2^2000
// apart (each step at least quarters the spread once it is below 4); the bound
// only guards the loops.
constexpr int kMaxDuplications = 200;

// R_C(x, y), x >= 0, y > 0, arguments scaled, without cancellation anywhere
// (DLMF 19.2.17, 19.2.18 rearranged):
//   y > x: atan(sqrt((y - x)/x)) / sqrt(y - x)   (pi/(2 sqrt y) for x = 0),
//   y < x: log1p(u) / sqrt(x - y),  u = ((x - y)/(sqrt x + sqrt y) + sqrt(x - y))/sqrt y,
//          the logarithm of (sqrt x + sqrt(x - y))/sqrt y with the 1 taken out,
// and for |y - x| < 2^-9 x the Taylor series in t = (y - x)/x,
// R_C = (1 - t/3 + t^2/5 - ...)/sqrt x, whose seven terms leave |t|^7/15 < 2^-66.
double rc_scaled(double x, double y) {
    if (x == 0.0) return kHalfPi / std::sqrt(y);
    const double d = y - x, t = d / x;
    if (std::fabs(t) < 0x1p-9) {
        const double series =
            1.0 + t * (-1.0 / 3 + t * (1.0 / 5 + t * (-1.0 / 7 + t * (1.0 / 9 + t * (-1.0 / 11 + t / 13)))));
        return series / std::sqrt(x);
    }
    if (d > 0.0) return std::atan(std::sqrt(t)) / std::sqrt(d);
    const double sx = std::sqrt(x), sy = std::sqrt(y), sd = std::sqrt(-d);
    return std::log1p((-d / (sx + sy) + sd) / sy) / sd;
}

// Duplication for R_F (DLMF 19.36.1, series to degree 7), arguments scaled.
double rf_duplication(double x, double y, double z) {
    const double x0 = x, y0 = y, a0 = (x + y + z) / 3.0;
    double q = kRfTolerance * std::max({std::fabs(a0 - x), std::fabs(a0 - y), std::fabs(a0 - z)});
    double a = a0, f = 1.0;  // f = 4^-m
    for (int step = 0; step < kMaxDuplications && q >= std::fabs(a); ++step) {
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double lambda = sx * sy + sx * sz + sy * sz;
        x = (x + lambda) * 0.25;
        y = (y + lambda) * 0.25;
        z = (z + lambda) * 0.25;
        a = (a + lambda) * 0.25;
        q *= 0.25;
        f *= 0.25;
    }
    const double dx = (a0 - x0) * f / a, dy = (a0 - y0) * f / a, dz = -(dx + dy);
    const double e2 = dx * dy - dz * dz, e3 = dx * dy * dz;
    const double series = 1.0 + e2 * (-1.0 / 10 + e2 * (1.0 / 24 - e2 * (5.0 / 208))) +
                          e3 * (1.0 / 14 - e2 * (3.0 / 44) + e3 * (3.0 / 104) + e2 * e2 * (1.0 / 16));
    return series / std::sqrt(a);
}

// The degree-5 series of R_D and R_J in E2..E5 (DLMF 19.36.2).
double rj_series(double e2, double e3, double e4, double e5) {
    return 1.0 - 3.0 / 14 * e2 + e3 / 6 + 9.0 / 88 * e2 * e2 - 3.0 / 22 * e4 - 9.0 / 52 * e2 * e3 + 3.0 / 26 * e5;
}

// Duplication for R_J (Carlson 1995, Algorithm 3), arguments scaled, p > 0:
//   R_J = 4^-M A_M^(-3/2) (series) + 3 sum_m 4^-m R_C(alpha_m, beta_m),
//   alpha_m = (p_m (sqrt x_m + sqrt y_m + sqrt z_m) + sqrt(x_m y_m z_m))^2,
//   beta_m = p_m (p_m + lambda_m)^2.
// (The variant of DLMF 19.36.2 with R_C(1, 1 + e_m) loses every digit when p is
// far below x, y, z: then 1 + e_m cancels.)
double rj_duplication(double x, double y, double z, double p) {
    const double x0 = x, y0 = y, z0 = z, a0 = (x + y + z + 2.0 * p) / 5.0;
    double q = kRjTolerance * std::max({std::fabs(a0 - x), std::fabs(a0 - y), std::fabs(a0 - z), std::fabs(a0 - p)});
    double a = a0, f = 1.0, sum = 0.0;  // f = 4^-m
    for (int step = 0; step < kMaxDuplications && q >= std::fabs(a); ++step) {
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double lambda = sx * sy + sx * sz + sy * sz;
        const double root_alpha = p * (sx + sy + sz) + sx * sy * sz;
        const double p_lambda = p + lambda;
        sum += f * rc_scaled(root_alpha * root_alpha, p * p_lambda * p_lambda);
        x = (x + lambda) * 0.25;
        y = (y + lambda) * 0.25;
        z = (z + lambda) * 0.25;
        p = p_lambda * 0.25;
        a = (a + lambda) * 0.25;
        q *= 0.25;
        f *= 0.25;
    }
    const double dx = (a0 - x0) * f / a, dy = (a0 - y0) * f / a, dz = (a0 - z0) * f / a;
    const double dp = -(dx + dy + dz) / 2.0;
    const double xyz = dx * dy * dz, p2 = dp * dp;
    const double e2 = dx * dy + dx * dz + dy * dz - 3.0 * p2;
    const double e3 = xyz + 2.0 * e2 * dp + 4.0 * p2 * dp;
    const double e4 = (2.0 * xyz + e2 * dp + 3.0 * p2 * dp) * dp;
    const double e5 = xyz * p2;
    return f * rj_series(e2, e3, e4, e5) / (a * std::sqrt(a)) + 3.0 * sum;
}

// Duplication for R_D (Carlson 1995, Algorithm 4), arguments scaled, z > 0.
double rd_duplication(double x, double y, double z) {
    const double x0 = x, y0 = y, a0 = (x + y + 3.0 * z) / 5.0;
    double q = kRjTolerance * std::max({std::fabs(a0 - x), std::fabs(a0 - y), std::fabs(a0 - z)});
    double a = a0, f = 1.0, sum = 0.0;
    for (int step = 0; step < kMaxDuplications && q >= std::fabs(a); ++step) {
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double lambda = sx * sy + sx * sz + sy * sz;
        sum += f / (sz * (z + lambda));
        x = (x + lambda) * 0.25;
        y = (y + lambda) * 0.25;
        z = (z + lambda) * 0.25;
        a = (a + lambda) * 0.25;
        q *= 0.25;
        f *= 0.25;
    }
    const double dx = (a0 - x0) * f / a, dy = (a0 - y0) * f / a, dz = -(dx + dy) / 3.0;
    const double xy = dx * dy, z2 = dz * dz;
    const double e2 = xy - 6.0 * z2, e3 = (3.0 * xy - 8.0 * z2) * dz;
    const double e4 = 3.0 * (xy - z2) * z2, e5 = xy * z2 * dz;
    return f * rj_series(e2, e3, e4, e5) / (a * std::sqrt(a)) + 3.0 * sum;
}

// Complete cases: the Gauss transformation with a0 = sqrt(a_arg) s,
// g0 = sqrt(g_arg) s (agm.hpp), on one product-error policy. The arguments are
// not scaled (a tiny one would be flushed to zero); the square roots, which lie
// within 2^-537..2^512, are where either leaves 2^-500..2^500, by s = 2^k putting
// the larger near 1 and the smaller above 2^-1000. The integrals then carry the
// factor s of 1/M.
template <class Pr>
[[gnu::always_inline]] inline agm::Start complete_start(double g_arg, double a_arg, double& s) {
    agm::Start st{};
    agm::root_with_error<Pr>({a_arg, 0.0}, st.a0, st.ea0);
    agm::root_with_error<Pr>({g_arg, 0.0}, st.g0, st.eg0);
    const double hi = std::max(st.a0, st.g0), lo = std::min(st.a0, st.g0);
    s = 1.0;
    if (hi > 0x1p500 || lo < 0x1p-500) {
        const int e_hi = std::ilogb(hi), e_lo = std::ilogb(lo);
        int k = -e_hi;
        if (e_lo + k < -1000) k = -1000 - e_lo;  // then e_hi + k < 50: the roots span at most 2^1049
        s = std::ldexp(1.0, k);
        st.a0 *= s;
        st.g0 *= s;
    }
    return st;
}

// 3 rf s L / den, rounded once from the value + low parts (s a power of two).
template <class Pr>
[[gnu::always_inline]] inline double three_rf_l_over(Dd rf, double s, Dd l, double den) {
    const double f = rf.hi * s;
    const double prod = f * l.hi;
    const double lo = Pr::product_error(f, l.hi, prod) + f * l.lo + rf.lo * s * l.hi;
    const double prod3 = 3.0 * prod;
    const double lo3 = Pr::product_error(3.0, prod, prod3) + 3.0 * lo;
    const double q = prod3 / den;
    if (std::isinf(q)) return q;  // the value exceeds the largest double
    const double qd = q * den;
    const double residual = (prod3 - qd) - Pr::product_error(q, den, qd);
    return q + (residual + lo3) / den;
}

// R_F(0, u, v).
struct RfComplete {
    template <class Pr>
    static double apply(double u, double v) {
        double s;
        const agm::Start st = complete_start<Pr>(u, v, s);
        const agm::Means m = agm::run<Pr, false, false>(st);
        return (m.rf.hi + m.rf.lo) * s;
    }
};

// R_D(0, u, z) = R_J(0, u, z, z): p0^2 = u z / z = u, the A lane with a0 = sqrt u.
struct RdComplete {
    template <class Pr>
    static double apply(double u, double z) {
        double s;
        agm::Start st = complete_start<Pr>(z, u, s);
        st.alpha_a = {1.0, 0.0};
        const agm::Means m = agm::run<Pr, true, false>(st);
        return three_rf_l_over<Pr>(m.rf, s, m.la, z);
    }
};

// R_J(0, u, v, p): p0 = s sqrt(u v / p) from the three square roots; NaN where
// that leaves 2^-900..2^900 (the caller then falls back to duplication).
struct RjComplete {
    template <class Pr>
    static double apply(double u, double v, double p) {
        double s, rp, erp;
        agm::Start st = complete_start<Pr>(u, v, s);
        agm::root_with_error<Pr>({p, 0.0}, rp, erp);
        const double num = st.a0 * st.g0 / s;  // sqrt(u v) s, as a0 g0 = sqrt(u v) s^2
        const double enum_ = st.ea0 + st.eg0 + Pr::product_error(st.a0, st.g0, st.a0 * st.g0) / (st.a0 * st.g0);
        st.p0 = num / rp;
        if (!(st.p0 >= 0x1p-900 && st.p0 <= 0x1p900)) return std::numeric_limits<double>::quiet_NaN();
        const double residual = (num - st.p0 * rp) - Pr::product_error(st.p0, rp, st.p0 * rp);
        st.ep0 = enum_ - erp + residual / num;
        st.rp0 = 1.0 / st.p0;
        st.alpha_p = {1.0, 0.0};
        const agm::Means m = agm::run<Pr, false, true>(st);
        return three_rf_l_over<Pr>(m.rf, s, m.lp, p);
    }
};

bool bad(double v) { return !(v >= 0.0); }  // negative or NaN

}  // namespace

double carlson_rc(double x, double y) {
    if (bad(x) || bad(y)) return kNaN;
    if (y == 0.0) return kInf;
    if (std::isinf(x) || std::isinf(y)) return 0.0;
    const int k = scale_exponent(std::max(x, y), smallest_nonzero({x, y}), kTopRc);
    return scaled(rc_scaled(scaled(x, 2 * k), scaled(y, 2 * k)), k);
}

double carlson_rf(double x, double y, double z) {
    if (bad(x) || bad(y) || bad(z)) return kNaN;
    if (zeros(x, y, z) > 1) return kInf;
    if (std::isinf(x) || std::isinf(y) || std::isinf(z)) return 0.0;
    if (zeros(x, y, z) == 1) return agm::dispatch<RfComplete>(x == 0.0 ? y : x, z == 0.0 ? y : z);
    const int k = scale_exponent(std::max({x, y, z}), std::min({x, y, z}), kTopRf);
    x = scaled(x, 2 * k);
    y = scaled(y, 2 * k);
    z = scaled(z, 2 * k);
    if (zeros(x, y, z) > 0) return kInf;  // arguments more than 2^2000 apart
    return scaled(rf_duplication(x, y, z), k);
}

double carlson_rd(double x, double y, double z) {
    if (bad(x) || bad(y) || bad(z)) return kNaN;
    if (z == 0.0 || (x == 0.0 && y == 0.0)) return kInf;
    if (std::isinf(x) || std::isinf(y) || std::isinf(z)) return 0.0;
    if (x == 0.0 || y == 0.0) return agm::dispatch<RdComplete>(x == 0.0 ? y : x, z);
    const int k = scale_exponent(std::max({x, y, z}), std::min({x, y, z}), kTopRd);
    x = scaled(x, 2 * k);
    y = scaled(y, 2 * k);
    z = scaled(z, 2 * k);
    if (zeros(x, y, z) > 0) return kInf;  // arguments more than 2^1600 apart
    return scaled(rd_duplication(x, y, z), 3 * k);
}

double carlson_rj(double x, double y, double z, double p) {
    if (bad(x) || bad(y) || bad(z) || bad(p)) return kNaN;
    if (p == 0.0 || zeros(x, y, z) > 1) return kInf;
    if (std::isinf(x) || std::isinf(y) || std::isinf(z) || std::isinf(p)) return 0.0;
    if (zeros(x, y, z) == 1) {
        const double u = x == 0.0 ? y : x, v = z == 0.0 ? y : z;
        const double value = agm::dispatch<RjComplete>(u, v, p);
        if (!std::isnan(value)) return value;
        // y z / p beyond 2^+-1800: duplication copes with such ratios.
    }
    const int k = scale_exponent(std::max({x, y, z, p}), smallest_nonzero({x, y, z, p}), kTopRj);
    x = scaled(x, 2 * k);
    y = scaled(y, 2 * k);
    z = scaled(z, 2 * k);
    p = scaled(p, 2 * k);
    if (p == 0.0 || zeros(x, y, z) > 1) return kInf;  // arguments more than 2^1300 apart
    return scaled(rj_duplication(x, y, z, p), 3 * k);
}

}  // namespace quorvine::numeric
