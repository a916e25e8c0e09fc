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
#include <span>
#include <vector>

#include "binding/py_ref.hpp"
#include "binding/python.hpp"
#include "numeric/result.hpp"

namespace quorvine::binding {

PyObject* to_python(const FloatVector& values);                // new list of floats
PyObject* to_python(const std::vector<FloatVector>& curves);   // new list of lists
PyObject* to_python(double value);                             // new float

// A list of `length` empty places, to be filled by position (write_floats, or
// PyList_SET_ITEM) before it is handed out with finish_list. Signal handlers may
// run Python code while it is filled: until then the list is kept out of the
// garbage collector's sight (gc.get_objects() would otherwise hand out a list
// with empty places).
PyRef new_float_list(std::size_t length);
PyObject* finish_list(PyRef list);
// Fills places at, at + 1, ... of such a list with floats of the values.
void write_floats(PyObject* list, std::size_t at, std::span<const double> values);

}  // namespace quorvine::binding
