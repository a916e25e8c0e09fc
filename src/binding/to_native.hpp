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
