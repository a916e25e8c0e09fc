#include "kernels/disk_mean_series.hpp"

#include <algorithm>
#include <cmath>

namespace quorvine::kernels {
namespace {

// Highest order of Delta kept. At l = 3 the k-th term is below
// 9^-k / (pi k^2) of the leading one, under 1e-17 from k = 16 on; 20 leaves room.
constexpr int kMaxOrder = 20;
constexpr int kCoefficients = 2 * kMaxOrder + 1;

// Terms dropped once q^k falls below this (q = 1/l^2): a quarter of an ulp of 1,
// the leading term, since term k is at most q^k times it (see header).
constexpr double kTailBound = 0x1p-55;

// Point-lens magnification A(u), written so that neither u^2 nor 1/u^2 overflows.
double point_lens(double u) {
    if (u < 1.0) return (u * u + 2.0) / (u * std::sqrt(u * u + 4.0));
    const double v = 1.0 / (u * u);  // 0 for huge u: A = 1
    return (1.0 + 2.0 * v) / std::sqrt(1.0 + 4.0 * v);
}

// Taylor coefficients b_j of A(w0 (1 + x)) in x, j = 0 .. count-1, w0 = u^2.
// With v = 1/w0 the ODE becomes P(x) b'(x) = -4 v^2 b(x), where
// P(x) = (1 + x)(1 + 2v + x)(1 + 4v + x). For u < 1 both sides are divided by
// v^2 (so that nothing overflows as u -> 0): P / v^2 = (1 + x)(u^2 + 2 + u^2 x)(u^2 + 4 + u^2 x).
void taylor_coefficients(double u, double* b, int count) {
    double e, a, c, rhs;  // (1 + x)(a + e x)(c + e x) b' = rhs b
    if (u < 1.0) {
        e = u * u;
        a = e + 2.0;
        c = e + 4.0;
        rhs = -4.0;
    } else {
        const double v = 1.0 / u / u;  // 0 for huge u: then b_j = 0 for j >= 1
        e = 1.0;
        a = 1.0 + 2.0 * v;
        c = 1.0 + 4.0 * v;
        rhs = -4.0 * v * v;
    }
    const double p0 = a * c, p1 = a * c + e * (a + c), p2 = e * (a + c) + e * e, p3 = e * e;
    b[0] = point_lens(u);
    for (int j = 0; j + 1 < count; ++j) {
        // coefficient of x^j in P b' + 4 v^2 b = 0
        double acc = rhs * b[j] - p1 * j * b[j];
        if (j >= 1) acc -= p2 * (j - 1) * b[j - 1];
        if (j >= 2) acc -= p3 * (j - 2) * b[j - 2];
        b[j + 1] = acc / (p0 * (j + 1));
    }
}

int order_needed(double q) {
    int k = 0;
    double t = 1.0;
    while (k < kMaxOrder && t >= kTailBound) {
        t *= q;
        ++k;
    }
    return k;
}

}  // namespace

double disk_mean_series(double u, double l) {
    const double q = 1.0 / (l * l);
    const int order = order_needed(q);
    double c[kCoefficients];
    taylor_coefficients(u, c, 2 * order + 1);
    // Delta on coefficients in x: (w0/4) Delta f = (1 + x) f'' + f', whose x^i
    // coefficient is (i + 1) [(i + 2) c_{i+2} + (i + 1) c_{i+1}]. Term k of the
    // mean is q^k c^(k)_0 / (k! (k+1)!), the factors 4^k cancelling.
    double sum = c[0], weight = 1.0;
    int live = 2 * order + 1;
    for (int k = 1; k <= order; ++k) {
        live -= 2;
        for (int i = 0; i < live; ++i) {
            c[i] = (i + 1) * ((i + 2) * c[i + 2] + (i + 1) * c[i + 1]);
        }
        weight *= q / (static_cast<double>(k) * (k + 1));
        sum += weight * c[0];
    }
    return sum;
}

}  // namespace quorvine::kernels
