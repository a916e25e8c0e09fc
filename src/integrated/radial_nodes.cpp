#include "integrated/radial_nodes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "integrated/profile.hpp"
#include "numeric/quadrature/panel_quadrature.hpp"
#include "numeric/quadrature/panel_rules.hpp"

namespace quorvine::integrated {
namespace {

using Complex = std::complex<double>;
using numeric::Panel;
using numeric::PanelPiece;
using Point = numeric::SingularPoint;

// Room for the nodes of most separations, so that the vectors grow once.
constexpr std::size_t kTypicalNodes = 256;

// The singular points of the integrands in x other than the ends at l: -l, the
// pair l + 2ic, -l + 2ic and the limb's root's mirror -1 (singular_points).
constexpr int kMaxSingularPoints = 4;
// The points a piece's plan is given: in x, those and the limb and l beyond the
// piece (plain_piece); in tau, both images of each of those and of the ring
// through the lens (limb_piece, limb_piece_cut). plan_panels reads up to 16.
constexpr int kMaxPlanPoints = 2 * (kMaxSingularPoints + 1);
static_assert(kMaxSingularPoints + 2 <= kMaxPlanPoints && kMaxPlanPoints <= 16);

// The singular points of the integrands in x other than the ends at l (see the
// header); n of them are set, at most kMaxSingularPoints.
int singular_points(double l, double c, bool root_at_limb, Point* z) {
    int n = 0;
    const double two_c = c + c;
    if (l > 0.0) z[n++] = {-l, 0.0};  // at l = 0 the rings about the lens are smooth in x
    // The conjugates l - 2ic, -l - 2ic lie on the same ellipses about real panels
    // (and their images in tau are the conjugates of these images): left out.
    z[n++] = {l, two_c};
    z[n++] = {-l, two_c};
    if (root_at_limb) z[n++] = {-1.0, 0.0};
    return n;
}

// Room at the end of out for the nodes of the planned panels; returns where they go.
RadialNode* grow(std::vector<RadialNode>& out, std::size_t nodes) {
    const std::size_t at = out.size();
    out.resize(at + nodes);
    return out.data() + at;
}

// A node's radius kept strictly inside its piece (a, b). A node that lies within
// an ulp of an end rounds onto it, and an end is a break of the profile, where
// the profile's value and slope are those of the next piece: a table that drops
// to 0 at b would lose the bright side's node, or lend brightness to the dark
// side's nodes next to the ring through the lens (3e-15 of the whole). The
// nearest double inside is as good a radius for the kernels, which place each
// ring or disk by its offset. A piece without a double inside (at most an ulp
// wide) has all its nodes at a, where the profile's value and slope are this
// piece's: rounded onto b they took the next piece's slope (a segment of the
// table one ulp wide, of slope (bf[j+1] - bf[j]) / ulp, lost its whole share of
// the route by parts, +116% at l = 2, rho = 0.01). Its integrand then stands at
// a for the width of one ulp, which moves the sum by an ulp's worth of its slope.
struct Interior {
    double a, after_a, before_b;
    Interior(double lo, double hi) : a(lo), after_a(toward(lo, hi)), before_b(toward(hi, lo)) {}
    // std::nextafter(x, y), its bits stepped directly for the ends of pieces of
    // [0, 1] (the library call was 2% of a ring stack); anything else, the call.
    static double toward(double x, double y) {
        if (!(x >= 0.0 && y >= 0.0 && x != y && y <= 1.0 && x <= 1.0)) return std::nextafter(x, y);
        if (x == 0.0) return std::numeric_limits<double>::denorm_min();
        const auto bits = std::bit_cast<std::uint64_t>(x);
        return std::bit_cast<double>(y > x ? bits + 1 : bits - 1);
    }
    double operator()(double x) const {
        if (!(after_a <= before_b)) return a;
        return x < after_a ? after_a : x > before_b ? before_b : x;
    }
};

// Extra nodes for a table's profile. The planner sees the integrands' singular
// points only and takes the rest as bounded on the ellipses about a panel; their
// polynomial factors, 2 pi x P(x) (ring stack) and x^2 P'(x) (by parts), of
// degree k = 2 in x on a segment of the table and k = 5 in tau on the last piece
// (x = a + d tau (2 - tau), dx/dtau = 2 d (1 - tau)), grow like r^k on the
// ellipse of size r, which costs k/2 more Gauss-Legendre nodes (k more of the
// rule with the logarithm, which is exact for polynomials of degree n - 1 only).
// A panel far from every singular point, where the profile changes by O(1)
// across a piece much narrower than 1, lost digits without them (a bright shell
// 1e-4 wide at the limb: 1e-12, 8e-10 with the lens on the limb). Returns the
// nodes added.
std::size_t with_extra_nodes(std::vector<Panel>& panels, int degree) {
    std::size_t added = 0;
    for (Panel& panel : panels) {
        const bool log = panel.rule != numeric::PanelRule::legendre;
        const int n = std::min(panel.n + (log ? degree : (degree + 1) / 2), log ? numeric::rules::kMaxLog : numeric::rules::kMaxLegendre);
        added += static_cast<std::size_t>(n - panel.n);
        panel.n = n;
    }
    return added;
}

// A piece [a, b] with b < 1 in x itself.
void plain_piece(double a, double b, double l, std::span<const Point> z, bool root_at_limb,
                 const numeric::PanelTolerance& tol, std::vector<Panel>& panels, std::vector<RadialNode>& out) {
    Point all[kMaxPlanPoints];
    int n = 0;
    for (const Point& p : z) all[n++] = p;
    if (root_at_limb) all[n++] = {1.0, 0.0};
    const bool log_a = a == l && l > 0.0, log_b = b == l;
    if (!(log_a || log_b) && l > 0.0) all[n++] = {l, 0.0};  // l beyond the piece
    panels.clear();
    std::size_t count = numeric::plan_panels({a, b, log_a, log_b}, {all, static_cast<std::size_t>(n)}, tol, panels);
    if (!root_at_limb) count += with_extra_nodes(panels, 2);
    // 1 - x: from the accurate offset where 1 - l is exact (l in [1/2, 1]), so that
    // a piece ending at l next to the limb keeps the digits of the complement.
    const bool from_l = l >= 0.5 && l <= 1.0;
    const Interior inside{a, b};
    RadialNode* o = grow(out, count);
    RadialNode* from_a = o;
    for (const Panel& panel : panels) {
        numeric::for_each_node(panel, l, [&o, from_l, l, a, &inside](double x, double f, double w) {
            *o++ = {inside(x), f, from_l ? (1.0 - l) - f : 1.0 - x, w, a, 0.0};
        });
        // the same nodes, offset from a
        numeric::for_each_node(panel, a, [&from_a](double, double da, double) { (from_a++)->da = da; });
    }
}

// The square root nearer 1 - tau = 0 of (1 - p) / d for a complex p off the real
// axis, written out (the library's complex root, which handles infinities and
// signed zeros, cost 3% of a whole ring stack). Where the squares overflow (p
// beyond 1e150) the point is too far to matter to any panel of [0, 1], and NaN
// is returned: the planner ignores it.
Complex root_of_complex(Complex w) {
    const double x = w.real(), y = w.imag();
    const double modulus = std::sqrt(x * x + y * y);
    if (!std::isfinite(modulus)) return {NAN, NAN};
    // Both squares below the doubles (a point within 1e-154 of 1, for an Einstein
    // radius that small beside the source): the library's root, which scales.
    if (modulus == 0.0) return std::sqrt(w);
    // sqrt(x + iy) = t + i y / (2t), t = sqrt((|w| + x) / 2), for x >= 0; for x < 0
    // the imaginary part first, t' = sqrt((|w| - x) / 2), to avoid the cancellation.
    if (x >= 0.0) {
        const double t = std::sqrt(0.5 * (modulus + x));
        return {t, y / (t + t)};
    }
    const double t = std::sqrt(0.5 * (modulus - x));
    return {std::fabs(y) / (t + t), std::copysign(t, y)};
}

// The singular points z in tau, x = a + d tau (2 - tau): both roots of
// (1 - tau)^2 = (1 - p) / d for each, a real p giving real or imaginary roots.
// Appended to all from n; returns the new count.
//
// A real p beyond the limb (the ring through the lens outside the source) maps
// to the pair 1 -+ i sqrt((p - 1) / d), conjugates: the planner's ellipse
// through either has the same size, worked out from the same real part and the
// same square of the imaginary part, so one of them stands for both (one point
// fewer for every panel the bisection looks at). Divisions by d = 1 (the last
// piece is the whole source, l outside it) are skipped: they change nothing.
struct MappedPoints {
    double d;
    Point* all;
    int n = 0;
    [[gnu::always_inline]] Complex image(Point p) const {
        if (p.im != 0.0) {
            const Complex w(1.0 - p.re, -p.im);
            return 1.0 - root_of_complex(d == 1.0 ? w : w / d);
        }
        const double q = d == 1.0 ? 1.0 - p.re : (1.0 - p.re) / d;
        return q >= 0.0 ? Complex(1.0 - std::sqrt(q), 0.0) : Complex(1.0, -std::sqrt(-q));
    }
    [[gnu::always_inline]] void add(Point p) {
        const Complex t = image(p);
        all[n++] = {t.real(), t.imag()};
        if (p.im == 0.0 && t.real() == 1.0 && t.imag() != 0.0) return;  // its conjugate: the same ellipse
        all[n++] = {2.0 - t.real(), -t.imag()};  // the other root, 2 - t
    }
    std::span<const Point> span() const { return {all, static_cast<std::size_t>(n)}; }
};

// Whether two plans are the same panels, bit for bit.
bool same_panels(std::span<const Panel> a, std::span<const Panel> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].p != b[i].p || a[i].q != b[i].q || a[i].n != b[i].n || a[i].rule != b[i].rule) return false;
    return true;
}

// The last piece [a, 1] in tau: x = a + d tau (2 - tau), d = 1 - a.
void limb_piece(double a, double l, std::span<const Point> z, bool root_at_limb, const numeric::PanelTolerance& tol,
                RadialPlans& plans, std::vector<RadialNode>& out) {
    const double d = 1.0 - a;
    const double a_minus_l = a - l;
    Point all[kMaxPlanPoints];
    MappedPoints mapped{d, all};
    for (const Point& p : z) mapped.add(p);
    // The ring through the lens: the start (l inside the source), the limb
    // itself (l = 1: log|x - 1| = log d + 2 log(1 - tau)), or a point off the piece.
    const bool log_at_start = a == l;
    const bool log_at_limb = l == 1.0;
    if (log_at_start) {
        all[mapped.n++] = {2.0, 0.0};  // x(2) = a as well: the fold of the map
    } else if (!log_at_limb && std::isfinite(l)) {
        mapped.add({l, 0.0});
    }
    std::vector<Panel>& panels = plans.panels;
    panels.clear();
    std::size_t count = numeric::plan_panels({0.0, 1.0, log_at_start, log_at_limb}, mapped.span(), tol, panels);
    if (!root_at_limb) count += with_extra_nodes(panels, 5);
    RadialNode* o = grow(out, count);
    // x - l without cancellation: the rise itself when l is the start; from
    // the limb (1 - l exact for l in [1, 2]) when l >= 1; else l lies before a.
    const auto offset = [a_minus_l, l, log_at_start](double rise, double xc) {
        return log_at_start ? rise : l >= 1.0 ? (1.0 - l) - xc : a_minus_l + rise;
    };
    if (plans.limb_a == a && same_panels(panels, plans.limb_panels)) {  // laid out before: x - l alone
        const RadialNode* from = plans.limb_nodes.data();
        std::copy(from, from + count, o);
        // offset() case by case, each loop without the choice
        if (log_at_start) {
            for (std::size_t i = 0; i < count; ++i) o[i].f = o[i].da;
        } else if (l >= 1.0) {
            const double one_minus_l = 1.0 - l;
            for (std::size_t i = 0; i < count; ++i) o[i].f = one_minus_l - o[i].xc;
        } else {
            for (std::size_t i = 0; i < count; ++i) o[i].f = a_minus_l + o[i].da;
        }
        return;
    }
    const Interior inside{a, 1.0};
    RadialNode* const first = o;
    for (const Panel& panel : panels) {
        numeric::for_each_node(panel, 0.0, [&o, d, a, &offset, &inside](double tau, double, double w) {
            const double u = 1.0 - tau;
            const double rise = d * (tau * (2.0 - tau));  // x - a
            const double x = inside(a + rise);
            const double xc = d * (u * u);
            const double dxdtau = (d + d) * u;
            *o++ = {x, offset(rise, xc), xc, w * dxdtau, a, rise};
        });
    }
    plans.limb_a = a;
    plans.limb_panels.assign(panels.begin(), panels.end());
    plans.limb_nodes.assign(first, first + count);
}

// The last piece [a, 1] in tau as above, with the ring through the lens inside it
// (a < l < 1): cut in tau at its image t_l = 1 - sqrt((1 - l) / d), the log at
// the end of both parts. Beside the limb this is the better plan: the limb's
// square root, which a piece [a, l] in x itself sees just beyond l, is mapped
// away on both sides of the cut. Measured on the built-in law (c = 100): for
// l = 0.7, 0.8, 0.9, 0.95, 0.999 the nodes fall from 41, 45, 55, 71, 122 to 33,
// 33, 34, 35, 65; for l below 0.6 (l - a)/(1 - a) the cut in x itself takes one
// or two nodes fewer.
//
// Offsets: x(tau) - x(t_l) = d (tau - t_l) (2 - tau - t_l), with tau - t_l the
// rule's exact offset from the cut and 2 - tau - t_l = (1 - tau) + (1 - t_l),
// both terms positive and 1 - t_l exact (t_l >= 1/2 here): every digit of the
// ring's distance from the lens's ring. The cut itself lies at x(t_l), within an
// ulp of l; the rings are placed from it.
void limb_piece_cut(double a, double l, std::span<const Point> z, const numeric::PanelTolerance& tol,
                    std::vector<Panel>& panels, std::vector<RadialNode>& out) {
    const double d = 1.0 - a;
    const double t_l = 1.0 - std::sqrt((1.0 - l) / d);
    const double s_l = 1.0 - t_l;
    Point all[kMaxPlanPoints];
    MappedPoints mapped{d, all};
    for (const Point& p : z) mapped.add(p);
    all[mapped.n++] = {2.0 - t_l, 0.0};  // the other image of the ring through the lens
    panels.clear();
    std::size_t count = numeric::plan_panels({0.0, t_l, false, true}, mapped.span(), tol, panels);
    count += numeric::plan_panels({t_l, 1.0, true, false}, mapped.span(), tol, panels);
    RadialNode* o = grow(out, count);
    const Interior inside{a, 1.0};
    for (const Panel& panel : panels) {
        numeric::for_each_node(panel, t_l, [&o, d, a, s_l, &inside](double tau, double offset, double w) {
            const double u = 1.0 - tau;
            const double rise = d * (tau * (2.0 - tau));  // x - a
            const double x = inside(a + rise);
            const double xc = d * (u * u);
            const double f = (d * offset) * (u + s_l);
            const double dxdtau = (d + d) * u;
            *o++ = {x, f, xc, w * dxdtau, a, rise};
        });
    }
}

// Whether the last piece [a, 1] takes the ring through the lens at l inside it
// (limb_piece_cut): for a profile with the limb's square root, from 0.6 of the
// way to the limb on.
bool cut_in_tau(double a, double l, bool root_at_limb) {
    return root_at_limb && l > a && l < 1.0 && (l - a) >= 0.6 * (1.0 - a);
}

}  // namespace

void radial_nodes(double l, double c, std::span<const double> breaks, bool root_at_limb, double tol,
                  std::vector<RadialNode>& out, RadialPlans& plans) {
    out.clear();
    if (!(plans.tolerance.tol == tol)) plans.tolerance = numeric::PanelTolerance(tol);
    const numeric::PanelTolerance& tolerance = plans.tolerance;
    Point z[kMaxSingularPoints];
    const int nz = singular_points(l, c, root_at_limb, z);
    const std::span<const Point> points{z, static_cast<std::size_t>(nz)};
    out.reserve(kTypicalNodes);
    // The pieces between 0, the breaks and l inside (0, 1), the last one [a, 1]
    // mapped; beside the limb l is a cut in tau inside the last piece instead.
    const double last_break = breaks.empty() ? 0.0 : breaks.back();
    const bool cut_last = cut_in_tau(last_break, l, root_at_limb);
    for_each_piece(breaks, cut_last ? -1.0 : l, [&](double a, double b) {
        if (b < 1.0) plain_piece(a, b, l, points, root_at_limb, tolerance, plans.panels, out);
        else if (cut_last) limb_piece_cut(a, l, points, tolerance, plans.panels, out);
        else limb_piece(a, l, points, root_at_limb, tolerance, plans, out);
    });
}

}  // namespace quorvine::integrated
