// The brightness profile of a caller's table: the piecewise-linear interpolation
// T(x) through the points (bl[j], bf[j]), 0 outside [bl[0], bl[n-1]]; one point
// gives bf[0] everywhere, an empty table 0 everywhere (numeric/interpolation/interpolation.hpp).
//
// For the route by parts it also gives the measure dT on (0, 1), for positions
// taken to ascend (as the interpolation takes them):
//  - the slope (bf[j+1] - bf[j]) / (bl[j+1] - bl[j]) on each segment, 0 outside;
//  - the jumps: +bf[0] where the table starts, -bf[n-1] where it ends, and
//    bf[j+1] - bf[j] wherever two positions coincide (a step), each counted where
//    it lies inside (0, 1) (a jump at x = 0 carries no weight, one at x = 1 lies
//    beyond the limb value); a segment one ulp wide inside (0, 1) is two half
//    jumps at its ends, its slope 0;
//  - T(1-), the value on the segment that reaches x = 1 from below, 0 if none.
// The breaks are the table's positions inside (0, 1). The positions must ascend
// (flux_maps.cpp checks it). value_in_piece reads a node's segment from its exact
// offset in its piece, so that segments much narrower than 1 keep their digits.
//
// The table is borrowed: the profile refers to the caller's vectors, which must
// outlive it; breaks and jumps are the only copies it makes, in place for a
// table of up to kInlineKnots positions (a short call's two allocations, about
// a tenth of its set-up, are then not made), on the heap beyond.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "integrated/profile.hpp"

namespace quorvine::integrated {

// A list of at most a capacity fixed when it is made: in place up to N
// elements, on the heap beyond. It refers to its own storage, so it is neither
// copied nor moved.
template <class T, std::size_t N>
class ShortList {
public:
    explicit ShortList(std::size_t capacity) {
        if (capacity > N) heap_.resize(capacity), data_ = heap_.data();
    }
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;

    void push_back(const T& value) { data_[size_++] = value; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    void cut_at(T* end) { size_ = static_cast<std::size_t>(end - data_); }
    std::span<const T> view() const { return {data_, size_}; }

private:
    T inline_[N];
    std::vector<T> heap_;
    T* data_ = inline_;
    std::size_t size_ = 0;
};

class TabulatedProfile final : public BrightnessProfile {
public:
    // Tables of up to this many positions keep their breaks and jumps in place.
    static constexpr std::size_t kInlineKnots = 32;

    // bl and bf of equal length (the callers check it first).
    TabulatedProfile(std::span<const double> bl, std::span<const double> bf);

    double value(double x) const override;
    // On the segment [bl[j], bl[j+1]] that holds x: bf[j] + slope ((a - bl[j]) + da),
    // a - bl[j] being 0 where the piece starts at the knot.
    double value_in_piece(double x, double a, double da) const override;
    double slope(double x, double xc) const override;
    std::span<const double> breaks() const override { return breaks_.view(); }
    std::span<const Jump> jumps() const override { return jumps_.view(); }
    double limb() const override { return limb_; }
    // By the Gauss-Legendre rule exact for the polynomial on each piece between
    // breaks, computed on first use and kept for the life of the profile (one call).
    double moment(int k) const override;

    // The total flux int_0^1 2 pi x T(x) dx, by the rule on each piece between
    // breaks (a quadratic in x there): the moment of order 0.
    double flux() const { return moment(0); }

private:
    // The segment of x, bl[0] < x < bl[n-1], as numeric::segment_of finds it.
    std::size_t segment(double x) const;

    std::span<const double> bl_, bf_;
    mutable std::size_t last_segment_ = 0;  // the segment last found
    // At most one break per position; at most two jumps per segment (two half
    // jumps at a segment one ulp wide, or one at a step) and one at each end.
    ShortList<double, kInlineKnots> breaks_;
    ShortList<Jump, 2 * kInlineKnots> jumps_;
    double limb_ = 0.0;
    mutable std::array<double, kernels::kMaxSeriesOrder + 1> moments_;  // NaN: not yet taken
};

}  // namespace quorvine::integrated
