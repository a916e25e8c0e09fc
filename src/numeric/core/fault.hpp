// Internal faults: conditions that end a computation without a value or a
// kernel error (a parameter outside the working range of an elliptic integral,
// a failed count check, a failed interpreter call while building a result).
//
// raise_fault() writes the text and its source location to standard error at the
// moment of the fault, then throws InternalFault. The Python boundary catches it
// and raises the module's InternalFault exception with the same text.
// Which inputs end in a fault, and why the Python class derives from
// BaseException: the error policy at the top of binding/boundary.hpp.
#pragma once

#include <cstddef>
#include <exception>
#include <source_location>
#include <string>

namespace quorvine {

class InternalFault : public std::exception {
public:
    explicit InternalFault(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

[[noreturn]] void raise_fault(std::string text,
                              std::source_location where = std::source_location::current());

// Equality check of two counts; on failure the fault text has three lines:
// "assertion failed: left == right", "  left: <left>", " right: <right>".
inline void check_equal_counts(std::size_t left, std::size_t right,
                               std::source_location where = std::source_location::current());

[[noreturn]] void raise_count_mismatch(std::size_t left, std::size_t right,
                                       std::source_location where);

inline void check_equal_counts(std::size_t left, std::size_t right, std::source_location where) {
    if (left != right) raise_count_mismatch(left, right, where);
}

}  // namespace quorvine
