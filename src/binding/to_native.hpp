// Conversion of Python arguments to native values, and naming a failed argument.
//
// to_double:        a float is read directly; anything else goes through
//                   PyFloat_AsDouble (float subclasses, int, bool, objects with
//                   __float__ or __index__, numeric scalars of array libraries).
//                   No range check: NaN, infinities and negatives pass.
// to_float_vector:  a str is refused first (never iterated); an object without
//                   the sequence protocol is refused with "'{type}' object cannot
//                   be converted to 'Sequence'"; otherwise the object is iterated
//                   and each element converted by to_double, in iteration order.
//                   Its length is only a capacity hint (an ordinary failure of
//                   __len__ is discarded; KeyboardInterrupt, SystemExit and
//                   MemoryError pass). Pending signal handlers run every 65536
//                   elements, so that a long conversion can be interrupted.
//
// Both return false with the conversion's own error pending; the function entry
// then names the argument (name_argument_error).
#pragma once

#include <cstddef>
#include <utility>

#include "binding/python.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

// Text of the TypeError for a str given where a float list is expected.
inline constexpr const char string_refusal_text[] = "Unable to extract string into vector";

inline bool to_double(PyObject* object, double& value) {
    if (PyFloat_CheckExact(object)) {
        value = PyFloat_AS_DOUBLE(object);
        return true;
    }
    value = PyFloat_AsDouble(object);
    // -1.0 is also an ordinary value: it signals failure only with an error set.
    return !(value == -1.0 && PyErr_Occurred() != nullptr);
}

bool to_float_vector(PyObject* object, FloatVector& vector);

// The storage of the float-list arguments that are not separations (a flux
// map's table, the batch's lists), kept from one call to the next so that a
// short call's conversion takes no allocation of its own (a malloc and a free
// each, about a fifth of a discrete flux map's one-element call). Only the
// storage passes from one call to the next, never a value: a vector is taken
// empty, filled by to_float_vector as before, and given back when the call
// ends. Every call that reaches it holds the interpreter lock; a call made
// meanwhile (from an element's __float__) takes and gives back its own.
inline constexpr std::size_t kArgumentSpares = 4;
// The largest storage kept (8 KiB).
inline constexpr std::size_t kArgumentSpareCapacity = 1024;
inline constinit FloatVector argument_spares[kArgumentSpares]{};
inline constinit std::size_t argument_spare_count = 0;

// An empty vector, with the storage of the last one given back if any.
inline FloatVector take_argument_storage() noexcept {
    if (argument_spare_count == 0) return {};
    return std::move(argument_spares[--argument_spare_count]);
}
// Keeps a call's argument vector's storage (if small) for the next call.
inline void keep_argument_storage(FloatVector& vector) noexcept {
    if (vector.capacity() == 0 || vector.capacity() > kArgumentSpareCapacity ||
        argument_spare_count == kArgumentSpares)
        return;
    vector.clear();
    argument_spares[argument_spare_count++] = std::move(vector);
}

// Types whose iteration is known to yield, in memory order, exactly the doubles
// of a one-dimensional 'd' buffer: memoryview (which cannot be subclassed) and
// the array type of NumPy (a static type; a Python subclass, which might
// redefine __iter__, is a heap type and does not qualify).
bool iterates_as_its_buffer(PyTypeObject* type);

// With a conversion error pending: if its class is exactly TypeError, replace it
// by TypeError("argument '{parameter}': " + str(error)), whose __cause__ is the
// original's __cause__ (None if it had none) and which is not chained to the
// original. An error of any other class, TypeError subclasses included, stays
// as it is.
void name_argument_error(const char* parameter) noexcept;

}  // namespace quorvine::binding
