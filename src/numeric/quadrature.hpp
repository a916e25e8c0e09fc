// Tanh-sinh (double-exponential) quadrature of a function over a finite interval.
//
// What it computes: I = int_a^b f(x) dx for f analytic inside (a, b), with
// integrable singularities (x - a)^-alpha, log(b - x), ... allowed at the ends.
//
// Method (Takahasi & Mori 1974, Publ. RIMS 9, 721; Mori 2005, J. Comput. Appl.
// Math. 178, 55): x = c + h tanh((pi/2) sinh t), c = (a + b)/2, h = (b - a)/2,
// turns I into int_{-inf}^{inf} f(x(t)) w(t) dt with
// w(t) = h (pi/2) cosh t / cosh^2((pi/2) sinh t), whose integrand decays doubly
// exponentially; the trapezoidal rule in t converges like exp(-c/step). Level k
// uses the step 2^-k and reuses every node of the coarser levels (Bailey,
// Jeyabalan & Li 2005, Exp. Math. 14, 317), so each level costs only its new
// nodes.
//
// When it is the wrong tool: a singularity or kink INSIDE (a, b) (split the
// interval there, so that it sits at an end), or a pole close to the interval
// in the complex plane (convergence slows to the step that resolves it).
//
// Conventions relied on by the callers:
//  - Nodes lie strictly inside (a, b): the integrand is given the abscissa x and
//    its distances to both ends, xa = x - a and xb = b - x, both > 0, computed
//    from the transformation (h (1 - tanh) evaluated as 2h e^-2s/(1 + e^-2s))
//    rather than by subtracting the rounded x. So sqrt(1 - x^2) near x = 1
//    keeps its digits as sqrt(xb (1 + x)) even where x itself rounds to 1.
//  - A value that is not finite (NaN, +-inf) counts as zero.
//  - Stopping rule: successive levels agree to within kAgreement (8 ulps) of
//    the L1 estimate h sum |w f|. Because the error of level k is about the
//    square of that of level k - 1, the returned level is then far below it;
//    no finer level is computed. At most kMaxLevel levels.
//  - Tail: on each side the nodes are taken outward from the centre; one at
//    t >= 3 whose term is below 2^-60 of the L1 sum so far ends its side at that
//    t, for its level and every finer one. Beyond it the terms keep falling
//    doubly exponentially, so the tail left out is below that bound.
//  - The node tables (t up to 6, where h (1 - tanh) is still about 1e-275 h)
//    are computed once, on first use, as a function-local static (thread-safe
//    initialisation); the quadrature itself keeps no state and may run on any
//    number of threads at once.
//
// Measured accuracy (tests/test_quadrature.py, against 40-digit mpmath values):
// relative error at most 1.1e-16 for exp x, x^-1/2, (1 - x)^-1/2 and
// x / sqrt(1 - x^2) through the complement, log x, sqrt(1 - x^2), log(1 + 1e-6 - x)
// and 1/(1 + 25 x^2), with 66 to 209 evaluations (839 for the last, whose poles
// lie 0.2 from the interval).
#pragma once

#include <concepts>
#include <type_traits>

namespace quorvine::numeric {

// A borrowed reference to a callable double(double x, double xa, double xb),
// valid for the duration of one quadrature call.
class IntegrandRef {
public:
    template <class F>
        requires(!std::same_as<std::remove_cvref_t<F>, IntegrandRef> &&
                 std::invocable<const F&, double, double, double>)
    IntegrandRef(const F& f) : object_(&f), call_(&invoke<F>) {}  // NOLINT: implicit by design

    double operator()(double x, double xa, double xb) const { return call_(object_, x, xa, xb); }

private:
    template <class F>
    static double invoke(const void* object, double x, double xa, double xb) {
        return (*static_cast<const F*>(object))(x, xa, xb);
    }

    const void* object_;
    double (*call_)(const void*, double, double, double);
};

struct QuadratureResult {
    double value;       // the integral estimate of the last level computed
    double difference;  // |last level - level before| (0 if only level 0 ran)
    int evaluations;    // integrand calls
    int level;          // last level computed (step 2^-level)
};

inline constexpr int kMaxLevel = 8;

// int_a^b f(x) dx for finite a < b; 0 for a >= b (and for NaN ends), and for an
// interval too narrow to hold a node.
QuadratureResult tanh_sinh(IntegrandRef f, double a, double b);

}  // namespace quorvine::numeric
