// Provisional: the closed form as written, to be replaced by the exact evaluation.
#include "kernels/witt_mao.hpp"

#include <cmath>

#include "numeric/elliptic.hpp"

namespace quorvine::kernels {

Result<FloatVector> witt_mao_magnification(FloatVector l, double re, double rstar) {
    FloatVector out;
    if (l.empty()) return out;
    out.reserve(l.size());
    const double rho = rstar / re, rho2 = rho * rho;
    for (double li : l) {
        double u = rho * li, d = u - rho;
        if (std::fabs(d) < 1e-5) {
            out.push_back((2 / rho + ((rho2 + 1) / rho2) * (std::asin((rho2 - 1) / (rho2 + 1)) + 1.5707963267948966)) / 3.141592653589793);
            continue;
        }
        double g = rho + u, n = (4 * rho * u) / (g * g), s = std::sqrt(d * d + 4), k = std::sqrt(4 * n) / s, m = k * k;
        auto e = numeric::ellipe(m); if (!e) return std::unexpected(e.error());
        auto kk = numeric::ellipk(m); if (!kk) return std::unexpected(kk.error());
        auto p = numeric::ellippi(n, m); if (!p) return std::unexpected(p.error());
        double te = (g * s / (2 * rho2)) * *e, tk = (d * (4 + 0.5 * (u * u - rho2)) / (rho2 * s)) * *kk,
               tp = ((rho2 + 1) * 2 * d * d / (rho2 * g * s)) * *p;
        out.push_back((te - tk + tp) / 3.141592653589793);
    }
    return out;
}

}  // namespace quorvine::kernels
