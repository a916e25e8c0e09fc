// Provisional: the closed form as written, to be replaced by the exact evaluation.
#include "kernels/witt_mao.hpp"

#include <cmath>

#include "numeric/elliptic.hpp"

namespace quorvine::kernels {

Result<double> uniform_disk_magnification(double li, double rho) {
    const double rho2 = rho * rho;
    {
        double u = rho * li, d = u - rho;
        if (std::fabs(d) < 1e-5) {
            return (2 / rho + ((rho2 + 1) / rho2) * (std::asin((rho2 - 1) / (rho2 + 1)) + 1.5707963267948966)) / 3.141592653589793;
        }
        double g = rho + u, n = (4 * rho * u) / (g * g), s = std::sqrt(d * d + 4), k = std::sqrt(4 * n) / s, m = k * k;
        auto e = numeric::ellipe(m); if (!e) return std::unexpected(e.error());
        auto kk = numeric::ellipk(m); if (!kk) return std::unexpected(kk.error());
        auto p = numeric::ellippi(n, m); if (!p) return std::unexpected(p.error());
        double te = (g * s / (2 * rho2)) * *e, tk = (d * (4 + 0.5 * (u * u - rho2)) / (rho2 * s)) * *kk,
               tp = ((rho2 + 1) * 2 * d * d / (rho2 * g * s)) * *p;
        return (te - tk + tp) / 3.141592653589793;
    }
}

Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar) {
    FloatVector out;
    if (l.empty()) return out;
    out.reserve(l.size());
    const double rho = rstar / re;
    for (double li : l) {
        auto a = uniform_disk_magnification(li, rho);
        if (!a) return std::unexpected(a.error());
        out.push_back(*a);
    }
    return out;
}

}  // namespace quorvine::kernels
