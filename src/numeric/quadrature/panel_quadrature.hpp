// Composite Gauss quadrature planned from the integrand's known singularities.
//
// What it computes: panels, and on them nodes s_i and weights w_i with
// sum w_i f(s_i) ~ int_lo^hi f(s) ds for f analytic on [lo, hi] except
//  - at given points z off the interval (complex, or real beyond its ends), and
//  - optionally at an end, where f = a(s) + b(s) log|s - end| with a, b analytic
//    (a logarithmic end; a kink (s - end) log|s - end| is of that form too).
// No integrand is called: the plan depends on the geometry only, so one
// separation's nodes can all be evaluated together (a batch of rings or disks).
//
// Method. The interval is cut into panels by bisection until each panel's
// nodes reach the tolerance by the classical bound for analytic functions: for
// f analytic inside the Bernstein ellipse of parameter r about the panel (foci
// at its ends, r = A + sqrt(A^2 - 1), A the half-sum of the distances of the
// nearest singular point to the ends, scaled by the half-length), the n-point
// Gauss-Legendre error falls like r^-2n (Trefethen 2008, SIAM Rev. 50, 67,
// Thm 4.5). A panel at a logarithmic end takes the generalised Gaussian rule
// exact for {t^k, t^k log t, k < n} (Ma, Rokhlin & Wandzura 1996, SIAM J.
// Numer. Anal. 33, 971; tables in panel_rules.hpp, generated and checked at 60
// digits by tools/gauss_rules.py), whose error is bounded like r^-n (each of a
// and b is integrated exactly up to degree n - 1) and measured to fall faster:
// it takes 0.7 of the nodes that bound asks for, plus one. A panel of length h must reach
// tol sqrt((hi - lo) / h) relative, the share of the whole that it carries even
// for an integrand growing like an inverse square root toward its end (the
// slope of the linear law at the limb); a panel whose tolerance reaches 1 gets
// one node. Bisection toward a singular point just
// beyond an end grades the panels geometrically (ratio 1/2), and the node counts
// fall as the panels shrink, so a point at distance d costs O(log(1/d)) panels.
//
// Offsets: each node also carries s - anchor, formed from the panel's ends and
// the rule's node (p - anchor) + h t, never by subtracting a rounded s; with the
// anchor at a logarithmic end this is the exact small distance to the
// singularity that the integrand needs (a ring next to the one through the lens).
//
// Measured accuracy: see the callers (integrated/integrated_heyrovsky.hpp,
// integrated/integrated_witt_mao.hpp), whose integrands are checked against
// 40-digit references; the rules as 17-digit tables integrate their own families
// to within 1.2e-15 relative (panel_rules.hpp, tests/test_panel_rules.py).
#pragma once

#include <span>
#include <vector>

#include "numeric/quadrature/panel_rules.hpp"

namespace quorvine::numeric {

// A singular point off the piece, re + i im (a plain pair: arrays of them are
// not zeroed on every call, as std::complex arrays are).
struct SingularPoint {
    double re, im;
};

struct PanelPiece {
    double lo, hi;          // lo < hi, finite
    bool log_lo = false;    // logarithmic end at lo
    bool log_hi = false;    // logarithmic end at hi
};

// One panel of a plan: [p, q] with the n-point rule of its kind.
enum class PanelRule : unsigned char { legendre, log_at_p, log_at_q };
struct Panel {
    double p, q;
    int n;
    PanelRule rule;
};

// A panel tolerance with its logarithm, for a caller that plans many pieces to
// one tolerance: a whole piece's panel has the tolerance itself as its share, and
// its node count needs log(tol), here worked out once (by the same library call
// as the plan's own, at run time: the same bits).
struct PanelTolerance {
    double tol;
    double minus_log_tol;
    explicit PanelTolerance(double t);
};

// Appends to out the panels for int_lo^hi over the piece, in ascending order;
// `singular` lists the singular points other than the logarithmic ends (points
// at infinity or NaN are ignored; at most 16 are used). Returns the number of
// nodes of the appended panels.
std::size_t plan_panels(const PanelPiece& piece, std::span<const SingularPoint> singular,
                        const PanelTolerance& tol, std::vector<Panel>& out);
inline std::size_t plan_panels(const PanelPiece& piece, std::span<const SingularPoint> singular, double tol,
                               std::vector<Panel>& out) {
    return plan_panels(piece, singular, PanelTolerance(tol), out);
}

// Calls node(s, offset, w) for the nodes of a panel, offset = s - anchor formed
// from the panel's ends and the rule's node (see Offsets above), w the weight
// including the panel's length.
template <class Node>
inline void for_each_node(const Panel& panel, double anchor, Node&& node) {
    const int n = panel.n;
    const double p = panel.p, q = panel.q, h = q - p;
    const double* pairs = (panel.rule == PanelRule::legendre ? rules::kLegendre : rules::kLog) + n * (n - 1);
    for (int i = 0; i < n; ++i) {
        const double t = pairs[2 * i];
        const double w = pairs[2 * i + 1] * h;
        if (panel.rule == PanelRule::log_at_q) {  // the rule's end t = 0 at q
            node(q - h * t, (q - anchor) - h * t, w);
        } else if (t > 0.5) {  // from the nearer end: 1 - t is exact (Sterbenz)
            const double u = 1.0 - t;
            node(q - h * u, (q - anchor) - h * u, w);
        } else {
            node(p + h * t, (p - anchor) + h * t, w);
        }
    }
}

}  // namespace quorvine::numeric
