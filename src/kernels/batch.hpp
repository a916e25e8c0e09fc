// Many uniform-disk magnification curves in one call: the Witt & Mao curve
// (witt_mao.hpp) of one list of separations for every combination of an
// Einstein radius and a source radius, computed on the process's worker pool
// (numeric/parallel/pool.hpp).
#pragma once

#include <cstddef>
#include <vector>

#include "numeric/core/result.hpp"

namespace quorvine::kernels {

// Receives the curves of a batch on the calling thread while the pool still
// computes the others, so that the caller can turn them into its own output at
// the same time; and is asked at short intervals whether to go on.
class CurveSink {
public:
    // Curve k, handed over in increasing k, each as soon as it and every curve
    // before it are ready; none after the first failing pair.
    virtual void take(std::size_t k, FloatVector&& curve) = 0;
    // Called after each curve taken and at least every few milliseconds while
    // the batch runs; false stops it: no further pair starts, the pairs running
    // end, nothing more is taken.
    virtual bool proceed() = 0;

protected:
    ~CurveSink() = default;
};

// Curve k belongs to the pair (re[i], rstar[j]) with k = i * rstar.size() + j
// (re outer, rstar inner); each holds one magnification per element of l. Every
// pair is computed before any error is looked at; the error returned is that of
// the lowest failing pair, and then the curves the sink took are not a result.
// An internal fault in any pair is rethrown on the calling thread once the map
// has ended. The value is true when every curve went to the sink, false when
// the sink stopped the batch.
Result<bool> multi_witt_mao_magnification(FloatVector l, FloatVector re, FloatVector rstar,
                                          CurveSink& sink);

// The same, collecting the curves in pair order.
Result<std::vector<FloatVector>> multi_witt_mao_magnification(FloatVector l, FloatVector re,
                                                              FloatVector rstar);

}  // namespace quorvine::kernels
