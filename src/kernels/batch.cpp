#include "kernels/batch.hpp"

#include <cstddef>
#include <utility>

#include "kernels/witt_mao.hpp"
#include "numeric/pool.hpp"

namespace quorvine::kernels {

// 1. Build the pair list in full (re outer, rstar inner).
// 2. Map the pairs over the pool: item k copies l (the kernel consumes its
//    vector) and stores its curve or its error in slot k.
// 3. Scan the slots in order: the first error is the result; otherwise the
//    curves move out in slot order.
Result<std::vector<FloatVector>> multi_witt_mao_magnification(FloatVector l, FloatVector re,
                                                              FloatVector rstar) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(re.size() * rstar.size());
    for (double einstein : re)
        for (double source : rstar) pairs.emplace_back(einstein, source);

    std::vector<Result<FloatVector>> slots(pairs.size());
    const FloatVector& separations = l;
    numeric::parallel_for(pairs.size(), [&](std::size_t k) {
        slots[k] = witt_mao_magnification(separations, pairs[k].first, pairs[k].second);
    });

    std::vector<FloatVector> curves;
    curves.reserve(slots.size());
    for (Result<FloatVector>& slot : slots) {
        if (!slot) return std::unexpected(slot.error());
        curves.push_back(std::move(*slot));
    }
    return curves;
}

}  // namespace quorvine::kernels
