#include "integrated/flux_maps.hpp"

#include <utility>

#include "integrated/integrated_heyrovsky.hpp"
#include "integrated/integrated_witt_mao.hpp"
#include "integrated/tabulated_profile.hpp"
#include "numeric/core/fault.hpp"

namespace quorvine::integrated {

Result<FloatVector> integrated_flux_map_witt_mao_magnification(FloatVector l, double re, double rstar,
                                                               FloatVector bl, FloatVector bf) {
    check_equal_counts(bl.size(), bf.size());
    const TabulatedProfile profile(bl, bf);
    return _integrated_witt_mao_magnification(std::move(l), re, rstar, profile, profile.flux());
}

Result<FloatVector> integrated_flux_map_heyrovsky_magnification(FloatVector l, double re, double rstar,
                                                                FloatVector bl, FloatVector bf) {
    check_equal_counts(bl.size(), bf.size());
    const TabulatedProfile profile(bl, bf);
    return _integrated_heyrovsky_magnification(std::move(l), re, rstar, profile, profile.flux());
}

}  // namespace quorvine::integrated
