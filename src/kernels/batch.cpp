#include "kernels/batch.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "kernels/witt_mao.hpp"
#include "numeric/parallel/pool.hpp"

namespace quorvine::kernels {
namespace {

// A batch of at most this many items, whose curves hold at most kSmallValues
// values in all, keeps its storage in the Delivery itself (a short call's
// allocations were about a third of its time); a larger one takes it from
// the heap, a curve at a time.
constexpr std::size_t kSmallItems = 8;
constexpr std::size_t kSmallValues = 64;

// The batch's storage and the calling thread's side of it: between the
// workers' items it hands the finished pieces, in item order, to the sink.
// Curve k is that of the pair (re[k / rstar.size()], rstar[k % rstar.size()]).
class Delivery final : public numeric::Supervisor {
public:
    Delivery(const FloatVector& l, const FloatVector& re, const FloatVector& rstar, CurveSink& sink)
        : l_(l),
          re_(re),
          rstar_(rstar),
          curve_count_(re.size() * rstar.size()),
          pieces_(std::max<std::size_t>(1, (l.size() + kPiece - 1) / kPiece)),
          items_(curve_count_ * pieces_),
          small_(items_ <= kSmallItems && curve_count_ * l.size() <= kSmallValues),
          sink_(sink) {
        if (small_) {
            for (std::size_t t = 0; t < items_; ++t) small_ready_[t].store(false, std::memory_order_relaxed);
            return;
        }
        curves_.resize(curve_count_);
        outcomes_.resize(items_);
        ready_ = std::make_unique<std::atomic<bool>[]>(items_);
        for (auto& curve : curves_) curve = std::make_unique_for_overwrite<double[]>(l.size());
    }

    std::size_t items() const { return items_; }

    // On any thread: item t, into storage made on the calling thread.
    void compute(std::size_t t) {
        const std::size_t k = t / pieces_, at = t % pieces_ * kPiece;
        const std::size_t count = std::min(kPiece, l_.size() - at);
        const Result<void> done = witt_mao_magnification_into(std::span(l_).subspan(at, count), re_[k / rstar_.size()],
                                                              rstar_[k % rstar_.size()], curve(k) + at);
        if (!done) outcome(t) = done.error();
        ready(t).store(true, std::memory_order_release);
    }

    // Hands over the ready pieces, asking the sink after each whether to go on.
    bool supervise() override {
        while (deliver_next()) {
            if (!sink_.proceed()) return false;
        }
        return sink_.proceed();
    }

    // Hands over every ready piece that follows the last one handed over.
    void deliver_ready() {
        while (deliver_next()) {
        }
    }

    const std::optional<KernelError>& error() const { return error_; }

private:
    double* curve(std::size_t k) { return small_ ? small_values_ + k * l_.size() : curves_[k].get(); }
    std::optional<KernelError>& outcome(std::size_t t) { return small_ ? small_outcomes_[t] : outcomes_[t]; }
    std::atomic<bool>& ready(std::size_t t) { return small_ ? small_ready_[t] : ready_[t]; }

    // Hands over the next piece if it is ready. After the first error nothing
    // more is handed over. A curve's storage on the heap is released once its
    // last piece is taken.
    bool deliver_next() {
        if (next_ == items() || !ready(next_).load(std::memory_order_acquire)) return false;
        const std::size_t k = next_ / pieces_, at = next_ % pieces_ * kPiece;
        const std::size_t count = std::min(kPiece, l_.size() - at);
        if (!error_ && outcome(next_)) error_ = outcome(next_);
        if (!error_) sink_.take(k, at, {curve(k) + at, count});
        if (!small_ && next_ % pieces_ == pieces_ - 1) curves_[k].reset();
        ++next_;
        return true;
    }

    const FloatVector& l_;
    const FloatVector& re_;
    const FloatVector& rstar_;
    const std::size_t curve_count_;
    const std::size_t pieces_;  // per curve
    const std::size_t items_;
    const bool small_;
    // On the heap (a large batch):
    std::vector<std::unique_ptr<double[]>> curves_;     // one per pair
    std::vector<std::optional<KernelError>> outcomes_;  // one per item
    std::unique_ptr<std::atomic<bool>[]> ready_;        // one per item
    // In place (a small one):
    double small_values_[kSmallValues];
    std::optional<KernelError> small_outcomes_[kSmallItems];
    std::atomic<bool> small_ready_[kSmallItems];
    CurveSink& sink_;
    std::size_t next_ = 0;
    std::optional<KernelError> error_;
};

class Collector final : public CurveSink {
public:
    Collector(std::size_t count, std::size_t length) : curves(count, FloatVector(length)) {}
    void take(std::size_t k, std::size_t at, std::span<const double> values) override {
        std::copy(values.begin(), values.end(), curves[k].begin() + static_cast<std::ptrdiff_t>(at));
    }
    bool proceed() override { return true; }
    std::vector<FloatVector> curves;
};

// Whether every curve is computed without a fault: separations finite and not
// negative, every ratio rstar / re positive and finite (witt_mao.hpp: the
// magnification is then finite, with no error and no fault).
bool ordinary(const FloatVector& l, const FloatVector& re, const FloatVector& rstar) {
    const auto finite_positive = [](double x) { return x > 0.0 && std::isfinite(x); };
    if (!std::all_of(l.begin(), l.end(), [](double x) { return x >= 0.0 && std::isfinite(x); })) return false;
    for (double einstein : re)
        for (double source : rstar)
            if (!finite_positive(source / einstein)) return false;
    return true;
}

// The map on the calling thread alone, in item order, with the same outcome as
// on the pool: a fault ends it at once (it is the lowest failing item's).
bool run_on_caller(Delivery& delivery) {
    for (std::size_t t = 0; t < delivery.items(); ++t) {
        delivery.compute(t);
        if (!delivery.supervise()) return false;
    }
    return true;
}

}  // namespace

// 1. Make every curve's storage (pair k: re outer, rstar inner).
// 2. Map the pieces over the pool (or on the caller alone, where a fault may
//    come, or where there is one piece): item t writes its piece of its curve; meanwhile the calling thread
//    hands the finished pieces to the sink in item order.
// 3. Hand over what is left; the first error, if any, is the result.
Result<bool> multi_witt_mao_magnification(const FloatVector& l, const FloatVector& re, const FloatVector& rstar,
                                          CurveSink& sink) {
    Delivery delivery(l, re, rstar, sink);
    // One item has no one to share it with: the pool's hand-over (its lock,
    // its job, its bookkeeping) would be all of the difference.
    const bool on_pool = delivery.items() > 1 && ordinary(l, re, rstar);
    const bool complete =
        on_pool ? numeric::parallel_for(delivery.items(), [&](std::size_t t) { delivery.compute(t); }, delivery)
                : run_on_caller(delivery);
    if (!complete) return false;
    delivery.deliver_ready();
    if (delivery.error()) return std::unexpected(*delivery.error());
    return true;
}

Result<std::vector<FloatVector>> multi_witt_mao_magnification(const FloatVector& l,
                                                              const FloatVector& re,
                                                              const FloatVector& rstar) {
    Collector collector(re.size() * rstar.size(), l.size());
    const auto complete =
        multi_witt_mao_magnification(l, re, rstar, collector);
    if (!complete) return std::unexpected(complete.error());
    return std::move(collector.curves);
}

}  // namespace quorvine::kernels
