#include "numeric/cel.hpp"

#include <cmath>

#include "numeric/constants.hpp"

namespace quorvine::numeric {
namespace {

// Relative distance of the two means below which one more step finishes the
// descent: the error after a step is about the square of the distance before
// it, so 2^-27 (about sqrt of the unit roundoff) leaves errors near 2^-54.
constexpr double kSettled = 0x1p-27;

}  // namespace

double cel(double kc, double p, double a, double b) {
    // Step 0: with p > 0 the integrand's pole factor is split off by taking
    // sqrt(p) as the running third mean and b / sqrt(p) as its weight.
    double e = kc;
    double mean = 1.0;
    p = std::sqrt(p);
    b = b / p;
    for (int step = 0; step < 64; ++step) {
        // Each step maps (kc, p, a, b) to an integral of the same form whose
        // modulus is closer to 1 (Bartky's transformation).
        const double f = a;
        a = a + b / p;
        const double g = e / p;
        b = b + f * g;
        b = b + b;
        p = g + p;
        const double previous = mean;
        mean = kc + mean;
        if (std::fabs(previous - kc) <= previous * kSettled) break;
        kc = std::sqrt(e);
        kc = kc + kc;
        e = kc * mean;
    }
    return kHalfPi * (b + a * mean) / (mean * (mean + p));
}

void cel_many(std::size_t n, const double* kc, const double* p, const double* a, const double* b, double* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = cel(kc[i], p[i], a[i], b[i]);
}

}  // namespace quorvine::numeric
