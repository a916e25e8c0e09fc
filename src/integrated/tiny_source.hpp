// Sources far smaller than the Einstein radius, for both integrated routes.
//
// When the whole source lies within 2^-50 Einstein radii of the lens (its far
// edge u + rho = rho (l + 1) below 2^-50), A(u) = (1/u)(1 + O(u^2)) over all of
// it, and every ring mean, disk magnification and far-field term scales as
// 1/rho to a relative 2^-100: the magnification of the source of radius rho is
// that of the source of radius rho' = rho 2^(t - e), l unchanged, times
// 2^(t - e) (rho = r 2^e, r the ratio of the significands of rstar and re). For
// rho below 2^-500 the routes are run at rho' = r 2^t with t = -500 (or less, so
// that the scaled source stays within 2^-50 of the lens): their rings and disks,
// which reach 2/(rho x) and more and were counted as zero where they overflowed,
// and the centre's distance rho l, which lost its digits below the normal
// doubles, stay inside the doubles; the power of two is applied last (+inf where
// the magnification exceeds the doubles). A tiny source farther out than
// 2^-50 Einstein radii is evaluated as it is (its rho is then above 2^-951, a
// normal double).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvine::integrated {

// rho = rstar / re = ratio 2^e, for finite, positive re and rstar.
struct TinySource {
    double ratio;  // in (1/2, 2)
    int e;
};

// The tiny sources (rho below 2^-500, subnormal or 0 included), else nothing.
inline std::optional<TinySource> tiny_source(double re, double rstar) {
    if (!(re > 0.0 && rstar > 0.0 && std::isfinite(re) && std::isfinite(rstar))) return std::nullopt;
    // The usual source, at once: a quotient at or above 2^-500 is normal, so it
    // is the ratio below times 2^e exactly (or infinite, e above 1000), and the
    // test below holds; the two frexp calls and ilogb were about 10 ns of every
    // call.
    if (rstar / re >= 0x1p-500) return std::nullopt;
    int er = 0, ee = 0;
    const double ratio = std::frexp(rstar, &er) / std::frexp(re, &ee);
    const int e = er - ee;
    if (std::ilogb(ratio) + e >= -500) return std::nullopt;
    return TinySource{ratio, e};
}

// The magnification at separation l >= 0 of a tiny source; route(l, re, rstar)
// is the route's value for any source. Beyond l = 2^900 the far-field series
// has one term (q = 1/l^2 below 2^-1800, A(u) times the normalised flux): l is
// first brought down to [2^500, 2^501) by a power of two and rho up by the
// same, which keeps u = rho l and leaves the other terms below 2^-1000.
template <class Route>
double tiny_source_value(double l, double re, double rstar, TinySource s, Route&& route) {
    if (!std::isfinite(l)) return route(l, re, rstar);
    const int k = l >= 0x1p900 ? std::ilogb(l) - 500 : 0;
    const double lk = std::ldexp(l, -k);
    const int e = s.e + k;  // rho 2^k = ratio 2^e
    const int size_of_l = std::ilogb(lk + 1.0);  // lk + 1 < 2^(size_of_l + 1)
    // Not tiny once l is brought down, or farther out than 2^-50: evaluated as
    // it is (rho 2^k above 2^-553 here, a normal double).
    if (std::ilogb(s.ratio) + e >= -500 || std::ilogb(s.ratio) + e + size_of_l + 2 > -50)
        return k == 0 ? route(l, re, rstar) : route(lk, std::ldexp(1.0, -e), s.ratio);
    const int t = std::min(-500, -52 - size_of_l);
    return std::ldexp(route(lk, std::ldexp(1.0, -t), s.ratio), t - e);
}

}  // namespace quorvine::integrated
