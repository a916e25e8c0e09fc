// Kernel results: a value or an error carrying a fixed message text.
//
// Kernels never throw for a numerical failure. They return the value, or an
// error whose text is one of the static message literals of the elliptic
// integral facility ("ellippi: n cannot be 1." and the like). The text is a
// pointer to a string literal, so an error costs no allocation and may cross
// threads freely. Conditions that are faults rather than results (a NaN reaching
// the elliptic integrals, a failed count check) are thrown as InternalFault
// (fault.hpp) and caught only at the Python function boundary.
#pragma once

#include <expected>
#include <vector>

namespace quorvine {

struct KernelError {
    const char* message;  // static storage; never freed
};

template <class T>
using Result = std::expected<T, KernelError>;

inline std::unexpected<KernelError> kernel_error(const char* message) {
    return std::unexpected<KernelError>(KernelError{message});
}

using FloatVector = std::vector<double>;

}  // namespace quorvine
