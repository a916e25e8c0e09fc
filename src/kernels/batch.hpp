// Many uniform-disk magnification curves in one call: the Witt & Mao curve
// (witt_mao.hpp) of one list of separations for every combination of an
// Einstein radius and a source radius, computed on the process's worker pool
// (numeric/pool.hpp).
#pragma once

#include <vector>

#include "numeric/result.hpp"

namespace quorvine::kernels {

// Curve k belongs to the pair (re[i], rstar[j]) with k = i * rstar.size() + j
// (re outer, rstar inner); each holds one magnification per element of l. Every
// pair is computed before any error is looked at; the error returned is that of
// the lowest failing pair, and then no curve is returned. An internal fault in
// any pair is rethrown on the calling thread once the map has ended.
Result<std::vector<FloatVector>> multi_witt_mao_magnification(FloatVector l, FloatVector re,
                                                              FloatVector rstar);

}  // namespace quorvine::kernels
