#include "binding/to_native.hpp"

#include <cstring>
#include <new>
#include <stdexcept>

#include "binding/errors.hpp"
#include "binding/py_ref.hpp"

namespace quorvine::binding {
namespace {

[[gnu::noinline, gnu::cold]] void raise_not_a_sequence(PyObject* object) {
    PyRef type_name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    PyRef text;
    if (type_name && PyUnicode_Check(type_name.get())) {
        text = PyRef::steal(
            PyUnicode_FromFormat("'%U' object cannot be converted to 'Sequence'", type_name.get()));
    } else {
        PyErr_Clear();
        text = PyRef::steal(PyUnicode_FromString(
            "'<failed to extract type name>' object cannot be converted to 'Sequence'"));
    }
    raise_text(PyExc_TypeError, text.get());
}

// The reported length is a hint only: a sequence may iterate more or fewer
// elements than its __len__ says, or say something absurd. A hint that cannot
// be allocated is ignored and the vector grows as elements arrive.
void reserve_hint(FloatVector& vector, Py_ssize_t hint) {
    if (hint <= 0 || static_cast<std::size_t>(hint) > vector.max_size()) return;
    try {
        vector.reserve(static_cast<std::size_t>(hint));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

// Long conversions run the interpreter's pending signal handlers every
// kConversionCheck elements (about 0.1-1 ms of conversion), so that Ctrl-C
// during the conversion of a long argument ends the call promptly; an element's
// own __float__ in Python lets the interpreter check them anyway.
constexpr std::size_t kConversionCheck = 1 << 16;

bool signals_checked(std::size_t converted) {
    return converted % kConversionCheck != 0 || PyErr_CheckSignals() == 0;
}

// Exact list: read by index, with the size read again at every step, which is
// what the list iterator does (an element's __float__ may shrink or grow the
// list). The element is held while it is converted, for the same reason.
bool from_list(PyObject* list, FloatVector& vector) {
    vector.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        if (!signals_checked(static_cast<std::size_t>(i) + 1)) return false;
        PyObject* item = PyList_GET_ITEM(list, i);
        if (PyFloat_CheckExact(item)) {
            vector.push_back(PyFloat_AS_DOUBLE(item));
            continue;
        }
        PyRef held = PyRef::borrow(item);
        double value = 0.0;
        if (!to_double(item, value)) return false;
        vector.push_back(value);
    }
    return true;
}

// Exact tuple: immutable, and it holds its elements for the whole loop.
bool from_tuple(PyObject* tuple, FloatVector& vector) {
    const Py_ssize_t size = PyTuple_GET_SIZE(tuple);
    vector.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (!signals_checked(static_cast<std::size_t>(i) + 1)) return false;
        double value = 0.0;
        if (!to_double(PyTuple_GET_ITEM(tuple, i), value)) return false;
        vector.push_back(value);
    }
    return true;
}

// Copies a C-contiguous one-dimensional buffer of native doubles. Returns false,
// with nothing pending, when the object does not offer one; the general path
// then meets whatever made the request fail.
bool from_double_buffer(PyObject* object, FloatVector& vector) {
    if (!iterates_as_its_buffer(Py_TYPE(object))) return false;
    Py_buffer view;
    if (PyObject_GetBuffer(object, &view, PyBUF_ND | PyBUF_FORMAT) != 0) {
        PyErr_Clear();
        return false;
    }
    const bool usable = view.ndim == 1 && view.itemsize == sizeof(double) && view.format != nullptr &&
                        std::strcmp(view.format, "d") == 0;
    if (usable) {
        try {
            const auto* first = static_cast<const double*>(view.buf);
            vector.assign(first, first + view.len / static_cast<Py_ssize_t>(sizeof(double)));
        } catch (...) {
            PyBuffer_Release(&view);
            throw;
        }
    }
    PyBuffer_Release(&view);
    return usable;
}

// The length is only a capacity hint, and an ordinary failure of __len__ (no
// length, a TypeError or ValueError of a lazy sequence) is discarded: the
// iteration decides. Two kinds are not failures of the hint and pass unchanged:
// exceptions outside Exception (KeyboardInterrupt from a signal handler that ran
// inside __len__, SystemExit, GeneratorExit), which ask the program to stop;
// and MemoryError, which says the process is out of memory: the conversion
// would need memory next, and a MemoryError of the caller's own must not turn
// into a result.
bool hint_failure_discarded() {
    if (PyErr_ExceptionMatches(PyExc_MemoryError) || !PyErr_ExceptionMatches(PyExc_Exception)) return false;
    PyErr_Clear();
    return true;
}

// The general path: reserve the reported length, then iterate.
bool from_iteration(PyObject* object, FloatVector& vector) {
    const Py_ssize_t hint = PySequence_Size(object);
    if (hint < 0 && !hint_failure_discarded()) return false;
    reserve_hint(vector, hint);

    PyRef iterator = PyRef::steal(PyObject_GetIter(object));
    if (!iterator) return false;
    while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
        if (!signals_checked(vector.size() + 1)) return false;
        double value = 0.0;
        if (!to_double(item.get(), value)) return false;
        vector.push_back(value);
    }
    return PyErr_Occurred() == nullptr;  // null from PyIter_Next: exhausted, or failed
}

}  // namespace

bool iterates_as_its_buffer(PyTypeObject* type) {
    if (type == &PyMemoryView_Type) return true;
    return (type->tp_flags & Py_TPFLAGS_HEAPTYPE) == 0 &&
           std::strcmp(type->tp_name, "numpy.ndarray") == 0;
}

bool to_float_vector(PyObject* object, FloatVector& vector) {
    if (PyUnicode_Check(object)) {
        raise_text(PyExc_TypeError, string_refusal_text);
        return false;
    }
    if (PyList_CheckExact(object)) return from_list(object, vector);
    if (PyTuple_CheckExact(object)) return from_tuple(object, vector);
    if (!PySequence_Check(object)) {
        raise_not_a_sequence(object);
        return false;
    }
    if (from_double_buffer(object, vector)) return true;
    return from_iteration(object, vector);
}

void name_argument_error(const char* parameter) noexcept {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;  // fast exit for other classes

    PyObject *raw_type = nullptr, *raw_value = nullptr, *raw_traceback = nullptr;
    PyErr_Fetch(&raw_type, &raw_value, &raw_traceback);
    PyErr_NormalizeException(&raw_type, &raw_value, &raw_traceback);
    if (raw_value == nullptr || Py_TYPE(raw_value) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
        PyErr_Restore(raw_type, raw_value, raw_traceback);  // a subclass: unchanged
        return;
    }
    PyRef type = PyRef::steal(raw_type), original = PyRef::steal(raw_value);
    PyRef traceback = PyRef::steal(raw_traceback);

    PyRef message = PyRef::steal(PyObject_Str(original.get()));
    if (!message) return;  // str() of the error failed: that failure is raised
    PyRef text = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", parameter, message.get()));
    if (!text) return;
    PyRef named = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, text.get()));
    if (!named) return;
    // Like `raise TypeError(...) from original.__cause__`: the cause is carried
    // over (null reads as None) and __suppress_context__ is set; the original
    // itself is not linked.
    PyException_SetCause(named.get(), PyException_GetCause(original.get()));
    PyErr_SetObject(PyExc_TypeError, named.get());
}

}  // namespace quorvine::binding
