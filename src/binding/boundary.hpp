// The fault trap at a Python function boundary.
//
// Internal faults are C++ exceptions (numeric/fault.hpp). They may end a routine
// anywhere below a function entry, and they are caught here and nowhere else:
//
//   quorvine::InternalFault   -> InternalFault with the fault's own text (the
//                                fault already wrote its report to stderr);
//   PythonApiFailure          -> InternalFault "Python API call failed" (also
//                                reported where it was thrown);
//   any other C++ exception   -> InternalFault with generic_fault_text, after a
//                                one-line report to stderr (it has no location);
//   null result, no error set -> SystemError (ensure_error_set).
//
// Nothing a call owns survives the unwinding: every Python reference is held by
// a PyRef and every vector by value.
#pragma once

#include <exception>
#include <utility>

#include "binding/errors.hpp"
#include "binding/python.hpp"
#include "numeric/fault.hpp"

namespace quorvine::binding {

// Writes the report of a C++ exception that is not an InternalFault: `where` is
// the Python-visible name of the boundary, `what` the exception's text or null.
void report_unexpected_exception(const char* where, const char* what) noexcept;

// Runs body() (returning a new reference or null with an error pending) and
// turns whatever C++ exception escapes it into the pending Python error.
template <class Body>
PyObject* trap_faults(const char* where, Body&& body) noexcept {
    try {
        PyObject* result = std::forward<Body>(body)();
        if (result == nullptr) ensure_error_set();
        return result;
    } catch (const InternalFault& fault) {
        raise_internal_fault(fault.what());
    } catch (const PythonApiFailure&) {
        raise_internal_fault(python_api_failure_text);
    } catch (const std::exception& unexpected) {
        report_unexpected_exception(where, unexpected.what());
        raise_internal_fault(generic_fault_text);
    } catch (...) {
        report_unexpected_exception(where, nullptr);
        raise_internal_fault(generic_fault_text);
    }
    return nullptr;
}

}  // namespace quorvine::binding
