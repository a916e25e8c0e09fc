// The one input check of the integrated magnifications: a separation is a
// distance. A negative (or NaN) one would send the kernels a ring or disk on the
// far side of the lens, where their closed forms do not apply and the elliptic
// integrals fault on a parameter that is not a number at some nodes and not at
// others; it ends the call with an internal fault instead, the same for every
// quadrature and every profile.
#pragma once

#include <cstdio>
#include <string>

#include "numeric/core/fault.hpp"

namespace quorvine::integrated {

inline void check_separation(double l) {
    if (l >= 0.0) return;
    char text[96];
    std::snprintf(text, sizeof text, "separation l = %.17g is not a non-negative number", l);
    raise_fault(text);
}

}  // namespace quorvine::integrated
