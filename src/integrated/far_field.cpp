// The far-field series of many separations (far_field.hpp), eight at a time.
//
// Per separation the work is the recurrence for the derivatives of A (2K + 1 of
// them for K terms), the Laplacian triangle (K^2 sums) and the sum over the
// moments. One separation alone leaves the processor waiting: each step of the
// recurrence needs the one before (a multiply, an add and a multiply, about 12
// cycles), as does each add of the sum. Eight separations with the same number
// of terms run the same steps side by side in vector registers
// (far_field_lanes_body.hpp: pairs here, four doubles in far_field_avx2.cpp,
// chosen once per process as numeric/lanes/lanes.hpp says), so those waits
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

#include "integrated/far_field_lanes.hpp"
#include "integrated/far_field_lanes_body.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::integrated {
namespace {

// The registers of the baseline build: pairs (SSE2 on x86-64, NEON on aarch64,
// scalar code elsewhere). Also what QUORVINE_LANES=scalar runs.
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

// The same without its loop, whose exit the processor mispredicts: each
// rounded product is a non-decreasing function of q >= 0, so order_needed(q)
// is too, and it exceeds k exactly from a threshold q_k on. The thresholds are
// found once, by bisection over the doubles in [0, 1] (order_needed(1) is the
// largest order), and order_needed(q) is the number of them at or below q.
struct OrderThresholds {
    double q[kMaxOrder];
    OrderThresholds() {
        for (int k = 0; k < kMaxOrder; ++k) {
            // the least double in [0, 1] whose order exceeds k, by its bits
            std::uint64_t lo = 0, hi = std::bit_cast<std::uint64_t>(1.0);
            while (lo < hi) {
                const std::uint64_t mid = lo + (hi - lo) / 2;
                if (order_needed(std::bit_cast<double>(mid)) > k) hi = mid;
                else lo = mid + 1;
            }
            q[k] = std::bit_cast<double>(lo);
        }
    }
    int order(double q_in) const {
        int n = 0;
        for (int k = 0; k < kMaxOrder; ++k) n += q_in >= q[k];
        return n;
    }
};

lanes::FarFieldEntry far_field_entry() {
    const auto entry = numeric::lane_entry<lanes::FarFieldEntry>(numeric::lane_instruction_set(),
                                                                 QUORVINE_FAR_FIELD_ENTRIES);
    return entry != nullptr ? entry : far_field_eight_pairs;
}

}  // namespace

void FarField::many(const double* l, double rho, double norm) {
    static const lanes::FarFieldEntry entry = far_field_entry();
    static const OrderThresholds thresholds;
    // The separations by order (a counting sort, stable), so that the eight of a
    // group share it: none computes terms it does not keep.
    std::array<std::size_t, kMaxOrder + 2> start{};
    std::vector<int>& orders = orders_;
    orders.resize(at_.size());
    for (std::size_t n = 0; n < at_.size(); ++n) {
        const double li = l[at_[n]];
        orders[n] = thresholds.order(1.0 / (li * li));
        ++start[orders[n] + 1];
    }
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
