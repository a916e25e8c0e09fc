// Which route a separation of a limb-darkened call takes, found once per call
// (the passes of a call then read one byte, not the series' and the far
// field's conditions again): the exact small-source series where it applies
// (limb_series.hpp), through the whole law's expansion from l = 1.5 on and
// below it from the uniform disk, through the larger sources' polynomial
// (wide) or the series' own; else the far-field series from l = 3 on
// (far_field.hpp); else the quadrature (the ring stack's rings, or the disks
// of the route by parts), which also takes every separation that is not one
// (NaN or below 0: neither series takes it).
#pragma once

#include "integrated/far_field.hpp"
#include "integrated/limb_series.hpp"

namespace quorvine::integrated {

enum Route : unsigned char { kQuadrature, kSeriesRoot, kWide, kWhole, kFar };

// The far field's separations first (most of a light curve's, and all of them
// beyond the uniform disks' l < 1.5), then the series'. series: whether the
// call takes the series at all; may_be_wide: LimbSeries::may_be_wide(rho).
inline Route route_of(double l, double rho, const FarFieldReach& far, bool series, bool may_be_wide) {
    if (far.contains(l)) return series && LimbSeries::applies(l, rho) ? kWhole : kFar;
    if (series && LimbSeries::applies(l, rho)) {
        if (!LimbSeries::needs_uniform(l)) return kWhole;
        return may_be_wide && LimbSeries::in_wide(l, rho) ? kWide : kSeriesRoot;
    }
    return kQuadrature;
}

}  // namespace quorvine::integrated
