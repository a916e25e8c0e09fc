#include "integrated/limb_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvine::integrated {
namespace {

namespace table = limb_series_table;

// Terms k = 0 .. n - 1 for every separation that applies, l < min(3, 1/rho - 1)
// (so that a separation's value does not depend on the others of its call): the
// k-th term is of order r^k times the first, r = (rho (1 + l) / 2)^2 <= 1/4;
// stop where r^n < 2^-60.
int terms_for(double rho) {
    const double l_max = rho <= 0.25 ? 3.0 : 1.0 / rho - 1.0;
    const double half = 0.5 * (rho * (1.0 + l_max));
    const double r = half * half;
    int n = 1;
    for (double t = r; t >= 0x1p-60 && n < table::kMaxTerms + 1; t *= r) ++n;
    return n;
}

// Terms inside the source beyond rho (1 + l) = 1, for every separation there
// (l <= min(1, 1.6/rho - 1)): as above, r <= 0.64, at most 94 terms. Measured
// against 40-digit references (tests/test_limb_series.py): the sum keeps the
// digits of the series below rho (1 + l) = 1 (3.3e-16), the terms alternating
// in sign but falling from the first.
int wide_terms_for(double rho) {
    const double l_max = std::fmin(1.0, LimbSeries::kWideReach / rho - 1.0);
    const double half = 0.5 * (rho * (1.0 + l_max));
    const double r = half * half;
    int n = 1;
    for (double t = r; t >= 0x1p-60 && n < table::kMaxWideTerms + 1; t *= r) ++n;
    return n;
}

// sum_k rho2^k row[k][n] for k = k0 .. terms - 1, Horner's rule from the
// smallest term, then times rho2^k0.
template <std::size_t R, std::size_t W>
double gather(const double (&rows)[R][W], int n, int k0, int terms, const double* rho2k, double rho2) {
    double s = 0.0;
    for (int k = terms - 1; k >= k0; --k) s = s * rho2 + rows[k][n];
    return k0 == 0 ? s : s * rho2k[k0];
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
    const double r = half * half;
    int n = 1;
    for (double t = r; t >= 0x1p-60 && n < table::kMaxTerms + 1; t *= r) ++n;
    return n;
}

double horner(const double* c, int n, double x) {
    double s = c[n - 1];
    for (int i = n - 2; i >= 0; --i) s = s * x + c[i];
    return s;
}

}  // namespace

LimbSeries::LimbSeries(double rho) : rho_(rho), terms_(terms_for(rho)), wide_terms_(wide_terms_for(rho)) {}

// The coefficients of one region, gathered on its first separation (a call
// pays only for the regions its separations reach): inside the source the
// polynomial alone, beyond the limb the factors of asin(1/l) and sqrt(l^2 - 1)
// (each coefficient its own sum, whichever are taken).
void LimbSeries::gather_near(bool outside) const {
    const double rho2 = rho_ * rho_;
    double rho2k[kTerms];
    rho2k[0] = 1.0;
    for (int k = 1; k < terms_; ++k) rho2k[k] = rho2k[k - 1] * rho2;
    // P_k has degree k + 1, Q_k degree k: coefficient n gathers k >= n - 1 (resp. n).
    for (int n = 0; n <= terms_; ++n) {
        const int k0 = n > 0 ? n - 1 : 0;
        if (!outside) {
            inside_[n] = gather(table::kInside, n, k0, terms_, rho2k, rho2);
            continue;
        }
        asin_[n] = gather(table::kOutsideAsin, n, k0, terms_, rho2k, rho2);
        if (n < terms_) root_[n] = gather(table::kOutsideRoot, n, n, terms_, rho2k, rho2);
    }
    (outside ? outside_ready_ : inside_ready_) = true;
}

// The inside polynomial of the larger sources: each coefficient as gather_near's
// (Horner's rule in rho^2 from k = wide_terms_ - 1 down to its k0, then times
// rho^(2 k0)), the coefficients' sums advanced together, k by k, so that they
// overlap (one after another they took 10 us a call at 94 terms).
void LimbSeries::gather_wide() const {
    const double rho2 = rho_ * rho_;
    const int terms = wide_terms_;
    double rho2k[kWideTerms];
    rho2k[0] = 1.0;
    for (int k = 1; k < terms; ++k) rho2k[k] = rho2k[k - 1] * rho2;
    // Coefficient n takes the rows k >= k0 = max(n - 1, 0): row k reaches n <= k + 1.
    // The sums in a local array, four at a time (a member array might alias the
    // table for all the compiler knows, which kept them one at a time).
    constexpr int kWidth = table::kMaxWideTerms + 2;
    static_assert(sizeof(table::kInside[0]) / sizeof(double) == kWidth);
    double acc[kWidth + 3] = {};
    for (int k = terms - 1; k >= 0; --k) {
        const double* row = table::kInside[k];
        const int last = k + 1 < terms ? k + 1 : terms;
        int n = 0;
        for (; n + 3 <= last; n += 4) {
            // four independent sums a step (the compiler may pair them in
            // registers; each product and sum is rounded on its own either way)
            acc[n] = acc[n] * rho2 + row[n];
            acc[n + 1] = acc[n + 1] * rho2 + row[n + 1];
            acc[n + 2] = acc[n + 2] * rho2 + row[n + 2];
            acc[n + 3] = acc[n + 3] * rho2 + row[n + 3];
        }
        for (; n <= last; ++n) acc[n] = acc[n] * rho2 + row[n];
    }
    wide_[0] = acc[0], wide_[1] = acc[1];
    for (int n = 2; n <= terms; ++n) wide_[n] = acc[n] * rho2k[n - 1];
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
void LimbSeries::gather_expansion(int up, int down) const {
    const double rho2 = rho_ * rho_;
    constexpr int terms = kTerms;
    if (up_ready_ < up) {
        if (up_ready_ == 1) {
            rho2k_[0] = 1.0;
            for (int k = 1; k < terms; ++k) rho2k_[k] = rho2k_[k - 1] * rho2;
            far_up_[0] = 0.0;
        }
        for (int m = up_ready_; m < up; ++m) {
            double s = 0.0;
            for (int k = terms - 1; k >= m; --k) s = s * rho2 + table::kFar[k][k - m];
            far_up_[m] = s * rho2k_[m];
        }
        up_ready_ = up;
    }
    for (int j = down_ready_; j < down; ++j) {
        double s = 0.0;
        for (int k = terms - 1; k >= 0; --k) s = s * rho2 + table::kFar[k][j + k];
        far_down_[j] = s;
    }
    if (down_ready_ < down) down_ready_ = down;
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

// scaled_whole for four separations at a time, bit for bit: each sum is
// Horner's rule over its own terms, and a separation with fewer terms than the
// longest of its four starts its sums later (leading zero coefficients keep the
// positive powers' sum at exactly +0; the series in 1/l^2 starts at its own top
// coefficient). One separation's sums are a chain of up to 70 dependent
// products and sums; four chains side by side keep the pipeline full (on
// named values, so that the chains stay in registers).
void LimbSeries::scaled_wholes(const double* l, std::size_t n, double* out) const {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const double l0 = l[i], l1 = l[i + 1], l2 = l[i + 2], l3 = l[i + 3];
        const int u0 = ups_for(l0), u1 = ups_for(l1), u2 = ups_for(l2), u3 = ups_for(l3);
        const int d0 = far_terms(l0), d1 = far_terms(l1), d2 = far_terms(l2), d3 = far_terms(l3);
        const int up_most = std::max(std::max(u0, u1), std::max(u2, u3));
        const int down_most = std::max(std::max(d0, d1), std::max(d2, d3));
        if (up_most > up_ready_ || down_most > down_ready_) gather_expansion(up_most, down_most);
        const double w0 = l0 * l0, w1 = l1 * l1, w2 = l2 * l2, w3 = l3 * l3;
        // the positive powers: (up + c_m) l^2 from the top, +0 until a
        // separation's own top term
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        for (int m = up_most - 1; m >= 1; --m) {
            const double c = far_up_[m];
            a0 = (a0 + (m < u0 ? c : 0.0)) * w0;
            a1 = (a1 + (m < u1 ? c : 0.0)) * w1;
            a2 = (a2 + (m < u2 ? c : 0.0)) * w2;
            a3 = (a3 + (m < u3 ? c : 0.0)) * w3;
        }
        // the series in 1/l^2, each from its own top coefficient
        const double x0 = 1.0 / w0, x1 = 1.0 / w1, x2 = 1.0 / w2, x3 = 1.0 / w3;
        double b0 = far_down_[d0 - 1], b1 = far_down_[d1 - 1], b2 = far_down_[d2 - 1], b3 = far_down_[d3 - 1];
        for (int k = down_most - 2; k >= 0; --k) {
            const double c = far_down_[k];
            if (k < d0 - 1) b0 = b0 * x0 + c;
            if (k < d1 - 1) b1 = b1 * x1 + c;
            if (k < d2 - 1) b2 = b2 * x2 + c;
            if (k < d3 - 1) b3 = b3 * x3 + c;
        }
        out[i] = (a0 + b0) / l0, out[i + 1] = (a1 + b1) / l1;
        out[i + 2] = (a2 + b2) / l2, out[i + 3] = (a3 + b3) / l3;
    }
    for (; i < n; ++i) out[i] = scaled_whole(l[i]);
}

int LimbSeries::ups_for(double l) const { return l < 3.0 ? terms_ : far_field_terms(l, rho_); }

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
        if (LimbSeries::applies(li, rho)) return LimbSeries(rho);
    return std::nullopt;
}

}  // namespace quorvine::integrated
