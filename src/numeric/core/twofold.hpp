// Error-free transformations of floating-point sums and products, and the
// "value plus low part" numbers built on them.
//
// two_sum (Knuth, TAOCP vol. 2, 4.2.2, Theorem B) splits a + b into its rounded
// sum s and the exact rounding error e, a + b = s + e, with six additions and no
// condition on the operands. The product error a*b - fl(a*b) and the square-root
// residual h - fl(sqrt(h))^2 are exact doubles too (Dekker 1971, Numer. Math. 18,
// 224), by Dekker's splitting of each factor into 26-bit halves (the constant
// 134217729 = 2^27 + 1) in plain double arithmetic (a factor above 2^995 is
// scaled first), so that every processor returns the same bits. (A fused
// multiply-add gives the same errors where they are normal numbers; the ~20%
// it would save is not worth a second copy of the code that uses them, which
// the kernels reach only for complements that are not ordinary, cel.hpp.)
// Nothing here relies on contraction: the build uses -ffp-contract=off.
#pragma once

namespace quorvine::numeric::twofold {

// A number held as an unevaluated sum hi + lo, |lo| at most about ulp(hi).
struct Dd {
    double hi;
    double lo;
};

inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a*b - p exactly for p = fl(a*b), both factors below 2^995.
inline double split_error(double a, double b, double p) {
    const double ca = 134217729.0 * a;
    const double ah = ca - (ca - a), al = a - ah;
    const double cb = 134217729.0 * b;
    const double bh = cb - (cb - b), bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// a*b - p exactly, p = fl(a*b). A factor above 2^995 is scaled by 2^-100
// first (its split would overflow); the product being finite, the other
// factor is then below 2^29.
inline double product_error(double a, double b, double p) {
    if (__builtin_fabs(a) > 0x1p995) return 0x1p100 * split_error(a * 0x1p-100, b, p * 0x1p-100);
    if (__builtin_fabs(b) > 0x1p995) return 0x1p100 * split_error(a, b * 0x1p-100, p * 0x1p-100);
    return split_error(a, b, p);
}

// h - s*s exactly, s = fl(sqrt(h)) (the residual is a double: Markstein 1990),
// s below 2^512 as every square root of a double is.
inline double sqrt_residual(double h, double s) {
    const double cs = 134217729.0 * s;
    const double sh = cs - (cs - s), sl = s - sh;
    const double p = s * s;
    const double e = ((sh * sh - p) + 2.0 * sh * sl) + sl * sl;
    return (h - p) - e;
}

}  // namespace quorvine::numeric::twofold
