// Error policy of the module. This is the one place it is written down;
// docs/errors.md, numeric/elliptic/elliptic.hpp and numeric/core/fault.hpp point here.
//
// Every function computes a magnification from doubles. What it does with an
// input falls in exactly one of these classes. (docs/errors.md's table of zero,
// negative and non-finite parameters, made by benchmarks/parameter_behaviour.py
// and checked by a test, lists the outcome per function and parameter.)
//
// 1. Values. A result that is a number of the mathematics, infinite or not a
//    number included, is returned as such, never raised:
//    - +inf for a ring through the lens (heyrovsky_magnification with r == l > 0;
//      a ring of bl on a separation in discrete_flux_map_heyrovsky_magnification,
//      -inf for a negative weight, NaN for a zero one): the mean of A ~ 1/u over
//      a curve through u = 0 diverges; +inf too where a finite mean exceeds the
//      largest double.
//    - NaN where the quantity has no value: a ring of radius 0 on the lens
//      (l == r == 0); a source of zero radius in the uniform-disk family
//      (rstar == 0, or re == +-inf: no disk to average over); a NaN Einstein
//      radius where the ring kernel needs none (inside its near-coincidence
//      band).
//    - 1.0 where the lens has no effect: re == 0 or rstar == +-inf in the
//      ring-based functions (heyrovsky, integrated_heyrovsky, the two flux maps
//      built on rings).
//    - Signs are taken as the formulas write them, not refused: a negative re
//      or rstar (the uniform-disk family's result changes sign, the ring
//      family's sees re/rstar squared); a negative separation in
//      witt_mao_magnification and the batch (put into the closed form as it
//      is: the value at |l| inside the disk, the negated one beyond it, a fault
//      at l = -1); l and r both negative in heyrovsky_magnification (the
//      negated mean).
// 2. InternalFault. An input outside the working range of the numerics, that
//    the kernels cannot give a meaning to, ends the call with
//    quorvine_runtime.InternalFault, after a report (text and source location)
//    on stderr (numeric/core/fault.hpp): a NaN argument (but for the near band
//    above), an infinite separation or ring radius; re == 0 or rstar == +-inf
//    in the uniform-disk family, rstar == 0 or re == +-inf in the ring-based
//    functions (an infinite or zero ratio re/rstar reaching the elliptic
//    integrals); a
//    negative separation in the limb-darkened functions and a separation and
//    radius of opposite signs in the ring-based ones; bl and bf of different
//    lengths. The class derives from BaseException, not Exception, as SystemExit
//    and KeyboardInterrupt do: a fitting loop's `except Exception` (which commonly
//    treats any error as a bad fit and goes on) must not swallow what is a wrong
//    input or a broken invariant; it stops the program unless caught by name.
//    It lives in no module attribute, so it cannot be pickled: a multiprocessing
//    worker that meets one dies (guard tasks with `except BaseException`).
// 3. RuntimeError. A kernel error (Result<T>'s KernelError: the elliptic
//    integrals' "ellippi: n cannot be 1." and the like) becomes RuntimeError with
//    exactly that text (raise_kernel_error). No finite input reaches one: the
//    kernels form the integrals' complements 1 - n, 1 - m exactly from r - l or
//    u - rho, and send everything outside numeric::ordinary_complements to the
//    checked entry points only where those must fault.
// 4. Argument errors, before any computing (binding/matching.hpp,
//    to_native.hpp): TypeError with the interpreter's customary texts; an
//    exception raised by an argument's __float__ or __index__ passes unchanged
//    (but for a TypeError of exactly that class, raised again naming the
//    argument), as does the OverflowError of an integer too large for a double.
// 5. Exhausted memory. A failed allocation of the module's own (a vector, the
//    worker pool's bookkeeping) is a C++ exception like any other: InternalFault
//    with generic_fault_text and a one-line report. A failed interpreter call
//    while the result is built (the interpreter's MemoryError) is
//    InternalFault "Python API call failed", the MemoryError printed on stderr;
//    what was built is released and the next call works. A MemoryError raised
//    while an argument converts passes unchanged (class 4).
// 6. Signals. A long call runs the interpreter's pending signal handlers about
//    every 10 ms while it computes (binding/slices.hpp, binding/batch.hpp) and
//    every 65536 elements while it converts a long argument (to_native.hpp);
//    an exception a handler raises (KeyboardInterrupt for Ctrl-C, or the
//    program's own) ends the call unchanged, with nothing returned and nothing
//    kept. So does one raised by a sequence's __len__ that is not an ordinary
//    failure of the length (KeyboardInterrupt, SystemExit, MemoryError).
// Nothing else is raised, apart from ImportError at import (lib/module.cpp: a
// second interpreter of the process) and SystemError if an interpreter call
// fails without setting an error.
//
// The fault trap at a Python function boundary.
//
// Internal faults are C++ exceptions (numeric/core/fault.hpp). They may end a routine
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
#include "numeric/core/fault.hpp"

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
