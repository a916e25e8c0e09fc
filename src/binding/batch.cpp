#include "binding/batch.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "binding/errors.hpp"
#include "binding/to_python.hpp"
#include "kernels/batch.hpp"

namespace quorvine::binding {
namespace {

// Builds the list of lists a piece at a time: each curve's list is made at its
// full length when its first piece comes, and placed in the outer list once
// its last piece is written.
class ListSink final : public kernels::CurveSink {
public:
    ListSink(std::size_t count, std::size_t length) : list_(count), length_(length) {}

    void take(std::size_t k, std::size_t at, std::span<const double> values) override {
        if (at == 0) curve_.emplace(length_);
        write_floats(curve_->get(), at, values);
        curve_->filled = at + values.size();
        if (curve_->filled == length_) {
            PyList_SET_ITEM(list_.get(), static_cast<Py_ssize_t>(k), curve_->finish());
            list_.filled = k + 1;
            curve_.reset();
        }
    }
    bool proceed() override { return PyErr_CheckSignals() == 0; }

    PyRef release() { return PyRef::steal(list_.finish()); }

private:
    PartialList list_;
    std::optional<PartialList> curve_;  // the curve being written
    std::size_t length_;
};

}  // namespace

PyRef multi_witt_mao_magnification(const FloatVector& l, const FloatVector& re, const FloatVector& rstar) {
    ListSink sink(re.size() * rstar.size(), l.size());
    const auto complete =
        kernels::multi_witt_mao_magnification(l, re, rstar, sink);
    if (!complete) {
        raise_kernel_error(complete.error());
        return {};
    }
    if (!*complete) return {};  // a signal handler raised: its exception is pending
    return sink.release();
}

}  // namespace quorvine::binding
