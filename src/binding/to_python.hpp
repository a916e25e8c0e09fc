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

#include <vector>

#include "binding/python.hpp"
#include "numeric/result.hpp"

namespace quorvine::binding {

PyObject* to_python(const FloatVector& values);                // new list of floats
PyObject* to_python(const std::vector<FloatVector>& curves);   // new list of lists
PyObject* to_python(double value);                             // new float

}  // namespace quorvine::binding
