// A routine's own plain path: the shortest form of its call, taken before the
// general one (function.hpp).
//
// A routine of the binding layer whose plainest calls can skip the general
// path's matching and conversion (the batch of curves: three short exact lists
// of exact floats) declares, beside the routine, its own version
//
//   template <> struct PlainPath<&routine> {
//       static constexpr bool exists = true;
//       static bool call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject*& result);
//   };
//
// call() returns false, having done nothing (no Python code run, no error
// set), when the call is not of that form, and the general path follows; true
// when it took the call, with the result in `result` (null with the error
// pending). Faults it throws reach the function boundary as the general path's do.
#pragma once

#include "binding/python.hpp"

namespace quorvine::binding {

template <auto Routine>
struct PlainPath {
    static constexpr bool exists = false;
};

}  // namespace quorvine::binding
