// The far-field series of many separations (far_field.hpp), eight at a time.
//
// Per separation the work is the recurrence for the derivatives of A / A(u)
// (2K + 1 of them for K terms), the Laplacian triangle (its first entries,
// K + 1 products and sums a row from the unrolled integer coefficients of
// kernels/disk_series_lanes.hpp), the sum over the moments and the product by
// A(u). One separation alone leaves the processor waiting: each step of the
// recurrence needs the one before (a product and a sum, about 7 cycles), as
// does each add of a row and of the sum. Eight separations with the same
// number of terms run the same steps side by side in vector registers
// (far_field_lanes_body.hpp, one entry per instruction set, chosen once per
// process as numeric/lanes/lanes.hpp says), so those waits overlap, and each
// row of the triangle is summed while the recurrence goes on. Where no entry is
// chosen (QUORVINE_LANES=scalar, processors other than x86-64) the scalar loop
// far_field_scalar() runs the eight. Every lane performs that loop's
// operations in their order, each rounded on its own, so a value has the same
// bits whatever its neighbours and whichever the registers
// (tests/test_far_field.py, tests/test_lanes.py).
#include "integrated/far_field.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "integrated/far_field_lanes.hpp"
#include "kernels/disk_mean_series.hpp"
#include "kernels/disk_series_lanes.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::integrated {
namespace {

constexpr int kMaxOrder = kernels::kMaxSeriesOrder;
constexpr int kLanes = lanes::kFarFieldLanes;

// sums[s] = sum_k t_k(l[s]) mu_k over `order` terms, s < N, and quotients[s] =
// sums[s] / norm. The set-up: q = 1/l^2, and P(x) A_x = rhs A (A a function of
// x, u^2 = w0 (1 + x); P = (1 + x)(a + e x)(c + e x)) in the form of
// kernels/disk_mean_series.cpp's recurrence() for u < 1 or u >= 1 (there with
// w = 1/u^2 for its v), the coefficients of P and rhs taken over -p0, and
// A(u) = a / sqrt(c) (u >= 1) or a / (u sqrt(c)). The derivatives D_j of
// A / A(u) (D_0 = 1), each step the j-th derivative of P A_x - rhs A = 0
// solved for D_{j+1}, summing the terms of D_{j-1} and D_{j-2} first and that
// of D_j last; the terms t_k = weight_k r_k[0] with weight_k = prod_{i <= k}
// q / i^2 and r_k[0] summed from its smallest derivative up; the terms from
// the third on summed in turn, then the second and the leading one added;
// times A(u). Plain scalar code, each step taken for the N
// separations in turn; the lanes (far_field_lanes_body.hpp) do these
// operations in this order.
template <int N>
void far_field_scalar(const double* l, double rho, int order, const double* moments, double norm, double* sums,
                      double* quotients) {
    double q[N], p1[N], p2[N], p3[N], r0[N], lens[N];
    double dj[2 * kMaxOrder + 1][N];
    for (int s = 0; s < N; ++s) {
        const double u = rho * l[s];
        q[s] = 1.0 / (l[s] * l[s]);
        double e, a, c, rhs;
        if (u < 1.0) {
            e = u * u;
            a = e + 2.0;
            c = e + 4.0;
            rhs = -4.0;
            lens[s] = a / (u * std::sqrt(c));
        } else {  // u >= 1 (or NaN, as the lanes' comparison takes it)
            const double w = 1.0 / (u * u);
            e = 1.0;
            a = 1.0 + 2.0 * w;
            c = 1.0 + 4.0 * w;
            rhs = -4.0 * w * w;
            lens[s] = a / std::sqrt(c);
        }
        const double neg_inv_p0 = -(1.0 / (a * c));
        p1[s] = (a * c + e * (a + c)) * neg_inv_p0;
        p2[s] = (e * (a + c) + e * e) * neg_inv_p0;
        p3[s] = (e * e) * neg_inv_p0;
        r0[s] = rhs * neg_inv_p0;
        dj[0][s] = 1.0;  // the derivatives of A / A(u)
    }
    const int count = 2 * order + 1;
    for (int j = 0; j + 1 < count; ++j) {
        const double jd = j;
        const double c1 = (jd - 1.0) * jd, c2 = (jd - 2.0) * (jd - 1.0) * jd;
        for (int s = 0; s < N; ++s) {
            double acc = (p1[s] * jd - r0[s]) * dj[j][s];
            if (j >= 2) acc = (p2[s] * c1 * dj[j - 1][s] + p3[s] * c2 * dj[j - 2][s]) + acc;
            else if (j == 1) acc = p2[s] * c1 * dj[j - 1][s] + acc;
            dj[j + 1][s] = acc;
        }
    }
    double weight[N], first[N], rest[N], sum[N];
    for (int s = 0; s < N; ++s) weight[s] = 1.0, first[s] = 0.0, rest[s] = 0.0;
    for (int k = 1; k <= order; ++k) {
        for (int s = 0; s < N; ++s) {
            double row = kernels::lanes::kTriangle.c[k][0] * dj[k][s];
            for (int i = 1; i < k; ++i) row = row + kernels::lanes::kTriangle.c[k][i] * dj[k + i][s];
            row = row + dj[2 * k][s];  // T_k(2k) = 1
            weight[s] = weight[s] * (q[s] * kernels::lanes::kInverseKK[k]);
            const double term = (weight[s] * row) * moments[k];
            if (k == 1) first[s] = term;
            else rest[s] = rest[s] + term;
        }
    }
    for (int s = 0; s < N; ++s) sum[s] = (rest[s] + first[s]) + moments[0];  // t_0 = 1
    for (int s = 0; s < N; ++s) sums[s] = sum[s] * lens[s], quotients[s] = sums[s] / norm;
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
    // order_needed(1 / (l l)) for l >= 3: the thresholds at or above l l, counted
    int order(double l) const {
        const double ll = l * l;
        int count = 0;
        for (int k = 0; k < kMaxOrder; ++k) count += ll <= s[k];
        return count;
    }
};

}  // namespace

double FarField::operator()(double l, double rho, double norm) {
    take_moments();
    const int order = order_needed(1.0 / (l * l));
    double direct, quotient;
    far_field_scalar<1>(&l, rho, order, moments_, norm, &direct, &quotient);
    if (std::isfinite(direct)) return quotient;
    // A(rho l) near the largest double (a source of 1e-300 Einstein radii, say):
    // its derivatives overflow. The series of A / A(rho l) instead, times A.
    double t[kMaxOrder + 1];
    const double a = kernels::laplacian_series_terms_relative(rho * l, l, t);
    double sum = 0.0;
    for (int k = order; k >= 0; --k) sum += t[k] * moments_[k];
    return (a * (sum / norm));
}

void FarField::many(const double* l, double rho, double norm, double* values) {
    // null for the scalar set and on processors other than x86-64: the scalar loop
    static const lanes::FarFieldEntry entry = numeric::lane_entry<lanes::FarFieldEntry>(
        numeric::lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::far_field_eight));
    static const OrderThresholds thresholds;
    // The separations as runs of one order (neighbouring separations mostly
    // share it, as on a light curve: the last one's is tried first), so that the
    // eight of a group share it: none computes terms it does not keep.
    auto& runs = runs_;
    runs.clear();
    {
        int last = -1;
        for (std::size_t n = 0; n < at_.size(); ++n) {
            const double li = l[at_[n]];
            if (thresholds.keeps(li, last)) continue;
            last = thresholds.order(li);
            if (n > 0) runs.back().end = n;
            runs.push_back({last, n, at_.size()});
        }
    }
    // Where an order comes back after others (separations out of order), the
    // separations are sorted by order (a counting sort, stable) and each order
    // is one run of sorted_; else the runs are read from at_ as they stand.
    const std::size_t* list = at_.data();
    {
        std::array<bool, kMaxOrder + 1> seen{};
        bool again = false;
        for (const Run& r : runs) again = again || seen[r.order], seen[r.order] = true;
        if (again) {
            std::array<std::size_t, kMaxOrder + 2> start{};
            for (const Run& r : runs) start[r.order + 1] += r.end - r.begin;
            for (int k = 1; k <= kMaxOrder + 1; ++k) start[k] += start[k - 1];
            sorted_.resize(at_.size());
            std::array<std::size_t, kMaxOrder + 2> next = start;
            for (const Run& r : runs)
                for (std::size_t n = r.begin; n < r.end; ++n) sorted_[next[r.order]++] = at_[n];
            runs.clear();
            for (int k = 0; k <= kMaxOrder; ++k)
                if (start[k + 1] > start[k]) runs.push_back({k, start[k], start[k + 1]});
            list = sorted_.data();
        }
    }
    for (const Run& r : runs) {
        for (std::size_t g = r.begin; g < r.end; g += kLanes) {
            // a group's lanes past its run's last separation repeat that one
            std::size_t idx[kLanes];
            alignas(32) double ls[kLanes], sums[kLanes], quotients[kLanes];
            const int live = static_cast<int>(std::min<std::size_t>(kLanes, r.end - g));
            // eight separations side by side in l (a light curve's) are read
            // where they are: copied, the lanes' loads would wait for the
            // copies' stores
            const bool side_by_side = live == kLanes && list[g + kLanes - 1] - list[g] == kLanes - 1;
            for (int s = 0; s < kLanes; ++s) idx[s] = list[g + s < r.end ? g + s : r.end - 1];
            const double* group = l + list[g];
            if (!side_by_side) {
                for (int s = 0; s < kLanes; ++s) ls[s] = l[idx[s]];
                group = ls;
            }
            if (entry != nullptr) entry(group, rho, r.order, moments_, norm, sums, quotients);
            else far_field_scalar<kLanes>(group, rho, r.order, moments_, norm, sums, quotients);
            for (int s = 0; s < live; ++s) {
                // a non-finite sum (A(rho l) near the largest double) takes the
                // scalar route's second way
                values[idx[s]] = std::isfinite(sums[s]) ? quotients[s] : (*this)(group[s], rho, norm);
            }
        }
    }
}

}  // namespace quorvine::integrated
