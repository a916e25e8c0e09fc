#include "numeric/elliptic/cel.hpp"

#include <cmath>

#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/core/constants.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::numeric {
namespace {

using cel_descent::kMaxSteps;
using cel_descent::kSettled;

// N integrals of one modulus kc: p, a, b in, the values out in a. The stopping
// test looks at kc and the mean alone, so the N integrals take the same steps and
// share the square root of each; every value is bit for bit that of its own call.
template <int N>
void descend(double kc, double (&p)[N], double (&a)[N], double (&b)[N]) {
    // Step 0: with p > 0 the integrand's pole factor is split off by taking
    // sqrt(p) as the running third mean and b / sqrt(p) as its weight.
    double e = kc;
    double mean = 1.0;
    for (int j = 0; j < N; ++j) {
        p[j] = std::sqrt(p[j]);
        b[j] = b[j] / p[j];
    }
    for (int step = 0; step < kMaxSteps; ++step) {
        // Each step maps (kc, p, a, b) to an integral of the same form whose
        // modulus is closer to 1 (Bartky's transformation).
        for (int j = 0; j < N; ++j) {
            const double f = a[j];
            // One reciprocal serves both quotients by p (b/p, e/p): the divider
            // bounds the speed in vector lanes, and the extra rounding did not
            // move the kernels' worst errors against their 40-digit references.
            const double rp = 1.0 / p[j];
            a[j] = a[j] + b[j] * rp;
            const double g = e * rp;
            b[j] = b[j] + f * g;
            b[j] = b[j] + b[j];
            p[j] = g + p[j];
        }
        const double previous = mean;
        mean = kc + mean;
        if (std::fabs(previous - kc) <= previous * kSettled) break;
        // e = (2 sqrt(e)) mean as sqrt(e) (2 mean): the same bits, a shorter
        // chain (cel_pair in cel.hpp)
        const double root = std::sqrt(e);
        kc = root + root;
        e = root * (mean + mean);
    }
    for (int j = 0; j < N; ++j) a[j] = kHalfPi * (b[j] + a[j] * mean) / (mean * (mean + p[j]));
}

}  // namespace

double cel(double kc, double p, double a, double b) {
    double pr[1] = {p}, ar[1] = {a}, br[1] = {b};
    descend<1>(kc, pr, ar, br);
    return ar[0];
}

void cel_pair_many(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                   const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    using Entry = void (*)(std::size_t, const double*, const double*, const double*, const double*, const double*,
                           const double*, const double*, double*, double*);
    static const Entry entry = lane_entry<Entry>(lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::cel_pair_many));
    if (entry != nullptr) return entry(n, kc, p1, a1, b1, p2, a2, b2, out1, out2);
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair(kc[i], p1[i], a1[i], b1[i], p2[i], a2[i], b2[i]);
        out1[i] = v.first;
        out2[i] = v.second;
    }
}

}  // namespace quorvine::numeric
