#include "binding/matching.hpp"

#include <cstring>
#include <string>

#include "binding/errors.hpp"
#include "binding/py_ref.hpp"

namespace quorvine::binding {
namespace {

// Cold paths: the message formatting lives out of line, away from the loop.

[[gnu::noinline, gnu::cold]] void raise_too_many_positional(const ParameterList& parameters,
                                                            Py_ssize_t given) {
    raise_text(PyExc_TypeError,
               PyRef::steal(PyUnicode_FromFormat("%s() takes %zu positional arguments but %zd were given",
                                                 parameters.function_name, parameters.count, given))
                   .get());
}

// `keyword` goes in through %U, so even a name that cannot be encoded in UTF-8
// (a lone surrogate) is reported as given.
[[gnu::noinline, gnu::cold]] void raise_keyword_error(const ParameterList& parameters,
                                                      const char* what, PyObject* keyword) {
    raise_text(PyExc_TypeError, PyRef::steal(PyUnicode_FromFormat("%s() %s '%U'",
                                                                   parameters.function_name, what,
                                                                   keyword))
                                    .get());
}

// The names of the empty slots, quoted: 'a' / 'a' and 'b' / 'a', 'b', and 'c'.
[[gnu::noinline, gnu::cold]] void raise_missing(const ParameterList& parameters,
                                                PyObject* const* slots) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < parameters.count; ++i) missing += slots[i] == nullptr;
    std::string list;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < parameters.count; ++i) {
        if (slots[i] != nullptr) continue;
        if (listed > 0) {
            if (missing > 2) list += ',';
            list += listed + 1 == missing ? " and " : " ";
        }
        list.append("'").append(parameters.names[i]).append("'");
        ++listed;
    }
    raise_text(PyExc_TypeError,
               PyRef::steal(PyUnicode_FromFormat("%s() missing %zu required positional argument%s: %s",
                                                 parameters.function_name, missing,
                                                 missing == 1 ? "" : "s", list.c_str()))
                   .get());
}

// Index of the parameter named `keyword`, or `count` if none is. A name that
// cannot be encoded in UTF-8 equals no (ASCII) parameter name.
std::size_t find_parameter(const ParameterList& parameters, PyObject* keyword) {
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(keyword, &length);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return parameters.count;
    }
    for (std::size_t i = 0; i < parameters.count; ++i) {
        const char* name = parameters.names[i];
        if (std::strlen(name) == static_cast<std::size_t>(length) &&
            std::memcmp(name, utf8, static_cast<std::size_t>(length)) == 0) {
            return i;
        }
    }
    return parameters.count;
}

}  // namespace

// 1. More positional arguments than parameters: error, before any keyword.
// 2. Positional arguments fill the first slots.
// 3. Keywords, in the order of kwnames: unknown name or slot already filled is
//    an error (the first one ends the matching); else the slot is filled.
// 4. Any slot still empty: the "missing" error, naming all empty slots.
bool match_arguments(const ParameterList& parameters, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, PyObject** slots) {
    const auto count = static_cast<Py_ssize_t>(parameters.count);
    if (nargs > count) {
        raise_too_many_positional(parameters, nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) slots[i] = i < nargs ? args[i] : nullptr;

    const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        const std::size_t index = find_parameter(parameters, keyword);
        if (index == parameters.count) {
            raise_keyword_error(parameters, "got an unexpected keyword argument", keyword);
            return false;
        }
        if (slots[index] != nullptr) {
            raise_keyword_error(parameters, "got multiple values for argument", keyword);
            return false;
        }
        slots[index] = args[nargs + k];
    }

    if (nargs + keywords < count) {  // with every keyword matched once, a slot is empty
        raise_missing(parameters, slots);
        return false;
    }
    return true;
}

}  // namespace quorvine::binding
