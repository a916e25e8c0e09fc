#include "numeric/quadrature/panel_quadrature.hpp"

#include <algorithm>
#include <cmath>

namespace quorvine::numeric {
namespace {

// Deepest bisection: it bounds the stack. Panels stop splitting anyway where
// their tolerance reaches 1 (2^-106 of the piece for tol = 1e-16) or where the
// midpoint is no longer a double between the ends.
constexpr int kMaxDepth = 120;

// The callers pass at most a dozen singular points.
constexpr int kMaxPoints = 16;

// The share of the log rule's r^-n bound that its panels take (see plan_panels).
constexpr double kLogShare = 0.7;

// Half the sum of the distances from z to the ends of a panel, over half its
// length: the semi-major axis A of the ellipse with foci at the ends through z,
// whose Bernstein parameter is r = A + sqrt(A^2 - 1) (increasing in A). The
// panel is given by its midpoint and the reciprocal of its half-length (products
// in place of two divisions a point; A moves by an ulp or two, far inside the
// margins of the node counts). A real z needs no square root.
//
// Only the smallest A over the singular points matters: a point whose A cannot
// fall below `below` is not worked out and gives `below` back. A is at least
// max(|re|, |im|) (|z - 1| + |z + 1| >= 2 |z|), and the computed A lies within a
// few ulps of the exact A of the computed re, im; a point whose bound exceeds
// `below` by 1e-14 relative is therefore never the nearest, and skipping it
// leaves the minimum as it was, bit for bit, without its two square roots.
inline double semi_major(SingularPoint z, double mid, double inverse_half, double below) {
    const double re = (z.re - mid) * inverse_half;
    if (z.im == 0.0) {
        const double a = std::fabs(re);
        return a > 1.0 ? a : 1.0;
    }
    // Squares may overflow for a point far from a tiny panel: A is then infinite,
    // as it should be.
    const double im = z.im * inverse_half;
    const double bound = std::fabs(re) > std::fabs(im) ? std::fabs(re) : std::fabs(im);
    if (bound > below * (1.0 + 1e-14)) return below;
    const double im2 = im * im;
    return 0.5 * (std::sqrt((re - 1.0) * (re - 1.0) + im2) + std::sqrt((re + 1.0) * (re + 1.0) + im2));
}

// Whether the node count below certainly exceeds the largest rule, decided
// without its two logarithms (most panels that are looked at are split). The
// Gauss-Legendre count exceeds 24 exactly when need = ln(1/share) / ln r exceeds
// 48, the logarithmic one (ceil(0.7 need) + 1 > 20) when need exceeds 19/0.7 =
// 27.1; a need above K = 48 or 28 is therefore always too many. If
// share r^K, formed in a few roundings (below 1e-14 relative), is
// below 1 - 1e-9, then ln(1/share) > K ln r + 0.9e-9 and need exceeds K by at
// least 0.9e-9 / ln r > 1.2e-12 (ln r <= 710): far beyond the few ulps in which
// the logarithms and their quotient round. Otherwise (also where r^K overflows)
// the count is worked out in full, so the plan is the same bit for bit.
bool certainly_too_many(double share, double r, bool log_end) {
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4, r16 = r8 * r8;
    const double rk = log_end ? (r16 * r8) * r4 : (r16 * r16) * r16;
    return share * rk < 1.0 - 1e-9;
}

// The finite singular points of a piece (at most kMaxPoints are looked at), and
// which of them was nearest to the last panel planned.
struct Points {
    SingularPoint items[kMaxPoints];
    int count = 0;
    int closest = 0;

    explicit Points(std::span<const SingularPoint> singular) {
        for (const auto& z : singular) {
            if (count == kMaxPoints) break;
            items[count] = z;  // kept only if finite: overwritten by the next otherwise
            count += std::isfinite(z.re) && std::isfinite(z.im);
        }
    }
};

// The Bernstein parameter r of the panel [p, q] for its nearest singular point in
// the sense of the ellipses: the given points, and the logarithmic ends of the
// piece that this panel does not touch (log_p, log_q: it does).
inline double nearest_ellipse(Points& points, const PanelPiece& piece, double p, double q, bool log_p,
                              bool log_q) {
    double a = INFINITY;
    const double mid = 0.5 * (p + q), inverse_half = 1.0 / (0.5 * (q - p));
    const auto nearer = [&a, mid, inverse_half](SingularPoint z) {
        const double b = semi_major(z, mid, inverse_half, a);
        if (b < a) a = b;
    };
    // The previous panel's nearest point first (the panels come in order, and
    // their nearest point seldom changes), so that the bound skips most others.
    if (points.count > 0) nearer(points.items[points.closest]);
    for (int i = 0; i < points.count; ++i) {
        const double before = a;
        if (i != points.closest) nearer(points.items[i]);
        if (a < before) points.closest = i;
    }
    if (piece.log_lo && !log_p) nearer({piece.lo, 0.0});
    if (piece.log_hi && !log_q) nearer({piece.hi, 0.0});
    return a + std::sqrt((a - 1.0) * (a + 1.0));
}

// The nodes a panel needs to reach `share` (its part of the tolerance) for the
// Bernstein parameter r: 1 where the share reaches 1, max_n + 1 where the largest
// rule is not enough (the panel must be split).
inline int node_count(double share, double r, bool log_end, int max_n, const PanelTolerance& tol) {
    if (!(share < 1.0)) return 1;
    if (certainly_too_many(share, r, log_end)) return max_n + 1;
    // Gauss-Legendre: r^-2n <= share. The log rule's bound, r^-n, is
    // pessimistic for these integrands: its error falls about like r^-1.6n.
    // Measured against the 40-digit references of the callers (both
    // routes, compensated sums), 0.55 ln(1/share)/ln r + 1 nodes lose digits
    // at the limb (1.2e-14 at tolerance 1e-16), 0.6 of it loses them for
    // separations inside the source at tolerance 1e-14 (4e-15), 0.65 keeps
    // them all at both; 0.7 leaves one node of margin in most panels.
    // In double: r near 1 asks for more nodes than an int holds.
    const double need = (share == tol.tol ? tol.minus_log_tol : -std::log(share)) / std::log(r);
    const double nodes = log_end ? std::ceil(kLogShare * need) + 1.0 : std::ceil(0.5 * need);
    return nodes > max_n ? max_n + 1 : nodes >= 1.0 ? static_cast<int>(nodes) : 1;  // NaN: r infinite
}

// A panel still to be planned, at its depth of bisection.
struct Pending {
    double p, q;
    int depth;
};

}  // namespace

// 1. The piece's finite singular points, once.
// 2. Bisection from the whole piece, depth first and the left half first, so that
//    the panels come out in ascending order. For each panel:
//    a. the Bernstein parameter r of its nearest singular point;
//    b. its share of the tolerance, and the nodes that share needs for that r;
//    c. split in halves where the largest rule is not enough (and the panel can
//       still be split), else appended with its rule: the log rule at a
//       logarithmic end of the piece, Gauss-Legendre elsewhere.
PanelTolerance::PanelTolerance(double t) : tol(t) {
    // Through memory, so that a tolerance known when compiling is not folded
    // into a constant by another logarithm than the one node_count calls.
    volatile double at_run_time = t;
    minus_log_tol = -std::log(at_run_time);
}

std::size_t plan_panels(const PanelPiece& piece, std::span<const SingularPoint> singular,
                        const PanelTolerance& tolerance, std::vector<Panel>& out) {
    const double tol = tolerance.tol;
    std::size_t nodes = 0;
    const double length = piece.hi - piece.lo;
    if (!(length > 0.0)) return 0;
    Points points(singular);  // 1.
    Pending stack[kMaxDepth + 2];
    int top = 0;
    stack[top++] = {piece.lo, piece.hi, 0};
    while (top > 0) {  // 2.
        const Pending panel = stack[--top];
        const double p = panel.p, q = panel.q, h = q - p;
        const bool log_p = piece.log_lo && p == piece.lo;
        const bool log_q = piece.log_hi && q == piece.hi;
        const double r = nearest_ellipse(points, piece, p, q, log_p, log_q);  // a.
        // b. The panel's tolerance: its share of the whole, for an integrand that
        // may grow like |s - s0|^-1/2 toward a singular point (a panel of length h
        // then carries sqrt(h / length) of the whole).
        const double share = h == length ? tol : tol * std::sqrt(length / h);  // sqrt(1) = 1
        const bool log_end = log_p || log_q;
        const int max_n = log_end ? rules::kMaxLog : rules::kMaxLegendre;
        int n = node_count(share, r, log_end, max_n, tolerance);
        // c.
        const double m = p + 0.5 * h;
        if (n > max_n && panel.depth < kMaxDepth && m > p && m < q) {
            stack[top++] = {m, q, panel.depth + 1};
            stack[top++] = {p, m, panel.depth + 1};
            continue;
        }
        n = std::min(n, max_n);
        out.push_back({p, q, n, log_p ? PanelRule::log_at_p : log_q ? PanelRule::log_at_q : PanelRule::legendre});
        nodes += static_cast<std::size_t>(n);
    }
    return nodes;
}

}  // namespace quorvine::numeric
