#include "integrated/discrete_flux_map.hpp"

#include <cstddef>

#include "kernels/heyrovsky.hpp"
#include "numeric/core/fault.hpp"

namespace quorvine::integrated {

Result<FloatVector> discrete_flux_map_heyrovsky_magnification(FloatVector l, double re,
                                                              double rstar, FloatVector bl,
                                                              FloatVector bf) {
    check_equal_counts(bl.size(), bf.size());
    FloatVector out;
    out.reserve(l.size());
    for (double li : l) {
        // Rings in their given order; each product rounded, then added.
        double sum = 0.0;
        for (std::size_t j = 0; j < bl.size(); ++j) {
            const auto ring = kernels::heyrovsky_magnification(li, bl[j], re, rstar);
            if (!ring) return std::unexpected(ring.error());
            sum = sum + *ring * bf[j];
        }
        out.push_back(sum);
    }
    return out;
}

}  // namespace quorvine::integrated
