#include "numeric/quadrature.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "numeric/constants.hpp"

namespace quorvine::numeric {
namespace {

// The last node: at t = 6, (pi/2) sinh t = 316.9 and 1 - tanh = 2 e^-633.8, about
// 1e-275: still a normal double after scaling by any interval half-width above
// 1e-30, and far inside every tail that the truncation below ever keeps.
constexpr double kLastT = 6.0;

// Successive levels agree to 8 ulps of the L1 estimate: the few ulps of rounding
// that a sum of a few hundred terms of one sign carries, and no more.
constexpr double kAgreement = 8.0 * 2.220446049250313e-16;

// A level-0 node whose term is below 2^-60 of the L1 sum so far ends its side;
// terms farther out fall doubly exponentially, so their total is below that too.
// Only from t = 3 on (weight about 1e-12): an inner node whose value happens to be
// zero must not end the side.
constexpr double kTailFraction = 0x1p-60;
constexpr int kFirstTailCheck = 3;

// One node t > 0 of the transformation on the reference interval [-1, 1]:
// y = tanh(s), yc = 1 - y (both exact to a few ulps, yc also when it is tiny),
// w = (pi/2) cosh t / cosh^2 s = (pi/2) cosh t yc (1 + y), s = (pi/2) sinh t.
struct Node {
    double t, y, yc, w;
};

Node make_node(double t) {
    const double s = kHalfPi * std::sinh(t);
    const double e = std::exp(-2.0 * s);
    const double yc = 2.0 * e / (1.0 + e);  // 1 - tanh s = 2 e^-2s / (1 + e^-2s)
    const double y = std::tanh(s);
    return {t, y, yc, kHalfPi * std::cosh(t) * (yc * (1.0 + y))};
}

// levels[0]: t = 1, 2, ..., 6; levels[k], k >= 1: the odd multiples of 2^-k up
// to 6, in ascending order (the nodes that level k adds to the coarser ones).
struct Tables {
    std::array<std::vector<Node>, kMaxLevel + 1> levels;
    Tables() {
        for (int j = 1; j <= static_cast<int>(kLastT); ++j) levels[0].push_back(make_node(j));
        for (int k = 1; k <= kMaxLevel; ++k) {
            const double step = std::ldexp(1.0, -k);
            for (int j = 1; j * step <= kLastT; j += 2) levels[k].push_back(make_node(j * step));
        }
    }
};

const Tables& tables() {
    static const Tables instance;  // thread-safe one-time initialisation
    return instance;
}

// Running sums of one quadrature: S = sum w f and its L1 counterpart, in units of
// the reference interval (the estimate is h * step * S).
class Sums {
public:
    Sums(IntegrandRef f, double a, double b) : f_(f), a_(a), b_(b), c_(0.5 * (a + b)), h_(0.5 * (b - a)) {}

    double half_width() const { return h_; }
    double sum() const { return sum_ + compensation_; }
    double l1() const { return l1_; }
    int evaluations() const { return evaluations_; }

    void add_centre() { add(kHalfPi * value(c_, h_, h_)); }

    // The node t on the right (toward b) or left (toward a). Returns its term.
    double add_right(const Node& n) {
        const double near = h_ * n.yc;  // distance to b
        if (near == 0.0) return 0.0;    // underflowed: the node would sit on the end
        const double x = n.yc < 0.5 ? b_ - near : c_ + h_ * n.y;
        return add(n.w * value(x, h_ * (1.0 + n.y), near));
    }
    double add_left(const Node& n) {
        const double near = h_ * n.yc;  // distance to a
        if (near == 0.0) return 0.0;
        const double x = n.yc < 0.5 ? a_ + near : c_ - h_ * n.y;
        return add(n.w * value(x, near, h_ * (1.0 + n.y)));
    }

private:
    double value(double x, double xa, double xb) {
        ++evaluations_;
        const double v = f_(x, xa, xb);
        return std::isfinite(v) ? v : 0.0;  // non-finite values count as zero
    }
    // Neumaier's compensated summation: a level of a few thousand terms keeps
    // the rounding of its sum at an ulp or two instead of sqrt(n) ulps.
    double add(double term) {
        const double t = sum_ + term;
        compensation_ += std::fabs(sum_) >= std::fabs(term) ? (sum_ - t) + term : (term - t) + sum_;
        sum_ = t;
        l1_ += std::fabs(term);
        return term;
    }

    IntegrandRef f_;
    double a_, b_, c_, h_;
    double sum_ = 0.0, compensation_ = 0.0, l1_ = 0.0;
    int evaluations_ = 0;
};

// Where each side stops: the t of its first negligible term (kLastT if none).
struct Limits {
    double right = kLastT, left = kLastT;
};

// Adds the nodes of one level table, outward from the centre, on the sides whose
// limit lies beyond them. A term at t >= kFirstTailCheck below kTailFraction of
// the L1 sum so far ends its side there, for this level and all finer ones.
void add_nodes(Sums& sums, const std::vector<Node>& nodes, Limits& limits) {
    for (const Node& n : nodes) {
        const bool right = n.t < limits.right, left = n.t < limits.left;
        if (!right && !left) break;
        const double tr = right ? sums.add_right(n) : 0.0;
        const double tl = left ? sums.add_left(n) : 0.0;
        if (n.t < kFirstTailCheck) continue;
        const double small = kTailFraction * sums.l1();
        if (right && std::fabs(tr) <= small) limits.right = n.t;
        if (left && std::fabs(tl) <= small) limits.left = n.t;
    }
}

}  // namespace

// Steps: level 0 with the tail truncation; then levels 1, 2, ... each adding the
// odd multiples of its step, until two successive estimates agree to kAgreement
// of the L1 estimate, or level kMaxLevel is done.
QuadratureResult tanh_sinh(IntegrandRef f, double a, double b) {
    if (!(a < b)) return {0.0, 0.0, 0, 0};  // empty (or reversed, or NaN) interval
    Sums sums(f, a, b);
    // An interval a few denormals wide has no double strictly inside it; its
    // integral is below any double the callers add it to.
    if (!(sums.half_width() > 0.0)) return {0.0, 0.0, 0, 0};
    const Tables& t = tables();
    Limits limits;
    sums.add_centre();
    add_nodes(sums, t.levels[0], limits);
    double previous = sums.half_width() * sums.sum();
    for (int k = 1; k <= kMaxLevel; ++k) {
        add_nodes(sums, t.levels[k], limits);
        const double scale = sums.half_width() * std::ldexp(1.0, -k);
        const double estimate = scale * sums.sum();
        const double difference = std::fabs(estimate - previous);
        if (difference <= kAgreement * (scale * sums.l1()) || k == kMaxLevel)
            return {estimate, difference, sums.evaluations(), k};
        previous = estimate;
    }
    return {previous, 0.0, sums.evaluations(), kMaxLevel};  // not reached
}

}  // namespace quorvine::numeric
