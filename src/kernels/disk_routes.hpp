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

// From here on the series in rho^2 replaces both: the reduced form costs up to
// 6e-15 below it, the series at most 8 terms above it (ratio 1/64 each).
inline constexpr double kSeriesFrom = 8.0;

// Below this, 1 - n = (d/g)^2 is no longer a normal double; the rim limit is
// then exact to far more digits than a double holds (A - A_rim ~ |d| ln|d|).
inline constexpr double kSmallestComplement = 1e-300;

// Its square root: 1 - n = (D/G)^2 < kSmallestComplement <=> |D| < kRimRatio G.
inline constexpr double kRimRatio = 1e-150;
static_assert(kRimRatio * kRimRatio == kSmallestComplement);

}  // namespace quorvine::kernels::disk_routes
