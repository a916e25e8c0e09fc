// The batch function's entry: the curves of kernels/batch.hpp turned into a
// list of lists while the worker pool still computes the others.
//
// The calling thread, between the pool's items or while it waits for them
// (numeric/pool.hpp, at least every 2 ms), turns each finished curve into its
// list, in pair order (the interpreter lock is held throughout the call). The
// result, the error of the lowest failing pair and the faults are those of the
// kernel; on an error or a fault the lists made so far are released.
#pragma once

#include "binding/py_ref.hpp"
#include "numeric/result.hpp"

namespace quorvine::binding {

PyRef multi_witt_mao_magnification(FloatVector l, FloatVector re, FloatVector rstar);

}  // namespace quorvine::binding
