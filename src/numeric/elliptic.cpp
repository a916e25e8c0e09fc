// Provisional implementation (Carlson duplication, no special care); replaced by
// the accurate facility.
#include "numeric/elliptic.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "numeric/fault.hpp"

namespace quorvine::numeric {

double carlson_rf(double x, double y, double z) {
    for (int i = 0; i < 200; ++i) {
        double mu = (x + y + z) / 3;
        double dx = 1 - x / mu, dy = 1 - y / mu, dz = 1 - z / mu;
        if (std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz)}) < 1e-4) {
            double e2 = dx * dy - dz * dz, e3 = dx * dy * dz;
            return (1 - e2 / 10 + e3 / 14 + e2 * e2 / 24 - 3 * e2 * e3 / 44) / std::sqrt(mu);
        }
        double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        double lam = sx * sy + sy * sz + sz * sx;
        x = (x + lam) / 4; y = (y + lam) / 4; z = (z + lam) / 4;
    }
    return NAN;
}

double carlson_rj(double x, double y, double z, double p) {
    double sum = 0, fac = 1;
    for (int i = 0; i < 200; ++i) {
        double mu = (x + y + z + 2 * p) / 5;
        double dx = 1 - x / mu, dy = 1 - y / mu, dz = 1 - z / mu, dp = 1 - p / mu;
        if (std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz), std::fabs(dp)}) < 1e-4) {
            double ea = dx * (dy + dz) + dy * dz, eb = dx * dy * dz, ec = dp * dp;
            double e2 = ea - 3 * ec, e3 = eb + 2 * dp * (ea - ec);
            double s = 1 - 3 * e2 / 14 + e3 / 6 + 9 * e2 * e2 / 88;
            return 3 * sum + fac * s / (mu * std::sqrt(mu));
        }
        double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z), sp = std::sqrt(p);
        double lam = sx * sy + sy * sz + sz * sx;
        double alpha = p * (sx + sy + sz) + sx * sy * sz;
        alpha *= alpha;
        double beta = p * (p + lam) * (p + lam);
        sum += fac * carlson_rf(alpha, beta, beta);
        (void)sp;
        fac /= 4;
        x = (x + lam) / 4; y = (y + lam) / 4; z = (z + lam) / 4; p = (p + lam) / 4;
    }
    return NAN;
}

double carlson_rd(double x, double y, double z) { return carlson_rj(x, y, z, z); }

static void range_check(const char* name, double m) {
    if (std::isnan(m) || !(m < 107374182.4)) raise_fault(std::string(name) + ": m outside the working range");
}

Result<double> ellipk_c(double mc) {
    double m = 1 - mc;
    range_check("ellipk", m);
    if (m > 1) return kernel_error("ellipk: m must be less than 1.");
    return carlson_rf(0, mc, 1);
}
Result<double> ellipe_c(double mc) {
    double m = 1 - mc;
    range_check("ellipe", m);
    if (m > 1) return kernel_error("ellipe: m must be less than 1.");
    return carlson_rf(0, mc, 1) - m / 3 * carlson_rd(0, mc, 1);
}
Result<double> ellippi_c(double nc, double mc) {
    double m = 1 - mc, n = 1 - nc;
    if (m > 1) return kernel_error("ellippi: m must be less than 1.");
    if (nc == 0) return kernel_error("ellippi: n cannot be 1.");
    return carlson_rf(0, mc, 1) + n / 3 * carlson_rj(0, mc, 1, nc);
}
Result<double> ellipk(double m) { return ellipk_c(1 - m); }
Result<double> ellipe(double m) { return ellipe_c(1 - m); }
Result<double> ellippi(double n, double m) { return ellippi_c(1 - n, 1 - m); }

}  // namespace quorvine::numeric
