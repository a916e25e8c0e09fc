// The separations of a long call, read a slice at a time.
//
// A routine of separations (slices.hpp) is called on consecutive slices of its
// first argument. That argument is read where it lies whenever that cannot run
// Python code or fail: an exact list or tuple whose elements are all exact
// floats (checked when the call starts), or a one-dimensional buffer of native
// doubles (a NumPy array, a memoryview; the buffer is held, so it cannot be
// resized, for the length of the call). Each slice is then copied into one
// small buffer that the call reuses, so that a call of any length needs no
// whole-length array of its own (a 1e6-element call used to map about 15 MB of
// fresh pages for them). Anything else is converted in full first, as every
// other argument is (to_float_vector): its conversion may run Python code and
// fail, and such errors come before any computing.
//
// The signal handlers that run between slices may run any Python code. An
// argument read in place is read as it is when each slice starts, as iterating
// it would: values a handler writes into it are the ones the later slices
// take; a list that a handler shortens below the call's length ends the call
// with RuntimeError "list changed size during iteration", and elements beyond
// the length at the start are not read; an element that a handler replaced by
// another object goes through to_double.
#pragma once

#include <cstddef>

#include "binding/python.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

class Separations {
public:
    Separations() = default;
    Separations(const Separations&) = delete;
    Separations& operator=(const Separations&) = delete;
    ~Separations();

    // Takes the argument (borrowed: it outlives the call). False, with the
    // conversion's error pending, where to_float_vector fails.
    bool open(PyObject* object);

    // Number of separations at the start of the call.
    std::size_t size() const { return size_; }

    // Copies separations [start, start + count) to out (count <= size() -
    // start). False with an error pending.
    bool read(std::size_t start, std::size_t count, double* out);

private:
    enum class Kind { list, tuple, buffer, converted };

    bool read_items(std::size_t start, std::size_t count, double* out);
    bool list_shortened() const;

    Kind kind_ = Kind::converted;
    PyObject* object_ = nullptr;  // borrowed
    Py_buffer view_{};            // held while kind_ == buffer
    FloatVector converted_;
    std::size_t size_ = 0;
};

}  // namespace quorvine::binding
