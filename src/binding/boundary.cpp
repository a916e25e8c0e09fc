#include "binding/boundary.hpp"

#include <cstdio>

namespace quorvine::binding {

void report_unexpected_exception(const char* where, const char* what) noexcept {
    // One fprintf call, like the reports of raise_fault, so that a report is
    // never interleaved with another thread's within a line.
    std::fprintf(stderr, "quorvine: internal fault in %s: %s: %s\n", where, generic_fault_text,
                 what != nullptr ? what : "unknown C++ exception");
}

}  // namespace quorvine::binding
