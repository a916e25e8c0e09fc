#include "binding/separations.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "binding/errors.hpp"
#include "binding/py_ref.hpp"
#include "binding/to_native.hpp"

namespace quorvine::binding {
namespace {

// Whether every element of an exact list or tuple is an exact float. A long
// scan (3e7 distinct floats take about 0.2 s) runs the pending signal handlers
// every kScanCheck elements; one of them may change a list meanwhile, so its
// length is read at every step. Null with the handler's exception pending.
constexpr Py_ssize_t kScanCheck = 1 << 16;

std::optional<bool> all_exact_floats(PyObject* sequence) {
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence); ++i) {
        if (i % kScanCheck == kScanCheck - 1 && PyErr_CheckSignals() < 0) return std::nullopt;
        if (!PyFloat_CheckExact(PySequence_Fast_ITEMS(sequence)[i])) return false;
    }
    return true;
}

// A one-dimensional C-contiguous buffer of native doubles, held in `view`.
bool hold_double_buffer(PyObject* object, Py_buffer& view) {
    if (!iterates_as_its_buffer(Py_TYPE(object))) return false;
    if (PyObject_GetBuffer(object, &view, PyBUF_ND | PyBUF_FORMAT) != 0) {
        PyErr_Clear();  // the conversion in full meets whatever made it fail
        return false;
    }
    if (view.ndim == 1 && view.itemsize == sizeof(double) && view.format != nullptr &&
        std::strcmp(view.format, "d") == 0) {
        return true;
    }
    PyBuffer_Release(&view);
    return false;
}

}  // namespace

Separations::~Separations() {
    if (kind_ == Kind::buffer) PyBuffer_Release(&view_);
}

bool Separations::open(PyObject* object) {
    object_ = object;
    if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
        const std::optional<bool> floats = all_exact_floats(object);
        if (!floats) return false;
        if (*floats) {
            kind_ = PyList_CheckExact(object) ? Kind::list : Kind::tuple;
            size_ = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(object));
            return true;
        }
    }
    if (hold_double_buffer(object, view_)) {
        kind_ = Kind::buffer;
        size_ = static_cast<std::size_t>(view_.len) / sizeof(double);
        return true;
    }
    kind_ = Kind::converted;
    if (!to_float_vector(object, converted_)) return false;
    size_ = converted_.size();
    return true;
}

// The list's length is checked before each element that is not an exact float
// is converted and after (its __float__ may change the list), and once for a
// run of exact floats (reading them runs no Python code).
bool Separations::list_shortened() const {
    if (kind_ != Kind::list || PyList_GET_SIZE(object_) >= static_cast<Py_ssize_t>(size_)) return false;
    raise_text(PyExc_RuntimeError, "list changed size during iteration");
    return true;
}

bool Separations::read_items(std::size_t start, std::size_t count, double* out) {
    if (list_shortened()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* item = PySequence_Fast_ITEMS(object_)[start + i];
        if (PyFloat_CheckExact(item)) {
            out[i] = PyFloat_AS_DOUBLE(item);
            continue;
        }
        // Put there by a signal handler: converted like any element, and held
        // meanwhile.
        PyRef held = PyRef::borrow(item);
        if (!to_double(item, out[i]) || list_shortened()) return false;
    }
    return true;
}

bool Separations::read(std::size_t start, std::size_t count, double* out) {
    switch (kind_) {
        case Kind::list:
        case Kind::tuple: return read_items(start, count, out);
        case Kind::buffer:
            // An empty array may expose no storage at all (buf null), and memcpy
            // takes no null pointer even for zero bytes.
            if (count != 0) std::memcpy(out, static_cast<const double*>(view_.buf) + start, count * sizeof(double));
            return true;
        case Kind::converted:
            std::copy_n(converted_.begin() + static_cast<std::ptrdiff_t>(start), count, out);
            return true;
    }
    return true;
}

}  // namespace quorvine::binding
