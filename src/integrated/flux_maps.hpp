// Integrated magnifications for a profile given as a table: positions bl
// (normalised radius) and brightnesses bf, interpolated linearly and 0 outside
// the table (tabulated_profile.hpp).
//
// Both functions check first that bl and bf have equal lengths (an internal fault
// otherwise, before anything else), then that the positions ascend (bl[j] <=
// bl[j+1], equal positions being a step; an internal fault naming the first pair
// out of order otherwise), scale the brightness by a power of two so that its
// largest is of magnitude 1 (the results do not change; tables of subnormal or
// huge brightness keep their digits), compute the table's flux N once, and hand the
// profile and N to the routine of their route: by parts over uniform disks
// (integrated_witt_mao.hpp) or the ring stack (integrated_heyrovsky.hpp). An
// empty table, or one that is 0 on [0, 1], has N = 0, and every result is NaN.
#pragma once

#include "numeric/core/result.hpp"

namespace quorvine::integrated {

Result<FloatVector> integrated_flux_map_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                               const FloatVector& bl, const FloatVector& bf);

Result<FloatVector> integrated_flux_map_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                                const FloatVector& bl, const FloatVector& bf);

}  // namespace quorvine::integrated
