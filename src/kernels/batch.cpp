#include "kernels/batch.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "kernels/witt_mao.hpp"
#include "numeric/parallel/pool.hpp"

namespace quorvine::kernels {
namespace {

// The batch's slots and the calling thread's side of it: between the workers'
// items it hands the finished curves, in pair order, to the sink.
class Delivery final : public numeric::Supervisor {
public:
    Delivery(std::size_t count, CurveSink& sink)
        : slots_(count), ready_(std::make_unique<std::atomic<bool>[]>(count)), sink_(sink) {}

    // On a worker: the outcome of pair k.
    void store(std::size_t k, Result<FloatVector>&& curve) {
        slots_[k] = std::move(curve);
        ready_[k].store(true, std::memory_order_release);
    }

    // Hands over the ready curves, asking the sink after each whether to go on
    // (turning a curve into the caller's output takes about as long as
    // computing it, so the ready ones can keep the caller busy for long).
    bool supervise() override {
        while (deliver_next()) {
            if (!sink_.proceed()) return false;
        }
        return sink_.proceed();
    }

    // Hands over every ready curve that follows the last one handed over.
    void deliver_ready() {
        while (deliver_next()) {
        }
    }

private:
    // Hands over the next curve if it is ready. After the first error nothing
    // more is handed over; each slot is emptied as it is passed, so that a
    // curve's memory is returned as soon as it is taken.
    bool deliver_next() {
        if (next_ == slots_.size() || !ready_[next_].load(std::memory_order_acquire)) return false;
        Result<FloatVector>& slot = slots_[next_];
        if (!error_ && !slot) error_ = slot.error();
        if (!error_) sink_.take(next_, std::move(*slot));
        slot = FloatVector{};
        ++next_;
        return true;
    }

public:
    const std::optional<KernelError>& error() const { return error_; }

private:
    std::vector<Result<FloatVector>> slots_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    CurveSink& sink_;
    std::size_t next_ = 0;
    std::optional<KernelError> error_;
};

class Collector final : public CurveSink {
public:
    explicit Collector(std::size_t count) { curves.reserve(count); }
    void take(std::size_t, FloatVector&& curve) override { curves.push_back(std::move(curve)); }
    bool proceed() override { return true; }
    std::vector<FloatVector> curves;
};

}  // namespace

// 1. Build the pair list in full (re outer, rstar inner).
// 2. Map the pairs over the pool: item k copies l (the kernel consumes its
//    vector) and stores its curve or its error in slot k; meanwhile the calling
//    thread hands the finished curves to the sink in pair order.
// 3. Hand over what is left; the first error, if any, is the result.
Result<bool> multi_witt_mao_magnification(FloatVector l, FloatVector re, FloatVector rstar,
                                          CurveSink& sink) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(re.size() * rstar.size());
    for (double einstein : re)
        for (double source : rstar) pairs.emplace_back(einstein, source);

    Delivery delivery(pairs.size(), sink);
    const FloatVector& separations = l;
    const bool complete = numeric::parallel_for(
        pairs.size(),
        [&](std::size_t k) {
            delivery.store(k, witt_mao_magnification(separations, pairs[k].first, pairs[k].second));
        },
        delivery);
    if (!complete) return false;
    delivery.deliver_ready();
    if (delivery.error()) return std::unexpected(*delivery.error());
    return true;
}

Result<std::vector<FloatVector>> multi_witt_mao_magnification(FloatVector l, FloatVector re,
                                                              FloatVector rstar) {
    Collector collector(re.size() * rstar.size());
    const auto complete =
        multi_witt_mao_magnification(std::move(l), std::move(re), std::move(rstar), collector);
    if (!complete) return std::unexpected(complete.error());
    return std::move(collector.curves);
}

}  // namespace quorvine::kernels
