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
//
// A short batch (its plain path: l, re and rstar given by position as exact
// lists of exact floats, at most kPlainValues values in all and as many
// curves) is computed on the calling thread from the lists as they lie, pair
// after pair, and its lists made once every pair is computed: none of the
// general path's matching, conversion, pieces or signal checks (about 100 ns:
// half of an empty call, a third of a one-element call). Its curves, its error
// (that of the lowest failing pair, every pair computed first) and its faults
// (the first faulting pair's, in pair order, as on the calling thread alone)
// are those of the general path.
#pragma once

#include <cstddef>

#include "binding/plain_path.hpp"
#include "binding/py_ref.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

PyRef multi_witt_mao_magnification(const FloatVector& l, const FloatVector& re, const FloatVector& rstar);

// Most values (separations times pairs) and most pairs of a plain batch.
inline constexpr std::size_t kPlainValues = 64;

template <>
struct PlainPath<&multi_witt_mao_magnification> {
    static constexpr bool exists = true;
    static bool call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject*& result);
};

}  // namespace quorvine::binding
