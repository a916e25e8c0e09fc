// Conversion of routine results to new Python objects.
//
// A float vector becomes a list made at its final length and filled by position
// (no append, no resize); a vector of float vectors a list of such lists; a
// double a float. NaN and infinities become the corresponding floats.
//
// If the interpreter cannot make the list or a float, its pending error is
// printed to stderr and the conversion ends in the internal fault "Python API
// call failed" (PythonApiFailure, thrown; the function boundary raises it as
// InternalFault). The partly built list is released on the way out.
#pragma once

#include <cstddef>
#include <vector>

#include "binding/py_ref.hpp"
#include "binding/python.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

PyObject* to_python(const FloatVector& values);                // new list of floats
PyObject* to_python(const std::vector<FloatVector>& curves);   // new list of lists
PyObject* to_python(double value);                             // new float

// A list of `length` empty places, to be filled by position (to_python_at)
// before it is handed out.
PyRef new_float_list(std::size_t length);
// Fills place k of such a list with the list of one curve.
void to_python_at(PyObject* list, std::size_t k, const FloatVector& curve);

}  // namespace quorvine::binding
