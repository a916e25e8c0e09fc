// Long calls in slices, so that a pending signal (Ctrl-C) ends them promptly,
// and in a pipeline, so that they need no whole-length arrays of their own.
//
// Every routine that takes the separations l as its first argument and returns
// one value per separation computes each element from that element alone, after
// checking its other arguments. The entry therefore calls it on consecutive
// slices of l: each slice is read into one buffer that the call reuses
// (separations.hpp), computed, and its values written at once into the result
// list, made at its full length when the call starts. Between two slices it
// runs the interpreter's pending signal handlers (PyErr_CheckSignals, on the
// calling thread, with the interpreter lock held as throughout the call). If a
// handler raises (KeyboardInterrupt, or whatever the program's own handler
// raises), the call ends with that exception and what was made is released.
//
// Slice sizes follow the time they take (a steady clock), so that the interval
// between two checks is about kSliceTime whatever an element costs:
//  1. the first slice is kFirstSlice elements (the whole call if it is no
//     longer: a short call is one call of the routine);
//  2. if it took longer than kNegligibleSetup, the routine's fixed cost per
//     call (a profile table built for the call, for one) is measured by one
//     call on no separations, and slices are made long enough that it stays
//     below 1/kSetupShare of their time;
//  3. each slice is aimed at max(kSliceTime, kSetupShare * setup) from the cost
//     per element of the slice before, growing at most eightfold and never
//     beyond kSliceCap elements. The cap is what bounds the interval where the
//     cost per element jumps within a call: the far field (0.05-0.1 us an
//     element) followed by separations beside the limb (up to 45 us for the
//     limb-darkened routes), which a slice sized by the cheap ones alone would
//     take seconds over.
// A kernel error or an internal fault in a slice ends the call as the unsliced
// call would end at that separation.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

#include "binding/errors.hpp"
#include "binding/py_ref.hpp"
#include "binding/python.hpp"
#include "binding/separations.hpp"
#include "binding/to_python.hpp"
#include "numeric/core/fault.hpp"
#include "numeric/core/result.hpp"

namespace quorvine::binding {

using SteadyClock = std::chrono::steady_clock;

// The aimed-at time of one slice: the interval between two signal checks.
inline constexpr SteadyClock::duration kSliceTime = std::chrono::milliseconds(10);
// Separations in the first slice.
inline constexpr std::size_t kFirstSlice = 32;
// Most separations in a slice: 2048 at the costliest separations measured (45
// us, the limb-darkened routes within 1e-7 of the limb) take 0.09 s; at the
// cheapest (the uniform disk, 0.05 us) 0.1 ms, where a routine's call and a
// signal check cost about 0.5 us (0.5 %). The reused buffer is then 16 KiB.
inline constexpr std::size_t kSliceCap = 2048;
// Slices last at least this many times the routine's fixed cost per call (its
// share of the time then stays near 3 %).
inline constexpr double kSetupShare = 32.0;
// Fixed costs below this are not measured: they are at most 1 % of a slice.
inline constexpr SteadyClock::duration kNegligibleSetup = std::chrono::microseconds(100);

class SlicePlan {
public:
    explicit SlicePlan(std::size_t total) : total_(total) {}

    std::size_t first() const { return std::min(total_, kFirstSlice); }

    bool wants_setup(SteadyClock::duration first_time) const { return first_time > kNegligibleSetup; }
    void set_setup(SteadyClock::duration setup) { setup_ = std::chrono::duration<double>(setup).count(); }

    // Size of the next slice after one of `count` separations took `elapsed`.
    std::size_t next(std::size_t count, SteadyClock::duration elapsed) const {
        const double aim = std::max(std::chrono::duration<double>(kSliceTime).count(), kSetupShare * setup_);
        const double per_element =
            std::max(std::chrono::duration<double>(elapsed).count() - setup_, 1e-9) / static_cast<double>(count);
        const double wanted = std::min({(aim - setup_) / per_element, 8.0 * static_cast<double>(count),
                                        static_cast<double>(kSliceCap)});
        return wanted < 1.0 ? 1 : static_cast<std::size_t>(wanted);
    }

private:
    std::size_t total_;
    double setup_ = 0.0;  // seconds
};

// The storage of a short call's separations, kept from one short call to the
// next so that a call of a few elements takes no allocation of its own (a
// malloc and a free were about 5 % of a one-element uniform-disk call). Every
// call that reaches it holds the interpreter lock; a call made meanwhile (from
// an element's __float__, or a finalizer run while the result list is made)
// finds it empty or takes it, and only the storage, never a value, passes from
// one call to another.
inline constinit FloatVector short_call_spare{};
// The largest storage kept (a short call's values may come in a vector of
// their own, which could be long).
inline constexpr std::size_t kSpareCapacity = 64;

// A short call's buffer of `count` separations (count <= kFirstSlice).
inline FloatVector take_short_buffer(std::size_t count) {
    FloatVector buffer = std::exchange(short_call_spare, FloatVector{});
    buffer.resize(count);
    return buffer;
}
// Gives a buffer that no routine took back for the next short call.
inline void return_short_buffer(FloatVector&& buffer) {
    if (buffer.capacity() <= kSpareCapacity) short_call_spare = std::move(buffer);
}
// A short call's result: the list of its values (their storage kept for the
// next short call), or null with its kernel error raised.
inline PyObject* short_call_result(Result<FloatVector>& values) {
    if (!values) return raise_kernel_error(values.error()), nullptr;
    PyObject* list = to_python(*values);
    return_short_buffer(std::move(*values));
    return list;
}

// Calls routine(slice of l, rest...) over l in slices (each of rest lent to
// every call as a const lvalue: copied into a value parameter, read in place
// by a reference one), writing the values into the result list, and returns it: a
// new reference, or null with the error pending.
template <class Routine, class... Rest>
PyObject* call_in_slices(Routine&& routine, Separations& l, Rest&... rest) {
    const std::size_t total = l.size();
    SlicePlan plan(total);
    if (plan.first() == total) {
        FloatVector buffer = take_short_buffer(total);
        if (!l.read(0, total, buffer.data())) return nullptr;
        auto values = routine(std::move(buffer), std::move(rest)...);
        return short_call_result(values);
    }
    FloatVector buffer(plan.first());
    if (!l.read(0, buffer.size(), buffer.data())) return nullptr;
    PartialList result(total);
    buffer.reserve(kSliceCap);  // no allocation of its own after the start
    std::size_t done = 0;
    // One slice of `count` separations, read into the buffer already when it
    // is the first; the routine hands its values back in a vector whose
    // storage becomes the next slice's buffer (the kernels that write their
    // values over the separations return the buffer itself).
    const auto run = [&](std::size_t count) {
        buffer.resize(count);
        if (done > 0 && !l.read(done, count, buffer.data())) return false;
        auto values = routine(std::move(buffer), std::as_const(rest)...);
        if (!values) return raise_kernel_error(values.error()), false;
        check_equal_counts(values->size(), count);
        write_floats(result.get(), done, *values);
        done += count;
        result.filled = done;
        buffer = std::move(*values);
        return true;
    };
    std::size_t size = plan.first();
    auto start = SteadyClock::now();
    if (!run(size)) return nullptr;
    auto elapsed = SteadyClock::now() - start;
    if (plan.wants_setup(elapsed)) {
        start = SteadyClock::now();
        auto none = routine(FloatVector{}, std::as_const(rest)...);
        if (!none) return raise_kernel_error(none.error()), nullptr;
        plan.set_setup(SteadyClock::now() - start);
    }
    while (done < total) {
        if (PyErr_CheckSignals() < 0) return nullptr;
        size = std::min(plan.next(size, elapsed), total - done);
        start = SteadyClock::now();
        if (!run(size)) return nullptr;
        elapsed = SteadyClock::now() - start;
    }
    return result.finish();
}

}  // namespace quorvine::binding
