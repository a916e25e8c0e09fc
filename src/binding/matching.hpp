// Matching a call's arguments to a function's parameters.
//
// The functions of the module take positional-or-keyword parameters only, all
// of them required: no defaults, no positional-only or keyword-only parameters,
// no *args or **kwargs. Calls arrive under the fast-call-with-keywords
// convention: `args` holds the `nargs` positional arguments followed by the
// values of the keyword arguments whose names are in the tuple `kwnames` (null
// when there are none).
//
// Errors are TypeErrors with the interpreter's customary texts:
//   "{name}() takes {n} positional arguments but {m} were given"
//   "{name}() got an unexpected keyword argument '{keyword}'"
//   "{name}() got multiple values for argument '{keyword}'"
//   "{name}() missing 1 required positional argument: 'c'"
//   "{name}() missing 2 required positional arguments: 'b' and 'c'"
//   "{name}() missing 3 required positional arguments: 'a', 'b', and 'c'"
#pragma once

#include <cstddef>

#include "binding/python.hpp"

namespace quorvine::binding {

struct ParameterList {
    const char* function_name;       // the Python name, used in messages
    const char* const* names;        // parameter names (ASCII), in order
    std::size_t count;
};

// Fills slots[0 .. count) with borrowed references to the arguments. Returns
// false with a TypeError pending on the first matching error; the slots are
// then meaningless. Keyword names are compared byte for byte in UTF-8.
bool match_arguments(const ParameterList& parameters, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** slots);

}  // namespace quorvine::binding
