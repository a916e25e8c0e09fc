#include "integrated/limb_series.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "integrated/limb_series_lanes.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::integrated {
namespace {

namespace table = limb_series_table;

// The count of terms for ratio r, at most cap: 1 + the number of leading
// rounded powers t_m = t_(m-1) r (t_1 = r) at or above 2^-60.
int count_by_loop(double r, int cap) {
    int n = 1;
    for (double t = r; t >= 0x1p-60 && n < cap; t *= r) ++n;
    return n;
}

// count_by_loop(r, Cap) without its chain of up to Cap dependent products
// (about 0.1 us at 94, ahead of everything else of a call at rho = 1). For
// 0 <= r <= 1 the rounded powers do not increase with m (t r <= t, and
// rounding keeps the order) and do not decrease with r (likewise), so the
// count is at least n exactly where t_(n-1)(r) >= 2^-60, that is from a least
// r on: those thresholds, found once by bisection over the doubles' encodings
// (ordered as their values; about 30 us at first use), give the same count by a search. Other r (none
// arise) take the loop.
template <int Cap>
class TermCounts {
public:
    TermCounts() {
        for (int n = 2; n <= Cap; ++n) {
            const auto holds_at = [n](std::uint64_t bits) {
                return power(std::bit_cast<double>(bits), n - 1) >= 0x1p-60;
            };
            // Bracketed near 2^(-60 / (n - 1)), the root the rounded powers miss
            // by two ulps at most (n <= 94); the whole of [0, 1] otherwise (t(0) = 0, t(1) = 1).
            const std::uint64_t guess = std::bit_cast<std::uint64_t>(std::exp2(-60.0 / (n - 1)));
            std::uint64_t fails = guess - 8, holds = guess + 8;
            if (holds_at(fails) || !holds_at(holds)) fails = 0, holds = std::bit_cast<std::uint64_t>(1.0);
            while (holds - fails > 1) {
                const std::uint64_t mid = fails + (holds - fails) / 2;
                (holds_at(mid) ? holds : fails) = mid;
            }
            least_[n - 2] = std::bit_cast<double>(holds);
        }
    }

    int operator()(double r) const {
        if (!(r >= 0.0 && r <= 1.0)) return count_by_loop(r, Cap);
        return 1 + static_cast<int>(std::upper_bound(least_, least_ + (Cap - 1), r) - least_);
    }

private:
    // t_m(r), as count_by_loop forms it.
    static double power(double r, int m) {
        double t = r;
        for (int i = 1; i < m; ++i) t *= r;
        return t;
    }
    double least_[Cap - 1];  // least_[n - 2]: the least r whose count is at least n, ascending
};

int count_terms(double r) {
    static const TermCounts<table::kMaxTerms + 1> counts;
    return counts(r);
}

int count_wide_terms(double r) {
    static const TermCounts<table::kMaxWideTerms + 1> counts;
    return counts(r);
}

}  // namespace

int LimbSeries::term_count(double r, bool wide, bool by_loop) {
    if (by_loop) return count_by_loop(r, wide ? table::kMaxWideTerms + 1 : table::kMaxTerms + 1);
    return wide ? count_wide_terms(r) : count_terms(r);
}

namespace {

// Terms k = 0 .. n - 1 for every separation that applies, l < min(3, 1/rho - 1)
// (so that a separation's value does not depend on the others of its call): the
// k-th term is of order r^k times the first, r = (rho (1 + l) / 2)^2 <= 1/4;
// stop where r^n < 2^-60.
int terms_for(double rho) {
    const double l_max = rho <= 0.25 ? 3.0 : 1.0 / rho - 1.0;
    const double half = 0.5 * (rho * (1.0 + l_max));
    return count_terms(half * half);
}

// Terms inside the source beyond rho (1 + l) = 1, for every separation there
// (l <= min(1, 1.6/rho - 1)): as above, r <= 0.64, at most 94 terms. Measured
// against 40-digit references (tests/test_limb_series.py): the sum keeps the
// digits of the series below rho (1 + l) = 1 (3.3e-16), the terms alternating
// in sign but falling from the first.
int wide_terms_for(double rho) {
    const double l_max = std::fmin(1.0, LimbSeries::kWideReach / rho - 1.0);
    const double half = 0.5 * (rho * (1.0 + l_max));
    return count_wide_terms(half * half);
}

// For k = k_hi down to k_lo: acc[j] = acc[j] * x + rows[k][j] for j < min(count,
// k + reach); rows[k] starts at rows + k * stride. Many coefficients' Horner
// sums advanced together, row by row, so that they overlap (one after another
// each waited on its own chain of products and sums): in vector lanes where an
// entry is chosen (limb_series_lanes.hpp), else this loop; every sum takes the
// same steps in the same order either way.
void horner_rows(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach, double x,
                 double* acc, double* powers = nullptr, int npowers = 0) {
    static const lanes::HornerRowsEntry entry = numeric::lane_entry<lanes::HornerRowsEntry>(
        numeric::lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::horner_rows));
    if (entry != nullptr) return entry(rows, stride, k_hi, k_lo, count, reach, x, acc, powers, npowers);
    for (int k = k_hi; k >= k_lo; --k) {
        const double* row = rows + static_cast<std::size_t>(k) * stride;
        const int n = count < k + reach ? count : k + reach;
        for (int j = 0; j < n; ++j) acc[j] = acc[j] * x + row[j];
    }
    if (npowers > 0) powers[0] = 1.0;
    for (int i = 1; i < npowers; ++i) powers[i] = powers[i - 1] * x;
}

// The coefficients c[n] = sum_k rho2^k rows[k][n] for k = k0 .. terms - 1,
// n < count, k0 = max(n - shift, 0) (row k reaching n <= k + shift): Horner's
// rule from the smallest term, then times rho2^k0.
// rho2k: rho2^k, k < terms, taken here too (by the rows' routine, beside its sums).
// horner_rows over two sets of rows of one stride at once, each from its own
// k_hi down to 0, no powers (lanes::HornerRowsTwoEntry): the same steps for
// each coefficient as horner_rows on each set, so the same bits.
void horner_rows_two(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a, int reach_a,
                     double* acc_a, const double* rows_b, int k_hi_b, int count_b, int reach_b, double* acc_b) {
    static const lanes::HornerRowsTwoEntry entry = numeric::lane_entry<lanes::HornerRowsTwoEntry>(
        numeric::lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::horner_rows_two));
    if (entry != nullptr)
        return entry(stride, x, rows_a, k_hi_a, count_a, reach_a, acc_a, rows_b, k_hi_b, count_b, reach_b, acc_b);
    horner_rows(rows_a, stride, k_hi_a, 0, count_a, reach_a, x, acc_a);
    horner_rows(rows_b, stride, k_hi_b, 0, count_b, reach_b, x, acc_b);
}

template <std::size_t R, std::size_t W>
void gather(const double (&rows)[R][W], int count, int shift, int terms, double* rho2k, double rho2, double* c) {
    double acc[W];
    std::fill_n(acc, count, 0.0);
    horner_rows(rows[0], W, terms - 1, 0, count, shift + 1, rho2, acc, rho2k, terms);
    for (int n = 0; n < count; ++n) c[n] = n <= shift ? acc[n] : acc[n] * rho2k[n - shift];
}

// Terms of the expansion in 1/l^2 for separation l >= 1.5: the k = 0 row's tail
// beyond them falls below 2^-60 of the sum (the others fall faster).
int far_terms(double l) {
    if (l >= 20.0) return 7;
    if (l >= 10.0) return 8;
    if (l >= 8.0) return 9;
    if (l >= 6.0) return 10;
    if (l >= 5.0) return 11;
    if (l >= 4.0) return 13;
    if (l >= 3.0) return 16;
    if (l >= 2.5) return 19;
    if (l >= 2.0) return 25;
    if (l >= 1.75) return 30;
    return 41;
}

// Terms in rho^2 for a separation l >= 3: as in terms_for, for this
// separation's own ratio r <= 1/4.
int far_field_terms(double l, double rho) {
    const double half = 0.5 * (rho * (1.0 + l));
    return count_terms(half * half);
}

double horner(const double* c, int n, double x) {
    double s = c[n - 1];
    for (int i = n - 2; i >= 0; --i) s = s * x + c[i];
    return s;
}

}  // namespace

LimbSeries::LimbSeries(double rho) : rho_(rho) {}

// Each count on first use: a call reaches the one of its separations' regions
// only (94 steps of the wide count's loop at rho = 1, each waiting on the one
// before, for a call that takes the wide polynomial alone was 0.1 us).
int LimbSeries::terms() const {
    if (terms_ == 0) terms_ = terms_for(rho_);
    return terms_;
}

int LimbSeries::wide_terms() const {
    if (wide_terms_ == 0) wide_terms_ = wide_terms_for(rho_);
    return wide_terms_;
}

// The coefficients of one region, gathered on its first separation (a call
// pays only for the regions its separations reach): inside the source the
// polynomial alone, beyond the limb the factors of asin(1/l) and sqrt(l^2 - 1)
// (each coefficient its own sum, whichever are taken).
void LimbSeries::gather_near(bool outside) const {
    const double rho2 = rho_ * rho_;
    double rho2k[kTerms];  // rho^(2k), k < terms_, by the first gather
    terms();  // counts terms_ on first use
    // P_k has degree k + 1, Q_k degree k: coefficient n gathers k >= n - 1 (resp. n).
    if (!outside) {
        gather(table::kInside, terms_ + 1, 1, terms_, rho2k, rho2, inside_);
    } else {
        gather(table::kOutsideAsin, terms_ + 1, 1, terms_, rho2k, rho2, asin_);
        gather(table::kOutsideRoot, terms_, 0, terms_, rho2k, rho2, root_);
    }
    (outside ? outside_ready_ : inside_ready_) = true;
}

// The inside polynomial of the larger sources: each coefficient as gather_near's
// (Horner's rule in rho^2 from k = wide_terms_ - 1 down to its k0, then times
// rho^(2 k0)), the coefficients' sums advanced together, k by k, so that they
// overlap (one after another they took 10 us a call at 94 terms).
void LimbSeries::gather_wide() const {
    const double rho2 = rho_ * rho_;
    const int terms = wide_terms();
    double rho2k[kWideTerms];
    gather(table::kInside, terms + 1, 1, terms, rho2k, rho2, wide_);
    wide_ready_ = true;
}

void LimbSeries::wide_root_parts(const double* l, std::size_t n, double* out) const {
    if (n == 0) return;
    if (!wide_ready_) gather_wide();
    const int last = wide_terms_;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        double w[4], s[4];
        for (int j = 0; j < 4; ++j) w[j] = l[i + j] * l[i + j], s[j] = wide_[last];
        for (int k = last - 1; k >= 0; --k)
            for (int j = 0; j < 4; ++j) s[j] = s[j] * w[j] + wide_[k];
        for (int j = 0; j < 4; ++j) out[i + j] = s[j];
    }
    for (; i < n; ++i) out[i] = scaled_root_part(l[i]);
}

// The expansion: the power l^(2(k-n)) of term (k, n) is l^(2m), m = k - n,
// stored at [k][n] = [k][j + k] with j = -m; every k that a separation may need
// (rho (1 + l) up to 1: 29 terms). Each coefficient is its own sum over k,
// whatever the others, so they are taken as the separations ask for them: up to
// m < up and j < down (a call near l = 1.5 needs 41 in 1/l^2, one at l = 20
// seven; taking all 70 was about 1 us of a short call), with the same bits.
// Each coefficient's sum is Horner's rule from k = 28 down; the sums are
// advanced together, row by row, as gather_wide's (one after another each
// waited on its own chain of 29 products and sums: most of a one-element
// call beyond l = 1.5), every sum taking the same steps in the same order.
void LimbSeries::gather_expansion(int up, int down) const {
    const double rho2 = rho_ * rho_;
    constexpr int terms = kTerms;
    constexpr std::size_t stride = std::size(table::kFar[0]) + 1;
    const bool ups = up_ready_ < up, downs = down_ready_ < down;
    // far_up_[m], m = up_ready_ .. up - 1, kept at acc_up[up - 1 - m]: row k adds
    // to the sums with m <= k, its term of l^(2m) at [k][k - m]. The rows
    // k >= up - 1 reach every one, at [k][k - up + 1 + c] for acc_up[c]: a stride
    // of 74 from row up - 1; the rows below reach some, taken one by one.
    // far_down_[j], j = down_ready_ .. down - 1: every row adds to each; row k's
    // term of l^(-2j) at [k][j + k], so the rows are a stride of 74.
    const int up_count = ups ? up - up_ready_ : 0, down_count = downs ? down - down_ready_ : 0;
    double acc_up[kTerms], acc_down[kFar];
    std::fill_n(acc_up, up_count, 0.0);
    std::fill_n(acc_down, down_count, 0.0);
    if (ups && downs) {
        // the two chains of about 30 rows side by side (one after the other
        // they were most of a one-element call beyond l = 1.5)
        horner_rows_two(stride, rho2, &table::kFar[up - 1][0], terms - up, up_count, up_count, acc_up,
                        &table::kFar[0][down_ready_], terms - 1, down_count, down_count, acc_down);
    } else if (ups) {
        horner_rows(&table::kFar[up - 1][0], stride, terms - up, 0, up_count, up_count, rho2, acc_up);
    } else if (downs) {
        horner_rows(&table::kFar[0][down_ready_], stride, terms - 1, 0, down_count, down_count, rho2, acc_down);
    }
    if (ups) {
        if (up_ready_ == 1) rho2k_[0] = 1.0, far_up_[0] = 0.0;
        for (int m = up_ready_; m < up; ++m) rho2k_[m] = rho2k_[m - 1] * rho2;
        for (int k = up - 2; k >= up_ready_; --k)
            for (int m = up_ready_; m <= k; ++m)
                acc_up[up - 1 - m] = acc_up[up - 1 - m] * rho2 + table::kFar[k][k - m];
        for (int m = up_ready_; m < up; ++m) far_up_[m] = acc_up[up - 1 - m] * rho2k_[m];
        up_ready_ = up;
    }
    if (downs) {
        for (int j = 0; j < down_count; ++j) far_down_[down_ready_ + j] = acc_down[j];
        down_ready_ = down;
    }
}

double LimbSeries::scaled_root_part(double l) const {
    const double w = l * l;
    if (in_wide(l, rho_)) {
        if (!wide_ready_) gather_wide();
        return horner(wide_, wide_terms_ + 1, w);
    }
    if (l <= 1.0) {
        if (!inside_ready_) gather_near(false);
        return horner(inside_, terms_ + 1, w);
    }
    if (!outside_ready_) gather_near(true);
    const double s = std::sqrt((l - 1.0) * (l + 1.0));
    return horner(asin_, terms_ + 1, w) * std::atan2(1.0, s) + horner(root_, terms_, w) * s;
}

// scaled_whole for eight separations at a time, bit for bit: each sum is
// Horner's rule over its own terms, and a separation with fewer terms than the
// longest of its eight starts its sums later (leading zero coefficients keep the
// positive powers' sum at exactly +0; the series in 1/l^2 starts at its own top
// coefficient). One separation's sums are a chain of up to 70 dependent
// products and sums; eight chains side by side keep the pipeline full (the
// loops over the eight are unrolled, so that the chains stay in registers;
// four side by side were about 5 % slower on a light curve).
void LimbSeries::scaled_wholes(const double* l, std::size_t n, double* out) const {
    constexpr int N = 8;
    std::size_t i = 0;
    for (; i + N <= n; i += N) {
        int ups[N], downs[N];
        int up_most = 1, down_most = 1;
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) {
            ups[j] = ups_for(l[i + j]), downs[j] = far_terms(l[i + j]);
            up_most = std::max(up_most, ups[j]), down_most = std::max(down_most, downs[j]);
        }
        if (up_most > up_ready_ || down_most > down_ready_) gather_expansion(up_most, down_most);
        double w[N], a[N], x[N], b[N];
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) w[j] = l[i + j] * l[i + j], a[j] = 0.0;
        for (int m = up_most - 1; m >= 1; --m) {
            const double c = far_up_[m];
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j) a[j] = (a[j] + (m < ups[j] ? c : 0.0)) * w[j];
        }
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) x[j] = 1.0 / w[j], b[j] = far_down_[downs[j] - 1];
        for (int k = down_most - 2; k >= 0; --k) {
            const double c = far_down_[k];
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j)
                if (k < downs[j] - 1) b[j] = b[j] * x[j] + c;
        }
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) out[i + j] = (a[j] + b[j]) / l[i + j];
    }
    for (; i < n; ++i) out[i] = scaled_whole(l[i]);
}

int LimbSeries::ups_for(double l) const { return l < 3.0 ? terms() : far_field_terms(l, rho_); }

double LimbSeries::scaled_whole(double l) const {
    const int ups = ups_for(l), downs = far_terms(l);
    if (ups > up_ready_ || downs > down_ready_) gather_expansion(ups, downs);
    const double w = l * l;
    // (sum_m far_up_m l^(2m) + sum_j far_down_j l^(-2j)) / l: the positive powers,
    // then the series in 1/l^2.
    double up = 0.0;
    for (int m = ups - 1; m >= 1; --m) up = (up + far_up_[m]) * w;
    const double down = horner(far_down_, downs, 1.0 / w);
    return (up + down) / l;
}

std::optional<LimbSeries> limb_series_for(const FloatVector& l, double rho) {
    for (double li : l)
        if (LimbSeries::applies(li, rho)) return std::optional<LimbSeries>(std::in_place, rho);  // not copied: 2 KB
    return std::nullopt;
}

}  // namespace quorvine::integrated
