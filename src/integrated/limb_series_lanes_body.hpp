// The limb series' gathering in lanes (limb_series_lanes.hpp), for the
// per-instruction-set files only: each includes the lane operations of the
// registers it runs (numeric/lanes/lane_ops_<set>.hpp, the struct V) before
// this. Internal linkage throughout, so that code built for a wider set is
// never shared with the baseline build.
//
// The rows' products and sums are taken a register of coefficients at a time,
// four rows a pass, the coefficients past the last full register one by one:
// each coefficient gets the scalar loop's products and sums, in its order, each
// rounded on its own.
#pragma once

#include <cstddef>

#include "integrated/limb_series_lanes.hpp"

namespace {

// One row, k: acc[j] = acc[j] * x + row[j] for j < n. This and four_rows are
// always inlined: called out of line with a register argument they return with
// the upper halves of the registers set (no vzeroupper), and every SSE
// instruction after the entry's return then waited on them (a one-element call
// of the limb-darkened functions took half again as long).
template <class V>
[[gnu::always_inline]] inline void one_row(const double* row, int n, double x, typename V::Reg vx, double* acc) {
    constexpr int w = static_cast<int>(V::width);
    int j = 0;
    for (; j + 2 * w <= n; j += 2 * w) {
        const typename V::Reg a = V::add(V::mul(V::load(acc + j), vx), V::load(row + j));
        const typename V::Reg b = V::add(V::mul(V::load(acc + j + w), vx), V::load(row + j + w));
        V::store(acc + j, a), V::store(acc + j + w, b);
    }
    for (; j + w <= n; j += w) V::store(acc + j, V::add(V::mul(V::load(acc + j), vx), V::load(row + j)));
    for (; j < n; ++j) acc[j] = acc[j] * x + row[j];
}

// Four rows, k, k - 1, k - 2, k - 3, taken together where all four reach
// (j < n3 <= n2 <= n1 <= n0), each coefficient once loaded and stored for the
// four steps; the coefficients that only some of them reach then take those
// rows' steps, in the same order.
template <class V>
[[gnu::always_inline]] inline void four_rows(const double* r0, const double* r1, const double* r2, const double* r3,
                                             const int (&n)[4], double x, typename V::Reg vx, double* acc) {
    constexpr int w = static_cast<int>(V::width);
    int j = 0;
    for (; j + w <= n[3]; j += w) {
        typename V::Reg a = V::load(acc + j);
        a = V::add(V::mul(a, vx), V::load(r0 + j));
        a = V::add(V::mul(a, vx), V::load(r1 + j));
        a = V::add(V::mul(a, vx), V::load(r2 + j));
        a = V::add(V::mul(a, vx), V::load(r3 + j));
        V::store(acc + j, a);
    }
    // the coefficients past the last full register that all four rows reach
    // (every one, for the expansion's rows), without a test per row
    for (; j < n[3]; ++j) acc[j] = (((acc[j] * x + r0[j]) * x + r1[j]) * x + r2[j]) * x + r3[j];
    const double* rows[4] = {r0, r1, r2, r3};
    for (; j < n[0]; ++j) {
        double a = acc[j];
        for (int r = 0; r < 4; ++r)
            if (j < n[r]) a = a * x + rows[r][j];
        acc[j] = a;
    }
}

// The rounded powers of x, powers[next] on to powers[npowers - 1], `steps` of
// them at most.
inline void advance_powers(double x, double* powers, int npowers, int& next, int steps) {
    for (const int end = next + steps < npowers ? next + steps : npowers; next < end; ++next)
        powers[next] = powers[next - 1] * x;
}

// One set of rows (every `stride` doubles from `rows`), row k reaching its
// first min(count, k + reach) coefficients.
struct RowSet {
    const double* rows;
    std::size_t stride;
    int count, reach;
    const double* row(int k) const { return rows + static_cast<std::size_t>(k) * stride; }
    int reached(int k) const { return count < k + reach ? count : k + reach; }
};

// Rows k, k - 1, k - 2, k - 3 of the set, one pass.
template <class V>
[[gnu::always_inline]] inline void four_rows_of(const RowSet& set, int k, double x, typename V::Reg vx, double* acc) {
    const int n[4] = {set.reached(k), set.reached(k - 1), set.reached(k - 2), set.reached(k - 3)};
    four_rows<V>(set.row(k), set.row(k - 1), set.row(k - 2), set.row(k - 3), n, x, vx, acc);
}

template <class V>
void horner_rows(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach, double x,
                 double* acc, double* powers, int npowers) {
    const typename V::Reg vx = V::set1(x);
    const RowSet set{rows, stride, count, reach};
    int next = 1;
    if (npowers > 0) powers[0] = 1.0;
    int k = k_hi;
    for (; k - 3 >= k_lo; k -= 4) {
        advance_powers(x, powers, npowers, next, 4);
        four_rows_of<V>(set, k, x, vx, acc);
    }
    for (; k >= k_lo; --k) one_row<V>(set.row(k), set.reached(k), x, vx, acc);
    advance_powers(x, powers, npowers, next, npowers);
}

// Two sets' sums (lanes::HornerRowsTwoEntry): each set's rows as horner_rows
// takes them (every coefficient's steps in its order: the grouping of rows
// into passes does not change them), four of one set beside four of the other.
template <class V>
void horner_rows_two(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a, int reach_a,
                     double* acc_a, const double* rows_b, int k_hi_b, int count_b, int reach_b, double* acc_b) {
    const typename V::Reg vx = V::set1(x);
    const RowSet set_a{rows_a, stride, count_a, reach_a}, set_b{rows_b, stride, count_b, reach_b};
    int a = k_hi_a, b = k_hi_b;
    while (a - 3 >= 0 || b - 3 >= 0) {
        if (a - 3 >= 0) four_rows_of<V>(set_a, a, x, vx, acc_a), a -= 4;
        if (b - 3 >= 0) four_rows_of<V>(set_b, b, x, vx, acc_b), b -= 4;
    }
    for (; a >= 0; --a) one_row<V>(set_a.row(a), set_a.reached(a), x, vx, acc_a);
    for (; b >= 0; --b) one_row<V>(set_b.row(b), set_b.reached(b), x, vx, acc_b);
}

}  // namespace

// The entries lanes::horner_rows_<set> and lanes::horner_rows_two_<set>, in registers of V.
#define QUORVINE_LIMB_SERIES_LANE_DEFINITION(set, V)                                                          \
    namespace quorvine::integrated::lanes {                                                                   \
    void horner_rows_##set(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach,  \
                           double x, double* acc, double* powers, int npowers) {                              \
        horner_rows<V>(rows, stride, k_hi, k_lo, count, reach, x, acc, powers, npowers);                      \
    }                                                                                                         \
    void horner_rows_two_##set(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a,   \
                               int reach_a, double* acc_a, const double* rows_b, int k_hi_b, int count_b,     \
                               int reach_b, double* acc_b) {                                                  \
        horner_rows_two<V>(stride, x, rows_a, k_hi_a, count_a, reach_a, acc_a, rows_b, k_hi_b, count_b,       \
                           reach_b, acc_b);                                                                   \
    }                                                                                                         \
    }
