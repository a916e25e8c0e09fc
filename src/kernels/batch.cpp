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

// The batch's storage and the calling thread's side of it: between the
// workers' items it hands the finished pieces, in item order, to the sink.
class Delivery final : public numeric::Supervisor {
public:
    Delivery(const FloatVector& l, std::vector<std::pair<double, double>> pairs, CurveSink& sink)
        : l_(l),
          pairs_(std::move(pairs)),
          pieces_(std::max<std::size_t>(1, (l.size() + kPiece - 1) / kPiece)),
          curves_(pairs_.size()),
          outcomes_(pairs_.size() * pieces_),
          ready_(std::make_unique<std::atomic<bool>[]>(outcomes_.size())),
          sink_(sink) {
        for (auto& curve : curves_) curve = std::make_unique_for_overwrite<double[]>(l.size());
    }

    std::size_t items() const { return outcomes_.size(); }

    // On any thread: item t, into storage made on the calling thread.
    void compute(std::size_t t) {
        const std::size_t k = t / pieces_, at = t % pieces_ * kPiece;
        const std::size_t count = std::min(kPiece, l_.size() - at);
        const auto [re, rstar] = pairs_[k];
        const Result<void> done =
            witt_mao_magnification_into(std::span(l_).subspan(at, count), re, rstar, curves_[k].get() + at);
        if (!done) outcomes_[t] = done.error();
        ready_[t].store(true, std::memory_order_release);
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
    // Hands over the next piece if it is ready. After the first error nothing
    // more is handed over. A curve's storage is released once its last piece
    // is taken.
    bool deliver_next() {
        if (next_ == items() || !ready_[next_].load(std::memory_order_acquire)) return false;
        const std::size_t k = next_ / pieces_, at = next_ % pieces_ * kPiece;
        const std::size_t count = std::min(kPiece, l_.size() - at);
        if (!error_ && outcomes_[next_]) error_ = outcomes_[next_];
        if (!error_) sink_.take(k, at, {curves_[k].get() + at, count});
        if (next_ % pieces_ == pieces_ - 1) curves_[k].reset();
        ++next_;
        return true;
    }

    const FloatVector& l_;
    const std::vector<std::pair<double, double>> pairs_;
    const std::size_t pieces_;                          // per curve
    std::vector<std::unique_ptr<double[]>> curves_;     // one per pair
    std::vector<std::optional<KernelError>> outcomes_;  // one per item
    std::unique_ptr<std::atomic<bool>[]> ready_;        // one per item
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
bool ordinary(const FloatVector& l, const std::vector<std::pair<double, double>>& pairs) {
    const auto finite_positive = [](double x) { return x > 0.0 && std::isfinite(x); };
    return std::all_of(l.begin(), l.end(), [](double x) { return x >= 0.0 && std::isfinite(x); }) &&
           std::all_of(pairs.begin(), pairs.end(),
                       [&](const auto& pair) { return finite_positive(pair.second / pair.first); });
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

// 1. Build the pair list in full (re outer, rstar inner) and every curve's storage.
// 2. Map the pieces over the pool (or on the caller alone, where a fault may
//    come): item t writes its piece of its curve; meanwhile the calling thread
//    hands the finished pieces to the sink in item order.
// 3. Hand over what is left; the first error, if any, is the result.
Result<bool> multi_witt_mao_magnification(FloatVector l, FloatVector re, FloatVector rstar,
                                          CurveSink& sink) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(re.size() * rstar.size());
    for (double einstein : re)
        for (double source : rstar) pairs.emplace_back(einstein, source);
    const bool on_pool = ordinary(l, pairs);

    Delivery delivery(l, std::move(pairs), sink);
    const bool complete =
        on_pool ? numeric::parallel_for(delivery.items(), [&](std::size_t t) { delivery.compute(t); }, delivery)
                : run_on_caller(delivery);
    if (!complete) return false;
    delivery.deliver_ready();
    if (delivery.error()) return std::unexpected(*delivery.error());
    return true;
}

Result<std::vector<FloatVector>> multi_witt_mao_magnification(FloatVector l, FloatVector re,
                                                              FloatVector rstar) {
    Collector collector(re.size() * rstar.size(), l.size());
    const auto complete =
        multi_witt_mao_magnification(std::move(l), std::move(re), std::move(rstar), collector);
    if (!complete) return std::unexpected(complete.error());
    return std::move(collector.curves);
}

}  // namespace quorvine::kernels
