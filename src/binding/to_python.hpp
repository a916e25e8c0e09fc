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
#include "numeric/core/result.hpp"

namespace quorvine::binding {

PyObject* to_python(std::span<const double> values);           // new list of floats
inline PyObject* to_python(const FloatVector& values) { return to_python(std::span<const double>(values)); }
PyObject* to_python(const std::vector<FloatVector>& curves);   // new list of lists
PyObject* to_python(double value);                             // new float
// A new list of the objects, whose references it takes over once it returns
// (if it fails, they are still the caller's).
PyObject* list_of(std::span<PyObject* const> items);

// A list of `length` empty places, to be filled by position (write_floats, or
// PyList_SET_ITEM) before it is handed out with finish_list. Signal handlers may
// run Python code while it is filled: until then the list is kept out of the
// garbage collector's sight (gc.get_objects() would otherwise hand out a list
// with empty places).
PyRef new_float_list(std::size_t length);
PyObject* finish_list(PyRef list);

// A list made by new_float_list whose places [0, filled) are filled, released
// if it is still held when the call ends without it. Its length is first cut
// to the filled places: releasing it then visits only the floats made (the
// whole length of an interrupted 3e7-element call took 0.2 s to walk and free).
class PartialList {
public:
    explicit PartialList(std::size_t length) : list_(new_float_list(length)) {}
    PartialList(const PartialList&) = delete;
    PartialList& operator=(const PartialList&) = delete;
    ~PartialList() {
        if (list_) Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.get()), static_cast<Py_ssize_t>(filled));
    }

    PyObject* get() const { return list_.get(); }
    explicit operator bool() const { return static_cast<bool>(list_); }
    // Hands out the full list (finish_list).
    PyObject* finish() { return finish_list(std::move(list_)); }

    std::size_t filled = 0;

private:
    PyRef list_;
};
// Fills places at, at + 1, ... of such a list with floats of the values.
void write_floats(PyObject* list, std::size_t at, std::span<const double> values);

}  // namespace quorvine::binding
