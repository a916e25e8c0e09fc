#include "integrated/discrete_flux_map.hpp"

#include <cmath>
#include <cstddef>

#include "kernels/heyrovsky.hpp"
#include "numeric/core/fault.hpp"

namespace quorvine::integrated {
namespace {

// bf M for the ring (l, r). A ring whose mean M exceeds the doubles (+inf) is
// far smaller than the Einstein radius, where M is c = re/rstar times a function
// of l and r alone (to a relative (l/c)^2, below 1e-300): M 2^-64 is then the
// mean with rstar scaled up by 2^64 (or re down), and bf M = (bf (M 2^-64)) 2^64,
// finite where a weight below 1 brings it back into the doubles. A ring of
// weight 0 adds nothing, whatever its mean (+inf on the lens).
Result<double> weighted_ring(double l, double r, double re, double rstar, double weight) {
    if (weight == 0.0) return 0.0;
    auto ring = kernels::heyrovsky_magnification(l, r, re, rstar);
    if (!ring || !std::isinf(*ring) || !(rstar > 0.0 && re > 0.0 && std::isfinite(re) && std::isfinite(rstar)))
        return ring ? Result<double>(*ring * weight) : ring;
    constexpr double kDown = 0x1p-64, kUp = 0x1p64;
    const bool rstar_up = rstar <= 0x1p900;
    auto scaled = kernels::heyrovsky_magnification(l, r, rstar_up ? re : re * kDown, rstar_up ? rstar * kUp : rstar);
    if (!scaled) return scaled;
    return (*scaled * weight) * kUp;
}

}  // namespace

// Each value over its separation, in place: no storage of its own.
Result<FloatVector> discrete_flux_map_heyrovsky_magnification(FloatVector l, double re,
                                                              double rstar, const FloatVector& bl,
                                                              const FloatVector& bf) {
    auto done = discrete_flux_map_heyrovsky_magnification_into(l, re, rstar, bl, bf, l.data());
    if (!done) return std::unexpected(done.error());
    return l;
}

Result<void> discrete_flux_map_heyrovsky_magnification_into(std::span<const double> l, double re, double rstar,
                                                            std::span<const double> bl,
                                                            std::span<const double> bf, double* out) {
    check_equal_counts(bl.size(), bf.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        const double li = l[i];
        // Rings in their given order; each product rounded, then added.
        double sum = 0.0;
        for (std::size_t j = 0; j < bl.size(); ++j) {
            auto ring = weighted_ring(li, bl[j], re, rstar, bf[j]);
            if (!ring) return std::unexpected(ring.error());
            sum = sum + *ring;
        }
        out[i] = sum;
    }
    return {};
}

}  // namespace quorvine::integrated
