// The far-field series of many separations (far_field.hpp), eight at a time.
//
// Per separation the work is the recurrence for the derivatives of A (2K + 1 of
// them for K terms), the Laplacian triangle (K^2 sums) and the sum over the
// moments. One separation alone leaves the processor waiting: each step of the
// recurrence needs the one before (a multiply, an add and a multiply, about 12
// cycles), as does each add of the sum. Eight separations with the same number
// of terms run the same steps side by side in vector registers (GCC vector
// extensions, 2 doubles each: SSE2 on x86-64, NEON on aarch64, scalar code
// elsewhere), so those waits overlap. Every lane performs the operations of the
// scalar code (kernels/disk_mean_series.cpp, FarField::operator()) in their
// order, each rounded on its own, so a value has the same bits as the scalar
// route's whatever its neighbours (tests/test_far_field.py).
#include "integrated/far_field.hpp"

#include <array>
#include <cmath>

#include "kernels/disk_series_lanes.hpp"

namespace quorvine::integrated {
namespace {

constexpr int kMaxOrder = kernels::kMaxSeriesOrder;
constexpr int kCoefficients = 2 * kMaxOrder + 1;
constexpr int kLanes = 8;
constexpr int kRegs = kLanes / 2;

typedef double Pair __attribute__((vector_size(16)));

inline Pair splat(double x) { return Pair{x, x}; }

// The scalar route's steps for one separation, as kernels/disk_mean_series.cpp
// takes them: the order (order_needed), the recurrence's coefficients
// (recurrence) and A(u) (point_lens).
int order_needed(double q) {
    int k = 0;
    double t = 1.0;  // q^k
    while (k < kMaxOrder && t * kernels::lanes::kInverseKK1[k] >= kernels::lanes::kTailBound) {
        ++k;
        t *= q;
    }
    return k;
}

double point_lens(double u) {
    if (u < 1.0) return (u * u + 2.0) / (u * std::sqrt(u * u + 4.0));
    const double v = 1.0 / (u * u);
    return (1.0 + 2.0 * v) / std::sqrt(1.0 + 4.0 * v);
}

struct Recurrence {
    double p1, p2, p3, inv_p0, rhs;
};

Recurrence recurrence(double u) {
    double e, a, c, rhs;
    if (u < 1.0) {
        e = u * u;
        a = e + 2.0;
        c = e + 4.0;
        rhs = -4.0;
    } else {
        const double v = 1.0 / u / u;
        e = 1.0;
        a = 1.0 + 2.0 * v;
        c = 1.0 + 4.0 * v;
        rhs = -4.0 * v * v;
    }
    return {a * c + e * (a + c), e * (a + c) + e * e, e * e, 1.0 / (a * c), rhs};
}

// sum_k t[k] mu_k for eight separations l[0..7] of one order, into sum[0..7]:
// the scalar route of laplacian_series_terms (d0 = A(u)) and
// FarField::operator() in each lane. The lanes are kRegs pairs, each operation
// written pair by pair so that the compiler keeps them in registers.
void eight(const double* l, double rho, int order, const double* moments, double* sum_out) {
    alignas(16) double p1[kLanes], p2[kLanes], p3[kLanes], inv_p0[kLanes], rhs[kLanes], d0[kLanes], q[kLanes];
    for (int s = 0; s < kLanes; ++s) {
        const double u = rho * l[s];
        q[s] = 1.0 / (l[s] * l[s]);
        const Recurrence r = recurrence(u);
        p1[s] = r.p1, p2[s] = r.p2, p3[s] = r.p3, inv_p0[s] = r.inv_p0, rhs[s] = r.rhs;
        d0[s] = point_lens(u);
    }
    Pair P1[kRegs], P2[kRegs], P3[kRegs], INV_P0[kRegs], RHS[kRegs], Q[kRegs];
    // derivatives(): the j-th derivative of P A_x - rhs A = 0, solved for D_{j+1}
    Pair dj[kCoefficients][kRegs];
    for (int r = 0; r < kRegs; ++r) {
        P1[r] = Pair{p1[2 * r], p1[2 * r + 1]}, P2[r] = Pair{p2[2 * r], p2[2 * r + 1]};
        P3[r] = Pair{p3[2 * r], p3[2 * r + 1]}, INV_P0[r] = Pair{inv_p0[2 * r], inv_p0[2 * r + 1]};
        RHS[r] = Pair{rhs[2 * r], rhs[2 * r + 1]}, Q[r] = Pair{q[2 * r], q[2 * r + 1]};
        dj[0][r] = Pair{d0[2 * r], d0[2 * r + 1]};
    }
    const int count = 2 * order + 1;
    for (int j = 0; j + 1 < count; ++j) {
        const double jd = j;
        const Pair c0 = splat(jd), c1 = splat((jd - 1.0) * jd), c2 = splat((jd - 2.0) * (jd - 1.0) * jd);
        if (j >= 2) {
            for (int r = 0; r < kRegs; ++r) {
                Pair acc = (P1[r] * c0 - RHS[r]) * dj[j][r];
                acc = acc + P2[r] * c1 * dj[j - 1][r];
                acc = acc + P3[r] * c2 * dj[j - 2][r];
                dj[j + 1][r] = -acc * INV_P0[r];
            }
        } else {
            for (int r = 0; r < kRegs; ++r) {
                Pair acc = (P1[r] * c0 - RHS[r]) * dj[j][r];
                if (j >= 1) acc = acc + P2[r] * c1 * dj[j - 1][r];
                dj[j + 1][r] = -acc * INV_P0[r];
            }
        }
    }
    // series_terms(): the rows of the triangle, t[k] = weight dj[0]; then
    // FarField::operator()'s sum, smallest first, from 0
    Pair t[kMaxOrder + 1][kRegs];
    Pair weight[kRegs];
    for (int r = 0; r < kRegs; ++r) t[0][r] = dj[0][r], weight[r] = splat(1.0);
    int live = count;
    for (int k = 1; k <= order; ++k) {
        live -= 2;
        for (int i = 0; i < live; ++i) {
            const Pair c = splat(static_cast<double>(i + 1));
            for (int r = 0; r < kRegs; ++r) dj[i][r] = dj[i + 2][r] + c * dj[i + 1][r];
        }
        const Pair inv_kk = splat(kernels::lanes::kInverseKK[k]);
        for (int r = 0; r < kRegs; ++r) {
            weight[r] = weight[r] * (Q[r] * inv_kk);
            t[k][r] = weight[r] * dj[0][r];
        }
    }
    Pair sum[kRegs];
    for (int r = 0; r < kRegs; ++r) sum[r] = splat(0.0);
    for (int k = order; k >= 0; --k) {
        const Pair m = splat(moments[k]);
        for (int r = 0; r < kRegs; ++r) sum[r] = sum[r] + t[k][r] * m;
    }
    __builtin_memcpy(sum_out, sum, sizeof sum);
}

}  // namespace

void FarField::many(const double* l, double rho, double norm) {
    // The separations by order (a counting sort, stable), so that the eight of a
    // group share it: none computes terms it does not keep.
    std::array<std::size_t, kMaxOrder + 2> start{};
    std::vector<int>& orders = orders_;
    orders.resize(at_.size());
    for (std::size_t n = 0; n < at_.size(); ++n) {
        const double li = l[at_[n]];
        orders[n] = order_needed(1.0 / (li * li));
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
            eight(ls, rho, order, moments_, sums);
            for (int s = 0; s < kLanes && g + s < start[order + 1]; ++s) {
                // a non-finite sum (A(rho l) near the largest double) takes the
                // scalar route's second way
                values_[idx[s]] = std::isfinite(sums[s]) ? sums[s] / norm : (*this)(ls[s], rho, norm);
            }
        }
    }
}

}  // namespace quorvine::integrated
