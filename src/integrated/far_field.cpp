// The far-field series of many separations (far_field.hpp), eight at a time.
//
// Per separation the work is the recurrence for the derivatives of A (2K + 1 of
// them for K terms), the Laplacian triangle (K^2 sums) and the sum over the
// moments. One separation alone leaves the processor waiting: each step of the
// recurrence needs the one before (a multiply, an add and a multiply, about 12
// cycles), as does each add of the sum. Eight separations with the same number
// of terms run the same steps side by side in vector registers
// (far_field_lanes_body.hpp, one entry per instruction set, chosen once per
// process as numeric/lanes/lanes.hpp says), so those waits
// overlap. Every lane performs the operations of the scalar code
// (kernels/disk_mean_series.cpp, FarField::operator()) in their order, each
// rounded on its own, so a value has the same bits as the scalar route's
// whatever its neighbours and whichever the registers (tests/test_far_field.py,
// tests/test_lanes.py).
#include "integrated/far_field.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "integrated/far_field_lanes.hpp"
#include "integrated/far_field_lanes_body.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::integrated {
namespace {

// Where no lane entry is chosen: the same body in portable pairs (NEON on
// aarch64, SSE2 on x86-64 under QUORVINE_LANES=scalar, scalar code elsewhere).
void far_field_eight_pairs(const double* l, double rho, int order, const double* moments, double* sums) {
    far_field_eight<2>(l, rho, order, moments, sums);
}

// The number of terms, as kernels/disk_mean_series.cpp's order_needed() takes
// it: k grows while q^k / (k (k + 1)) >= 2^-54, q^k a product of roundings.
int order_needed(double q) {
    int k = 0;
    double t = 1.0;  // q^k
    while (k < kMaxOrder && t * kernels::lanes::kInverseKK1[k] >= kernels::lanes::kTailBound) {
        ++k;
        t *= q;
    }
    return k;
}

// The same without its loop, whose exit the processor mispredicts, and without
// the division q = 1/s, s = l l, before it: each rounded product q^k is a
// non-decreasing function of q >= 0 and the rounded quotient q a non-increasing
// function of s > 0, so order_needed(1/s) does not increase with s, and it
// exceeds k exactly up to a threshold s_k. The thresholds are found once, by
// bisection over the positive doubles, and order_needed(1/s) is the number of
// them at or above s.
struct OrderThresholds {
    double s[kMaxOrder];
    OrderThresholds() {
        const auto exceeds = [](std::uint64_t bits, int k) { return order_needed(1.0 / std::bit_cast<double>(bits)) > k; };
        for (int k = 0; k < kMaxOrder; ++k) {
            // the largest positive double whose order exceeds k (at the least
            // one, 2^-1074, q is infinite and the order the largest)
            std::uint64_t lo = 1, hi = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
            if (exceeds(hi, k)) {
                s[k] = std::numeric_limits<double>::infinity();
                continue;
            }
            while (hi - lo > 1) {
                const std::uint64_t mid = lo + (hi - lo) / 2;
                (exceeds(mid, k) ? lo : hi) = mid;
            }
            s[k] = std::bit_cast<double>(lo);
        }
    }
    // Whether order_needed(1 / (l l)) is `order` (>= 1; -1 for none): l l
    // between its two thresholds.
    bool keeps(double l, int order) const {
        if (order < 1) return false;
        const double ll = l * l;
        return ll <= s[order - 1] && (order == kMaxOrder || !(ll <= s[order]));
    }
    // order_needed(1 / (l l)) for l >= 3: the thresholds compared two at a
    // time (a comparison gives -1 where it holds), the counts summed at the end
    int order(double l) const {
        typedef double Pair __attribute__((vector_size(16)));
        typedef long long Mask __attribute__((vector_size(16)));
        static_assert(kMaxOrder % 2 == 0);
        const double ll = l * l;
        const Pair at = {ll, ll};
        Mask count = {0, 0};
        for (int k = 0; k < kMaxOrder; k += 2) count += at <= Pair{s[k], s[k + 1]};
        return static_cast<int>(-(count[0] + count[1]));
    }
};

lanes::FarFieldEntry far_field_entry() {
    const auto entry = numeric::lane_entry<lanes::FarFieldEntry>(numeric::lane_instruction_set(),
                                                                 QUORVINE_LANE_ENTRIES(lanes::far_field_eight));
    return entry != nullptr ? entry : far_field_eight_pairs;
}

}  // namespace

double FarField::operator()(double l, double rho, double norm) {
    take_moments();
    alignas(16) double ls[kLanes], sums[kLanes];
    for (double& x : ls) x = l;
    const int order = order_needed(1.0 / (l * l));
    far_field_eight_pairs(ls, rho, order, moments_, sums);
    if (std::isfinite(sums[0])) return sums[0] / norm;
    // A(rho l) near the largest double (a source of 1e-300 Einstein radii, say):
    // its derivatives overflow. The series of A / A(rho l) instead, times A.
    double t[kMaxOrder + 1];
    const double a = kernels::laplacian_series_terms_relative(rho * l, l, t);
    double sum = 0.0;
    for (int k = order; k >= 0; --k) sum += t[k] * moments_[k];
    return (a * (sum / norm));
}

void FarField::many(const double* l, double rho, double norm) {
    static const lanes::FarFieldEntry entry = far_field_entry();
    static const OrderThresholds thresholds;
    // The separations by order (a counting sort, stable), so that the eight of a
    // group share it: none computes terms it does not keep.
    std::array<std::size_t, kMaxOrder + 2> start{};
    std::vector<int>& orders = orders_;
    orders.resize(at_.size());
    // Neighbouring separations mostly share their order (a light curve): the
    // last one's is tried first, and a run of one order is counted at its end.
    int last = -1;
    std::size_t run = 0;
    for (std::size_t n = 0; n < at_.size(); ++n) {
        const double li = l[at_[n]];
        const int order = thresholds.keeps(li, last) ? last : thresholds.order(li);
        if (order != last) {
            if (last >= 0) start[last + 1] += run;
            last = order, run = 0;
        }
        ++run;
        orders[n] = order;
    }
    if (last >= 0) start[last + 1] += run;
    for (int k = 1; k <= kMaxOrder + 1; ++k) start[k] += start[k - 1];
    sorted_.resize(at_.size());
    {
        std::array<std::size_t, kMaxOrder + 2> next = start;
        for (std::size_t n = 0; n < at_.size(); ++n) sorted_[next[orders[n]]++] = at_[n];
    }
    for (int order = 0; order <= kMaxOrder; ++order) {
        for (std::size_t g = start[order]; g < start[order + 1]; g += kLanes) {
            // a group's lanes past its order's last separation repeat that one
            std::size_t idx[kLanes];
            alignas(16) double ls[kLanes], sums[kLanes];
            for (int s = 0; s < kLanes; ++s) {
                idx[s] = sorted_[g + s < start[order + 1] ? g + s : start[order + 1] - 1];
                ls[s] = l[idx[s]];
            }
            entry(ls, rho, order, moments_, sums);
            for (int s = 0; s < kLanes && g + s < start[order + 1]; ++s) {
                // a non-finite sum (A(rho l) near the largest double) takes the
                // scalar route's second way
                values_[idx[s]] = std::isfinite(sums[s]) ? sums[s] / norm : (*this)(ls[s], rho, norm);
            }
        }
    }
}

}  // namespace quorvine::integrated
