// Magnification of a source given as a finite set of thin rings: ring j has
// radius bl[j] (source radii) and weight bf[j]; for each separation l[i] the
// result is sum_j bf[j] * M(l[i], bl[j]), M the ring magnification
// (kernels/heyrovsky.hpp). The weights are used as given (not normalised).
#pragma once

#include <span>

#include "numeric/core/result.hpp"

namespace quorvine::integrated {

// bl and bf must have equal lengths (checked first, even for an empty l: an
// internal fault otherwise). An empty ring list gives 0.0 for every separation.
// The first ring magnification that fails ends the call with its error, and
// no values are returned.
Result<FloatVector> discrete_flux_map_heyrovsky_magnification(FloatVector l, double re,
                                                              double rstar, const FloatVector& bl,
                                                              const FloatVector& bf);
// The same values written to out[0, l.size()) (out may be l's storage), with
// the same fault and errors, allocating nothing: a short call's entry.
Result<void> discrete_flux_map_heyrovsky_magnification_into(std::span<const double> l, double re, double rstar,
                                                            std::span<const double> bl,
                                                            std::span<const double> bf, double* out);

}  // namespace quorvine::integrated
