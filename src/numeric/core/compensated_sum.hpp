// A sum of many terms with its rounding carried: Neumaier's variant of Kahan's
// compensated summation (A. Neumaier 1974, ZAMM 54, 39). Each addition's
// rounding error, (sum - t) + term or (term - t) + sum with the larger of the
// two first, is exact (Knuth's TwoSum for ordered terms) and collects in carry,
// which is added once at the end; the result is the exact sum to within an ulp
// or two plus n ulps of carry's own rounding, whatever the number of terms n
// (plainly summed, the rounding of a few hundred quadrature terms reached
// 4e-15 in the limb-darkened integrals).
#pragma once

#include <cmath>

namespace quorvine::numeric {

struct CompensatedSum {
    double sum = 0.0, carry = 0.0;
    void add(double term) {
        const double t = sum + term;
        carry += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
        sum = t;
    }
    double value() const { return sum + carry; }
};

}  // namespace quorvine::numeric
