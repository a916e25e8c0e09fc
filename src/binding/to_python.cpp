#include "binding/to_python.hpp"

#include <cstdio>
#include <source_location>

#include "binding/errors.hpp"
#include "binding/py_ref.hpp"

namespace quorvine::binding {
namespace {

// An interpreter call that makes a result object failed (in practice: memory
// is exhausted). The interpreter's own report goes to stderr, then the fault's,
// in the form that raise_fault uses; nothing on this path allocates. Unwinding
// releases the partly built result before the boundary raises InternalFault.
[[noreturn, gnu::noinline, gnu::cold]] void fail_python_api(
    std::source_location where = std::source_location::current()) {
    PyErr_PrintEx(0);  // prints and clears; 0: sys.last_* are left alone
    std::fprintf(stderr, "quorvine: internal fault at %s:%u: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), python_api_failure_text);
    throw PythonApiFailure{};
}

PyRef new_list(std::size_t length) {
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(length)));
    if (!list) fail_python_api();
    return list;
}

}  // namespace

PyObject* to_python(double value) {
    PyObject* number = PyFloat_FromDouble(value);
    if (number == nullptr) fail_python_api();
    return number;
}

PyObject* to_python(std::span<const double> values) {
    PyRef list = new_list(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(values[i]));
    }
    return list.release();
}

PyObject* list_of(std::span<PyObject* const> items) {
    PyObject* list = new_list(items.size()).release();
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), items[i]);
    }
    return list;
}

PyRef new_float_list(std::size_t length) {
    PyRef list = new_list(length);
    PyObject_GC_UnTrack(list.get());
    return list;
}

PyObject* finish_list(PyRef list) {
    PyObject_GC_Track(list.get());
    return list.release();
}

void write_floats(PyObject* list, std::size_t at, std::span<const double> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(at + i), to_python(values[i]));
    }
}


PyObject* to_python(const std::vector<FloatVector>& curves) {
    PyRef list = new_list(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_python(curves[i]));
    }
    return list.release();
}

}  // namespace quorvine::binding
