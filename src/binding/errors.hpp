// Raising Python exceptions from the binding layer.
//
// Every exception raised here is made by calling its class with exactly one
// argument, the message text, so that its `args` is that one text and str() of
// it is the text; the instance is then set as the pending error. All functions
// are called with the interpreter lock held and never throw.
#pragma once

#include <string>

#include "binding/python.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

// Raise cls(text). If making the text or the instance fails, that failure is the
// pending error instead.
void raise_text(PyObject* cls, PyObject* text) noexcept;
void raise_text(PyObject* cls, const char* utf8_text) noexcept;

// The one exception class of the module's own, quorvine_runtime.InternalFault,
// a direct subclass of BaseException. Made on first use and kept for the life
// of the interpreter; null (with the error pending) if it cannot be made.
PyObject* internal_fault_class() noexcept;
// Drops the class of an interpreter that has been finalized, without touching
// it (lib/module.cpp); the next interpreter makes its own.
void forget_internal_fault_class() noexcept;

// Raise InternalFault(text).
void raise_internal_fault(const char* text) noexcept;

// Text of the InternalFault raised for a C++ exception that carries no fault text.
inline constexpr const char generic_fault_text[] =
    "an internal fault occurred in the native code of quorvine";

// The internal fault of a failed interpreter call while a result object is
// built. It is thrown as this empty type rather than through raise_fault: it
// happens when memory is exhausted, and the fault text of raise_fault would
// need an allocation of its own. Its report is written where it is thrown;
// the function boundary raises InternalFault(python_api_failure_text).
struct PythonApiFailure {};
inline constexpr const char python_api_failure_text[] = "Python API call failed";

// A kernel's error: RuntimeError with exactly the kernel's message.
void raise_kernel_error(const KernelError& error) noexcept;

// For an interpreter call that reported failure: if it left no error pending,
// raise SystemError "attempted to fetch exception but none was set".
void ensure_error_set() noexcept;

// Takes the pending error (clearing it) and describes it as "Type: text", for
// fault texts that must say what the interpreter reported. Empty if none.
std::string take_pending_error_text();

}  // namespace quorvine::binding
