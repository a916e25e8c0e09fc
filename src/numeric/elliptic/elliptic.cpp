#include "numeric/elliptic/elliptic.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "numeric/elliptic/agm.hpp"
#include "numeric/core/fault.hpp"
#include "numeric/core/twofold.hpp"

namespace quorvine::numeric {
namespace {

using twofold::Dd;
using twofold::two_sum;

constexpr const char* kEllipeM = "ellipe: m must be less than 1.";
constexpr const char* kEllipkM = "ellipk: m must be less than 1.";
constexpr const char* kEllippiM = "ellippi: m must be less than 1.";
constexpr const char* kEllippiN = "ellippi: n cannot be 1.";
constexpr const char* kElliprjP = "elliprj: p must be non-zero";
constexpr const char* kElliprjConverge = "elliprj: Fail to converge";

// Working range of E and K: 20 m fits a 32-bit signed integer, i.e.
// -(2^31 + 1)/20 < m < 2^31/20 (the doubles nearest those values).
constexpr double kRangeHigh = 107374182.4;
constexpr double kRangeLow = -107374182.45;
// The same bounds on mc = 1 - m (exact: both are multiples of 2^-26 below 2^27).
constexpr double kMcLow = 1.0 - kRangeHigh;  // m >= kRangeHigh  <=>  mc <= kMcLow
constexpr double kMcHigh = 1.0 - kRangeLow;  // m <= kRangeLow   <=>  mc >= kMcHigh
constexpr double kEps = 0x1p-52;
constexpr double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------ arguments ----

// The parameter: mc = 1 - m as value + low part (exact for the complement
// entries; for the plain ones the rounding of 1 - m is the low part), and m.
// Every condition on m is tested on mc.hi, which the rounding of 1 - m never
// moves across a bound (the bounds are exact in both forms).
struct Param {
    double m;
    Dd mc;
};

Param from_m(double m) {
    Param p{m, {1.0 - m, 0.0}};
    if (std::isfinite(m)) two_sum(1.0, -m, p.mc.hi, p.mc.lo);
    return p;
}

Param from_mc(double mc) { return {1.0 - mc, {mc, 0.0}}; }

// The characteristic: nc = 1 - n likewise, and the sign of n itself (1 - n
// rounds to 1 for |n| < 2^-54, so n == 0 and n < 0 are read from n).
struct Charac {
    Dd nc;
    int sign;  // -1, 0, +1 (+1 for NaN, which is tested on its own)
};

Charac from_n(double n) {
    Charac c{{1.0 - n, 0.0}, n < 0.0 ? -1 : (n == 0.0 ? 0 : 1)};
    if (std::isfinite(n)) two_sum(1.0, -n, c.nc.hi, c.nc.lo);
    return c;
}

Charac from_nc(double nc) { return {{nc, 0.0}, nc > 1.0 ? -1 : (nc == 1.0 ? 0 : 1)}; }

// ------------------------------------------------------ errors, faults -----

constexpr const char* kRangeE = "-inf < m < 107374182.4";
constexpr const char* kRangeK = "-107374182.45 < m < 107374182.4";

[[noreturn, gnu::cold]] void range_fault(const char* who, const char* integral, const char* range, double m) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: m = %.17g is outside the working range of %s (%s)", who, m, integral,
                  range);
    raise_fault(text);
}

// E: fault for NaN, -inf, m >= 107374182.4; else the error for m > 1.
const char* check_e(const Param& p) {
    const double mc = p.mc.hi;
    if (std::isnan(mc) || mc == kInf || mc <= kMcLow) range_fault("ellipe", "E(m)", kRangeE, p.m);
    return mc < 0.0 ? kEllipeM : nullptr;
}

// K: fault for NaN, m >= 107374182.4, m <= -107374182.45; else the error for m > 1.
const char* check_k(const Param& p, const char* who) {
    const double mc = p.mc.hi;
    if (std::isnan(mc) || mc <= kMcLow || mc >= kMcHigh) range_fault(who, "K(m)", kRangeK, p.m);
    return mc < 0.0 ? kEllipkM : nullptr;
}

// Pi's conditions in their order (elliptic.hpp). Returns an error text, or null
// for a value; *k_only is set when Pi is K(m) itself (n == 0).
const char* check_pi(const Charac& c, const Param& p, bool* k_only) {
    const double mc = p.mc.hi, nc = c.nc.hi;
    *k_only = false;
    if (mc < 0.0) return kEllippiM;  // m > 1, +inf included, whatever n
    if (nc == 0.0) return kEllippiN;
    if (nc == kInf && std::isfinite(mc) && mc > kEps) return kElliprjP;  // n == -inf
    if (c.sign == 0) {
        check_k(p, "ellippi");  // K's faults; its error cannot arise (m <= 1 here)
        *k_only = true;
        return nullptr;
    }
    if (std::isnan(nc) || std::isnan(mc)) return kElliprjConverge;
    const bool needs_k = c.sign < 0 || (nc < 0.0 && nc >= -kEps);  // n < 0, or 1 < n <= 1 + 2^-52
    if (needs_k && mc >= kMcHigh) range_fault("ellippi", "K(m)", kRangeK, p.m);
    return nullptr;
}

// Pi where no run is needed: infinite n, m == 1, m == -inf.
bool pi_is_special(const Charac& c, const Param& p) {
    return std::isinf(c.nc.hi) || p.mc.hi == kInf || p.mc.hi == 0.0;
}

double pi_special(const Charac& c, const Param& p) {
    if (std::isinf(c.nc.hi) || p.mc.hi == kInf) return 0.0;
    return c.nc.hi > 0.0 ? kInf : -kInf;  // m == 1
}

// ------------------------------------------------------------- values ------

// The evaluations, each quantity carried with its rounding error (agm.hpp).
Dd mul(Dd x, Dd y) {
    const double p = x.hi * y.hi;
    return {p, twofold::product_error(x.hi, y.hi, p) + x.hi * y.lo + x.lo * y.hi};
}

Dd div(Dd x, Dd y) {
    const double q = x.hi / y.hi;
    const double qy = q * y.hi;
    const double residual = (x.hi - qy) - twofold::product_error(q, y.hi, qy);
    return {q, (residual + x.lo - q * y.lo) / y.hi};
}

// x (1 + ex) / (y (1 + ey)) = q (1 + eq), and ~1/q.
void quotient(double x, double ex, double y, double ey, double& q, double& eq, double& rq) {
    q = x / y;
    rq = y / x;
    const double qy = q * y;
    eq = ex - ey + ((x - qy) - twofold::product_error(q, y, qy)) / x;
}

// The AGM start (1, kc) ordered largest first and scaled by s = 2^-k so that
// the larger is in [1, 2); K = s pi/(2M) of the scaled run. The A lane has
// p0 = a0: P = 1 for m >= 0 and P = 1 - m (the swapped E) for m < 0.
struct Setup {
    agm::Start start{};
    double scale = 1.0;
    double pi_scale = 1.0;       // Pi = K L pi_scale (a power of two)
    double kc = 0.0, ekc = 0.0;  // sqrt(mc) and its relative error
};

Setup setup(const Param& p) {
    Setup s;
    agm::root_with_error(p.mc, s.kc, s.ekc);
    if (s.kc <= 1.0) {
        s.start.a0 = 1.0;
        s.start.g0 = s.kc;
        s.start.eg0 = s.ekc;
    } else {
        s.scale = std::ldexp(1.0, -std::ilogb(s.kc));
        s.start.a0 = s.kc * s.scale;
        s.start.g0 = s.scale;
        s.start.ea0 = s.ekc;
    }
    return s;
}

// A lane, E = K L: alpha0 = 1, beta0 = mc for m >= 0; alpha0 = mc, beta0 = 1
// for m < 0 (the swap, with its factor mc folded in).
void seed_e(Setup& s, const Param& p) {
    const bool positive_m = p.mc.hi <= 1.0;
    s.start.alpha_a = positive_m ? Dd{1.0, 0.0} : p.mc;
    s.start.beta_a = positive_m ? p.mc : Dd{1.0, 0.0};
}

// P lane, Pi = K L pi_scale for n != 0 (elliptic.hpp), the factors 1/(1 - n)
// and -m/(n - m) folded into the seeds. p0 = sqrt(P), in the units of the
// scaled AGM, is formed from square roots so that it neither over- nor
// underflows for any complements (sqrt(mc/nc) with nc = 1e-310 is 1e155).
// Where a seed would overflow (a subnormal 1 - n or n - m), the seeds take a
// factor 2^-200 and pi_scale = 2^200 gives it back.
void seed_pi(Setup& s, const Charac& c, const Param& p) {
    agm::Start& st = s.start;
    const double kcs = s.kc * s.scale;
    double root, eroot;
    if (c.sign < 0) {  // n < 0: alpha0 = 1, beta0 = 1/(1 - n), P = 1 - n
        st.alpha_p = {1.0, 0.0};
        st.beta_p = div({1.0, 0.0}, c.nc);
        agm::root_with_error(c.nc, root, st.ep0);
        st.p0 = root * s.scale;
        st.rp0 = 1.0 / st.p0;
    } else if (c.nc.hi > 0.0) {  // 0 < n < 1: alpha0 = 1/(1 - n), beta0 = 1, P = mc/(1 - n)
        const double seed = c.nc.hi < 0x1p-1000 ? 0x1p-200 : 1.0;
        s.pi_scale = 1.0 / seed;
        st.alpha_p = div({seed, 0.0}, c.nc);
        st.beta_p = {seed, 0.0};
        agm::root_with_error(c.nc, root, eroot);
        quotient(kcs, s.ekc, root, eroot, st.p0, st.ep0, st.rp0);
    } else {  // n > 1: alpha0 = -m/(n - m), beta0 = 0, P = mc/((n - m)/n)
        // 1, mc and nc times t, so that n and n - m cannot overflow.
        const double t = std::fmax(-c.nc.hi, p.mc.hi) > 0x1p1000 ? 0x1p-100 : 1.0;
        Dd n, m, gap;
        two_sum(t, -c.nc.hi * t, n.hi, n.lo);
        n.lo -= c.nc.lo * t;
        two_sum(t, -p.mc.hi * t, m.hi, m.lo);
        m.lo -= p.mc.lo * t;
        two_sum(p.mc.hi * t, -c.nc.hi * t, gap.hi, gap.lo);
        gap.lo += (p.mc.lo - c.nc.lo) * t;
        const double seed = gap.hi < 0x1p-1000 ? 0x1p-200 : 1.0;
        s.pi_scale = 1.0 / seed;
        const Dd ratio = div({m.hi * seed, m.lo * seed}, gap);
        st.alpha_p = {-ratio.hi, -ratio.lo};
        st.beta_p = {0.0, 0.0};
        agm::root_with_error(div(gap, n), root, eroot);
        quotient(kcs, s.ekc, root, eroot, st.p0, st.ep0, st.rp0);
    }
}

Dd k_of(const Setup& s, const agm::Means& r) { return {r.rf.hi * s.scale, r.rf.lo * s.scale}; }

double product(Dd k, Dd l) {
    const Dd v = mul(k, l);
    return v.hi + v.lo;
}

double k_value(const Param& p) {
    if (p.mc.hi == 0.0) return kInf;
    const Setup s = setup(p);
    const Dd k = k_of(s, agm::run<false, false>(s.start));
    return k.hi + k.lo;
}

double e_value(const Param& p) {
    if (p.mc.hi == 0.0) return 1.0;
    Setup s = setup(p);
    seed_e(s, p);
    const agm::Means r = agm::run<true, false>(s.start);
    return product(k_of(s, r), r.la);
}

double pi_value(const Charac& c, const Param& p) {
    if (pi_is_special(c, p)) return pi_special(c, p);
    Setup s = setup(p);
    seed_pi(s, c, p);
    const agm::Means r = agm::run<false, true>(s.start);
    return product(k_of(s, r), r.lp) * s.pi_scale + 0.0;  // +0, not -0, for m == 0 < 1 < n
}

Result<double> ellipe_at(const Param& p) {
    if (const char* err = check_e(p)) return kernel_error(err);
    return e_value(p);
}

Result<double> ellipk_at(const Param& p) {
    if (const char* err = check_k(p, "ellipk")) return kernel_error(err);
    return k_value(p);
}

Result<double> ellippi_at(const Charac& c, const Param& p) {
    bool k_only = false;
    if (const char* err = check_pi(c, p, &k_only)) return kernel_error(err);
    return k_only ? k_value(p) : pi_value(c, p);
}

}  // namespace

Result<double> ellipe(double m) { return ellipe_at(from_m(m)); }
Result<double> ellipk(double m) { return ellipk_at(from_m(m)); }
Result<double> ellippi(double n, double m) { return ellippi_at(from_n(n), from_m(m)); }

Result<double> ellipe_c(double mc) { return ellipe_at(from_mc(mc)); }
Result<double> ellipk_c(double mc) { return ellipk_at(from_mc(mc)); }
Result<double> ellippi_c(double nc, double mc) { return ellippi_at(from_nc(nc), from_mc(mc)); }

}  // namespace quorvine::numeric
