#include "numeric/panel_quadrature.hpp"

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

// A panel still to be planned, at its depth of bisection.
struct Pending {
    double p, q;
    int depth;
};

}  // namespace

std::size_t plan_panels(const PanelPiece& piece, std::span<const SingularPoint> singular, double tol,
                        std::vector<Panel>& out) {
    std::size_t nodes = 0;
    const double length = piece.hi - piece.lo;
    if (!(length > 0.0)) return 0;
    // The finite singular points, once (at most kMaxPoints are looked at).
    SingularPoint points[kMaxPoints];
    int count = 0;
    for (const auto& z : singular)
        if (count < kMaxPoints && std::isfinite(z.re) && std::isfinite(z.im)) points[count++] = z;
    int closest = 0;  // the nearest point of the last panel
    Pending stack[kMaxDepth + 2];
    int top = 0;
    stack[top++] = {piece.lo, piece.hi, 0};
    while (top > 0) {
        const Pending panel = stack[--top];
        const double p = panel.p, q = panel.q, h = q - p;
        const bool log_p = piece.log_lo && p == piece.lo;
        const bool log_q = piece.log_hi && q == piece.hi;
        // Nearest singular point in the sense of the ellipses: the given points,
        // and the logarithmic ends this panel does not touch.
        double a = INFINITY;
        const double mid = 0.5 * (p + q), inverse_half = 1.0 / (0.5 * h);
        const auto nearer = [&a, mid, inverse_half](SingularPoint z) {
            const double b = semi_major(z, mid, inverse_half, a);
            if (b < a) a = b;
        };
        // The previous panel's nearest point first (the panels come in order, and
        // their nearest point seldom changes), so that the bound skips most others.
        if (count > 0) nearer(points[closest]);
        for (int i = 0; i < count; ++i) {
            const double before = a;
            if (i != closest) nearer(points[i]);
            if (a < before) closest = i;
        }
        if (piece.log_lo && !log_p) nearer({piece.lo, 0.0});
        if (piece.log_hi && !log_q) nearer({piece.hi, 0.0});
        const double r = a + std::sqrt((a - 1.0) * (a + 1.0));
        // The panel's tolerance: its share of the whole, for an integrand that may
        // grow like |s - s0|^-1/2 toward a singular point (a panel of length h
        // then carries sqrt(h / length) of the whole).
        const double share = tol * std::sqrt(length / h);
        const bool log_end = log_p || log_q;
        const int max_n = log_end ? rules::kMaxLog : rules::kMaxLegendre;
        int n = 1;
        if (share < 1.0 && certainly_too_many(share, r, log_end)) {
            n = max_n + 1;
        } else if (share < 1.0) {
            // Gauss-Legendre: r^-2n <= share. The log rule's bound, r^-n, is
            // pessimistic for these integrands: its error falls about like r^-1.6n.
            // Measured against the 40-digit references of the callers (both
            // routes, compensated sums), 0.55 ln(1/share)/ln r + 1 nodes lose digits
            // at the limb (1.2e-14 at tolerance 1e-16), 0.6 of it loses them for
            // separations inside the source at tolerance 1e-14 (4e-15), 0.65 keeps
            // them all at both; 0.7 leaves one node of margin in most panels.
            // In double: r near 1 asks for more nodes than an int holds.
            const double need = -std::log(share) / std::log(r);
            const double nodes = log_end ? std::ceil(kLogShare * need) + 1.0 : std::ceil(0.5 * need);
            n = nodes > max_n ? max_n + 1 : nodes >= 1.0 ? static_cast<int>(nodes) : 1;  // NaN: r infinite
        }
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
