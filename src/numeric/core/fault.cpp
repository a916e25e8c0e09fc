#include "numeric/core/fault.hpp"

#include <cstdio>

namespace quorvine {

void raise_fault(std::string text, std::source_location where) {
    // One fprintf call, so that reports from concurrent worker threads do not
    // interleave within a line.
    std::fprintf(stderr, "quorvine: internal fault at %s:%u: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), text.c_str());
    throw InternalFault(std::move(text));
}

void raise_count_mismatch(std::size_t left, std::size_t right, std::source_location where) {
    raise_fault("assertion failed: left == right\n  left: " + std::to_string(left) +
                    "\n right: " + std::to_string(right),
                where);
}

}  // namespace quorvine
