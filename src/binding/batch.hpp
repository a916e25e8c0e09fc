// The batch function's entry: the curves of kernels/batch.hpp turned into a
// list of lists while the worker pool still computes the others, and pending
// signals handled on the calling thread while it waits.
//
// The calling thread, between the pool's items or while it waits for them
// (numeric/parallel/pool.hpp, at least every 2 ms), writes each finished piece of a
// curve (at most 4096 separations) into that curve's list, in pair order, and
// after each runs the interpreter's pending signal handlers
// (PyErr_CheckSignals; the interpreter lock is held throughout the call). If a
// handler raises, the workers take no further piece, the pieces running end,
// and the call ends with that exception; the lists made so far are released.
// The result, the error of the lowest failing pair and the faults are those of
// the kernel.
#pragma once

#include "binding/py_ref.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

PyRef multi_witt_mao_magnification(const FloatVector& l, const FloatVector& re, const FloatVector& rstar);

}  // namespace quorvine::binding
