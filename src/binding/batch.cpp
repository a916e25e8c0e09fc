#include "binding/batch.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "binding/errors.hpp"
#include "binding/function.hpp"
#include "binding/to_python.hpp"
#include "kernels/batch.hpp"
#include "kernels/witt_mao.hpp"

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

// An exact list of at most kPlainValues exact floats, read into `values`;
// false (nothing read) for anything else.
bool read_plain(PyObject* list, double* values, std::size_t& count) {
    if (!PyList_CheckExact(list)) return false;
    count = static_cast<std::size_t>(PyList_GET_SIZE(list));
    return count <= kPlainValues && detail::plain_floats(list, values);
}

}  // namespace

bool PlainPath<&multi_witt_mao_magnification>::call(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                                    PyObject*& result) {
    if (kwnames != nullptr || nargs != 3) return false;
    double l[kPlainValues], re[kPlainValues], rstar[kPlainValues];
    std::size_t length = 0, einstein = 0, source = 0;
    if (!read_plain(args[0], l, length) || !read_plain(args[1], re, einstein) ||
        !read_plain(args[2], rstar, source))
        return false;
    const std::size_t curves = einstein * source;  // at most kPlainValues^2: no overflow
    if (curves > kPlainValues || curves * length > kPlainValues) return false;
    // Reading the lists ran no Python code; from here on the call is this path's.
    double values[kPlainValues];
    std::optional<KernelError> error;
    for (std::size_t k = 0; k < curves; ++k) {
        const Result<void> done = kernels::witt_mao_magnification_into(
            std::span<const double>(l, length), re[k / source], rstar[k % source], values + k * length);
        if (!done && !error) error = done.error();
    }
    if (error) {
        raise_kernel_error(*error);
        return true;  // result stays null
    }
    // Each curve's list is whole when made (making floats runs no collection),
    // and the outer list is made last, so no list with empty places is ever
    // seen by the garbage collector.
    struct Lists {
        PyObject* made[kPlainValues];
        std::size_t count = 0;
        ~Lists() {
            for (std::size_t k = 0; k < count; ++k) Py_DECREF(made[k]);
        }
    } lists;
    for (; lists.count < curves; ++lists.count) {
        const std::size_t k = lists.count;
        lists.made[k] = to_python(std::span<const double>(values + k * length, length));
    }
    result = list_of(std::span<PyObject* const>(lists.made, curves));
    lists.count = 0;  // the outer list holds them
    return true;
}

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
