#include "integrated/flux_maps.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <utility>

#include "integrated/integrated_heyrovsky.hpp"
#include "integrated/integrated_witt_mao.hpp"
#include "integrated/tabulated_profile.hpp"
#include "numeric/core/fault.hpp"

namespace quorvine::integrated {
namespace {

// Positions that do not ascend (a pair in decreasing order, or a NaN) describe
// no profile: the interpolation would read some segment and the two routes
// would integrate different functions (1.6% apart). An internal fault, after
// the length check.
void check_ascending(const FloatVector& bl) {
    for (std::size_t j = 0; j + 1 < bl.size(); ++j) {
        if (bl[j] <= bl[j + 1]) continue;
        char text[160];
        std::snprintf(text, sizeof text,
                      "table positions bl must ascend: bl[%zu] = %.17g does not follow bl[%zu] = %.17g", j + 1,
                      bl[j + 1], j, bl[j]);
        raise_fault(text);
    }
}

// The magnification does not change when the brightness is scaled: the values
// are brought to a largest of magnitude in [1, 2) by a power of two (exact for
// every normal value; a value 2^-1022 below the largest may lose digits, and
// weighs nothing beside it), so that a table of subnormal brightness (whose flux
// lost its digits: 2.0 and 0.0 for 2.2) or of brightness near the largest double
// (whose flux overflowed) is read as any other. Tables with a value that is not
// finite, or none above 0, are left as they are. The caller's table is read
// in place where it needs no scaling (the usual table, whose largest is in
// [1, 2)); else the scaled values go into `scaled`.
std::span<const double> bring_to_one(const FloatVector& bf, FloatVector& scaled) {
    double largest = 0.0;
    for (double y : bf) {
        if (!std::isfinite(y)) return bf;
        largest = std::max(largest, std::fabs(y));
    }
    if (!(largest > 0.0)) return bf;
    const int k = -std::ilogb(largest);
    if (k == 0) return bf;
    scaled.assign(bf.begin(), bf.end());
    for (double& y : scaled) y = std::ldexp(y, k);
    return scaled;
}

}  // namespace

Result<FloatVector> integrated_flux_map_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                               const FloatVector& bl, const FloatVector& bf) {
    check_equal_counts(bl.size(), bf.size());
    check_ascending(bl);
    // no separations: no value and no error (the routes' answer), and no profile
    if (l.empty()) return l;
    FloatVector scaled;
    const TabulatedProfile profile(bl, bring_to_one(bf, scaled));
    return _integrated_witt_mao_magnification(std::move(l), re, rstar, profile, profile.flux());
}

Result<FloatVector> integrated_flux_map_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                                const FloatVector& bl, const FloatVector& bf) {
    check_equal_counts(bl.size(), bf.size());
    check_ascending(bl);
    // no separations: no value and no error (the routes' answer), and no profile
    if (l.empty()) return l;
    FloatVector scaled;
    const TabulatedProfile profile(bl, bring_to_one(bf, scaled));
    return _integrated_heyrovsky_magnification(std::move(l), re, rstar, profile, profile.flux());
}

}  // namespace quorvine::integrated
