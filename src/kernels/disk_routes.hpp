// Where the uniform disk's routes meet (witt_mao.cpp), in separations l of source
// radii: the thresholds that the scalar code and the lanes
// (disk_series_lanes_body.hpp) both test, written once so that the two cannot
// drift apart (tests/test_lanes.py compares their bits).
#pragma once

namespace quorvine::kernels::disk_routes {

// Beyond the disk the closed form's terms exceed the result by about l (l + 1)
// (errors of 1e-13 at l = 20). From here on the K terms are cancelled
// algebraically (the "reduced" form), leaving terms about l times the result.
inline constexpr double kReducedFrom = 2.0;

// From here on the series in rho^2 replaces both. The reduced form's error is
// about l times its integrals' (1.7e-15 below 3, 2.8e-15 at l = 4, 5.7e-15 at
// 7.9); the series needs at most 15 terms from here (ratio 1/9 each), 8 from
// l = 8, and stays below 1e-15 (all its terms of one sign).
inline constexpr double kSeriesFrom = 3.0;

// Below this, 1 - n = (d/g)^2 is no longer a normal double; the rim limit is
// then exact to far more digits than a double holds (A - A_rim ~ |d| ln|d|).
inline constexpr double kSmallestComplement = 1e-300;

// Its square root: 1 - n = (D/G)^2 < kSmallestComplement <=> |D| < kRimRatio G.
inline constexpr double kRimRatio = 1e-150;
static_assert(kRimRatio * kRimRatio == kSmallestComplement);

}  // namespace quorvine::kernels::disk_routes
