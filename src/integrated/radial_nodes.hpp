// The nodes of the radial integrals int_0^1 g(x) dx of both integrated routes,
// planned from where their integrands are singular.
//
// For a separation l (source radii) and c = re / rstar (the Einstein radius in
// source radii), the ring mean R(x) and the disk magnification M(x) are analytic
// in the radius x except at
//  - x = l, the ring through the lens: log|x - l| in R (the complete integral of
//    the first kind as its modulus tends to 1, DLMF 19.12.1) and (x - l) log|x - l|
//    in x^2 M, each with analytic coefficients;
//  - x = -l (the same ring seen from the far side of the centre), and
//    x = +-l +- 2ic, where the point-lens factor sqrt(u^2 + 4) of the ring or
//    disk parameters vanishes (the complement 4 + (a -+ b)^2 of the elliptic
//    modulus, a, b the separation and radius in Einstein radii);
// and the profile adds its breaks (kinks or steps of a table) and, for the linear
// law, sqrt(1 - x^2) at the limb.
//
// Pieces: [0, 1] is cut at the breaks and at l when 0 < l < 1, so that every kink
// and logarithm sits at the end of a piece. The last piece [a, 1] is taken in
// tau, x = a + (1 - a) tau (2 - tau), 1 - x = (1 - a)(1 - tau)^2: the limb's
// square root becomes (1 - tau) sqrt(...), analytic, and x = a stays a simple
// point (log|x - a| = log tau + log(2 - tau)); x is formed as a + (1 - a) tau (2 - tau)
// and 1 - x as (1 - a)(1 - tau)^2, each with its relative digits. Where the
// profile has the limb's square root and l lies in the last 0.4 of [a, 1], l is
// not a cut in x: the piece [a, 1] is taken in tau and cut at the image of l
// instead, so that the square root does not crowd the nodes of [a, l] (see
// limb_piece_cut). Each piece gets the panel rule of
// numeric/quadrature/panel_quadrature.hpp: generalised Gaussian panels at x = l, panels
// graded toward the singular points above (mapped into tau on the last piece).
//
// Each node carries x, f = x - l, xc = 1 - x and x - a (a its piece's start),
// the last three formed without cancellation (from the piece's ends and the
// rule's offsets), and the weight of dx. A node where l is a piece end gets f as
// the exact small distance to it.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "integrated/kept_storage.hpp"
#include "numeric/quadrature/panel_quadrature.hpp"

namespace quorvine::integrated {

struct RadialNode {
    // Left unset when made in bulk (the planner sizes its vector, then fills
    // every node: zeroing them first was 2.5% of a ring stack).
    RadialNode() {}
    RadialNode(double x, double f, double xc, double w, double a, double da) : x(x), f(f), xc(xc), w(w), a(a), da(da) {}
    double x;   // radius, 0 < x < 1
    double f;   // x - l
    double xc;  // 1 - x
    double w;   // weight of dx
    double a;   // the start of the node's piece (0, a break or l)
    double da;  // x - a, formed from the rule's offset: a profile that changes
                // by O(1) across a piece of width h, much below 1, is read there
                // with the digits of da / h (x itself keeps those of x / h only)
};

// The panel tolerance of both routes (numeric::plan_panels: the relative share of
// the whole that a panel's truncation may reach, scaled by sqrt(length / h)).
// Chosen by measurement against the 40-digit references (tests/data, and 1,000
// more separations over [0, 3] and at the limb, rho 1e-6..1e3), sums compensated:
// at 1e-15 the worst errors are 4.4e-16 (ring stack) and 8.3e-16 (by parts),
// what tighter plans give too; at 1e-14 the route by parts reaches 1.3e-15 and
// the ring stack 2.2e-15 on the tables of tests/data/flux_maps (l = 2, rho = 1);
// at 1e-13 the ring stack loses digits just outside the source (5.6e-15 for
// 1.16 < l < 1.41). Before the last piece was cut in tau beside the limb, the
// route by parts needed 1e-16 there: some fifty panels graded toward the limb's
// square root, each carrying its full share (1.4e-15 at 1e-15).
inline constexpr double kPanelTolerance = 1e-15;

// The caller's scratch for the plans of one call (kept with the nodes for the
// call, so that the separations of one call allocate once; nothing here is
// thread-local): the panels being planned, and the last piece [a, 1] as last
// laid out. On that piece, taken in tau, a node's radius, complement, weight and
// rise x - a follow from a and the panels alone; only x - l moves with the
// separation. Where the next separation's plan of the piece is the same panels
// (the rule is chosen from the nearest singular point, and neighbouring
// separations of a light curve mostly keep it), its nodes are copied and x - l
// alone is formed again, by the same expressions: the same bits as laying the
// piece out afresh.
// kPanelTolerance with its logarithm, taken once per process (a constant of
// the plans, as the rule tables are): each call's scratch then starts from it
// without a logarithm of its own (about 10 ns of every call, even an empty one).
inline const numeric::PanelTolerance& usual_panel_tolerance() {
    static const numeric::PanelTolerance usual(kPanelTolerance);
    return usual;
}

// (Their storage is kept from call to call, kept_storage.hpp; the last piece
// of one call is never compared with another call's, its start being NaN at
// first.)
struct RadialPlans {
    KeptVector<numeric::Panel> panels;
    KeptVector<numeric::Panel> limb_panels;  // the last piece's panels last laid out
    KeptVector<RadialNode> limb_nodes;       // and its nodes
    double limb_a = NAN;                     // and its start (NaN: none yet)
    numeric::PanelTolerance tolerance = usual_panel_tolerance();  // the last tolerance asked for
};

// Clears out and fills it with the nodes for separation l >= 0 (finite or not) and
// c = re / rstar; breaks ascending inside (0, 1); root_at_limb: the profile has
// a square-root singularity at x = 1; tol: the panel tolerance (above). plans is
// the caller's scratch (above), the same for every separation of one profile.
void radial_nodes(double l, double c, std::span<const double> breaks, bool root_at_limb, double tol,
                  std::vector<RadialNode>& out, RadialPlans& plans);

}  // namespace quorvine::integrated
