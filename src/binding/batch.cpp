#include "binding/batch.hpp"

#include <cstddef>
#include <utility>

#include "binding/errors.hpp"
#include "binding/to_python.hpp"
#include "kernels/batch.hpp"

namespace quorvine::binding {
namespace {

class ListSink final : public kernels::CurveSink {
public:
    explicit ListSink(std::size_t count) : list_(new_float_list(count)) {}

    void take(std::size_t k, FloatVector&& curve) override {
        const FloatVector owned = std::move(curve);  // released once converted
        to_python_at(list_.get(), k, owned);
    }
    bool proceed() override { return PyErr_CheckSignals() == 0; }

    PyRef release() { return std::move(list_); }

private:
    PyRef list_;
};

}  // namespace

PyRef multi_witt_mao_magnification(FloatVector l, FloatVector re, FloatVector rstar) {
    ListSink sink(re.size() * rstar.size());
    const auto complete =
        kernels::multi_witt_mao_magnification(std::move(l), std::move(re), std::move(rstar), sink);
    if (!complete) {
        raise_kernel_error(complete.error());
        return {};
    }
    if (!*complete) return {};  // a signal handler raised: its exception is pending
    return sink.release();
}

}  // namespace quorvine::binding
