// Long calls in slices, so that a pending signal (Ctrl-C) ends them promptly.
//
// Every routine that takes the separations l as its first argument and returns
// one value per separation computes each element from that element alone, after
// checking its other arguments. The entry therefore calls it on consecutive
// slices of l and gathers their values in order; between two slices it runs the interpreter's pending signal handlers
// (PyErr_CheckSignals, on the calling thread, with the interpreter lock held as
// throughout the call). If a handler raises (KeyboardInterrupt, or whatever the
// program's own handler raises), the call ends with that exception and what
// was computed is released.
//
// Slice sizes follow the time they take (a steady clock), so that the interval
// between two checks is about kSliceTime whatever an element costs:
//  1. the first slice is kFirstSlice elements (the whole call if it is no
//     longer); if the whole call, at that rate, would take less than
//     kSliceTime, the rest is one slice and nothing is checked;
//  2. otherwise the routine's fixed cost per call (a profile table built for
//     the call, for one) is measured by one call on no separations, and the
//     slices are made long enough that it stays below 1/kSetupShare of the
//     time: each slice is aimed at max(kSliceTime, kSetupShare * setup) from
//     the cost per element of the slice before, growing at most eightfold.
// A kernel error or an internal fault in a slice ends the call as the unsliced
// call would end at that separation.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

#include "binding/errors.hpp"
#include "binding/python.hpp"
#include "binding/to_python.hpp"
#include "numeric/core/fault.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

using SteadyClock = std::chrono::steady_clock;

// The aimed-at time of one slice: the interval between two signal checks.
inline constexpr SteadyClock::duration kSliceTime = std::chrono::milliseconds(10);
// Separations in the first slice.
inline constexpr std::size_t kFirstSlice = 32;
// Slices last at least this many times the routine's fixed cost per call (its
// share of the time then stays near 3 %).
inline constexpr double kSetupShare = 32.0;
// Fixed costs below this are not measured: they are at most 1 % of a slice.
inline constexpr SteadyClock::duration kNegligibleSetup = std::chrono::microseconds(100);

class SlicePlan {
public:
    explicit SlicePlan(std::size_t total) : total_(total) {}

    std::size_t first() const { return std::min(total_, kFirstSlice); }

    // After the first slice: whether the call is long enough to be checked, and
    // whether its fixed cost should be measured.
    bool sliced(SteadyClock::duration first_time) const {
        return std::chrono::duration<double>(first_time).count() * static_cast<double>(total_) /
                   static_cast<double>(first()) >
               std::chrono::duration<double>(kSliceTime).count();
    }
    bool wants_setup(SteadyClock::duration first_time) const { return first_time > kNegligibleSetup; }
    void set_setup(SteadyClock::duration setup) { setup_ = std::chrono::duration<double>(setup).count(); }

    // Size of the next slice after one of `count` separations took `elapsed`.
    std::size_t next(std::size_t count, SteadyClock::duration elapsed) const {
        const double aim = std::max(std::chrono::duration<double>(kSliceTime).count(), kSetupShare * setup_);
        const double per_element =
            std::max(std::chrono::duration<double>(elapsed).count() - setup_, 1e-9) / static_cast<double>(count);
        const double wanted = std::min((aim - setup_) / per_element, 8.0 * static_cast<double>(count));
        return wanted < 1.0 ? 1 : static_cast<std::size_t>(wanted);
    }

private:
    std::size_t total_;
    double setup_ = 0.0;  // seconds
};

// Calls routine(slice of l, rest...) over l in slices (a copy of each of rest
// for each call), gathering the values, and returns their list: a new
// reference, or null with the error pending. The values are gathered in one
// vector reserved at the full length and turned into the list at the end, so
// that the call needs the memory that the unsliced call needs and nothing is
// allocated on the native side while the list is made.
template <class Routine, class... Rest>
PyObject* call_in_slices(Routine&& routine, FloatVector& l, Rest&... rest) {
    SlicePlan plan(l.size());
    if (plan.first() == l.size()) {
        auto values = routine(std::move(l), std::move(rest)...);
        if (!values) return raise_kernel_error(values.error()), nullptr;
        return to_python(*values);
    }
    FloatVector gathered;
    gathered.reserve(l.size());
    const auto run = [&](std::size_t count) {
        const std::size_t done = gathered.size();
        auto values = routine(FloatVector(l.begin() + done, l.begin() + done + count), Rest(rest)...);
        if (!values) return raise_kernel_error(values.error()), false;
        check_equal_counts(values->size(), count);
        gathered.insert(gathered.end(), values->begin(), values->end());
        return true;
    };
    std::size_t size = plan.first();
    auto start = SteadyClock::now();
    if (!run(size)) return nullptr;
    auto elapsed = SteadyClock::now() - start;
    if (!plan.sliced(elapsed)) {
        if (!run(l.size() - size)) return nullptr;
        return to_python(gathered);
    }
    if (plan.wants_setup(elapsed)) {
        start = SteadyClock::now();
        auto none = routine(FloatVector{}, Rest(rest)...);
        if (!none) return raise_kernel_error(none.error()), nullptr;
        plan.set_setup(SteadyClock::now() - start);
    }
    while (gathered.size() < l.size()) {
        if (PyErr_CheckSignals() < 0) return nullptr;
        size = std::min(plan.next(size, elapsed), l.size() - gathered.size());
        start = SteadyClock::now();
        if (!run(size)) return nullptr;
        elapsed = SteadyClock::now() - start;
    }
    return to_python(gathered);
}

}  // namespace quorvine::binding
