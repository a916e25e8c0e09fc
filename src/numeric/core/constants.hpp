// Mathematical constants shared by the numerics, the kernels and the integrated
// magnifications: each the double nearest its exact value (std::numbers where
// the standard has it; twice and half of pi are exact scalings of it).
#pragma once

#include <numbers>

namespace quorvine::numeric {

inline constexpr double kPi = std::numbers::pi;           // 3.141592653589793
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;  // 6.283185307179586
inline constexpr double kHalfPi = 0.5 * std::numbers::pi;  // 1.5707963267948966
// pi/2 - kHalfPi, the low part of pi/2 for double-double sums.
inline constexpr double kHalfPiLow = 6.123233995736766e-17;

static_assert(kTwoPi == 6.283185307179586 && kHalfPi == 1.5707963267948966);

}  // namespace quorvine::numeric
