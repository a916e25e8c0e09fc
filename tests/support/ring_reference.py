"""40-digit references for limb-darkened and tabulated-profile magnifications.

The magnification of a source with radial brightness profile P is the stack of
its rings, int_0^1 2 pi x R(x) P(x) dx / N, R(x) being the mean point-lens
magnification over the ring of radius x (source radii) about the source centre,
l source radii from the lens. With a = l rho, b = x rho (Einstein radii),
d = b - a, s = a + b, n = 4ab/s^2, m = 4n/(4 + d^2) (Heyrovsky 2003, ApJ 594, 464):
  R = (2/pi) (d^2 Pi(n, m) + 2 K(m)) / (s sqrt(4 + d^2)).
Here d^2 Pi + 2K is one complete integral of Bulirsch's general form,
  cel(kc, p, A, B) = int_0^{pi/2} (A cos^2 + B sin^2) / ((cos^2 + p sin^2)
                     sqrt(cos^2 + kc^2 sin^2)) dtheta,
with kc^2 = 1 - m, p = 1 - n, A = d^2 + 2, B = d^2 + 2p, evaluated by Bulirsch's
quadratically convergent algorithm (Numer. Math. 13, 305, 1969) in mpmath
arithmetic. The complements are formed from the distance to the lens, t = x - l,
which mpmath holds exactly:
  1 - n = (d/s)^2,  1 - m = (d/s)^2 (4 + s^2)/(4 + d^2),
so R keeps every digit however close the ring passes to the lens.
ring_mean_by_legendre (mpmath's ellipk, ellippi) and ring_by_angle (a direct
mean over the circle) are there to check it.

The radial integral runs in t, cut at t = 0 (the ring through the lens, a
logarithmic singularity) and, where l lies just beyond a piece, at distances
10^-k toward it, so that mpmath's tanh-sinh rule meets the singularity only at
the ends of its pieces or well away from them.
"""
import math

import mpmath as mp

DIGITS = 40
WORKING = DIGITS + 5
# Normalisation of the built-in linear law in the module (the exact flux is 4 pi/5).
LINEAR_LAW_FLUX = 2.5132741228717936


def point_lens(u):
    return (u * u + 2) / (u * mp.sqrt(u * u + 4))


def cel(kc, p, a, b):
    """Bulirsch's cel for p > 0: the AGM-like iteration; it stops when the
    moduli agree to half the working digits, after which the next step (taken
    implicitly by the closing formula) is exact to all of them."""
    tol = mp.mpf(10) ** -(mp.mp.dps // 2 + 2)
    e = kc = abs(kc)
    m = mp.mpf(1)
    p = mp.sqrt(p)
    b = b / p
    while True:
        f = a
        a = a + b / p
        g = e / p
        b = 2 * (b + f * g)
        p = g + p
        g = m
        m = kc + m
        if abs(g - kc) <= g * tol:
            return mp.pi / 2 * (a * m + b) / (m * (m + p))
        kc = 2 * mp.sqrt(e)
        e = kc * m


def ring_mean(l, t, rho):
    """R at radius x = l + t, for mpf l, t, rho (t != 0 unless l = 0)."""
    a = l * rho
    d = t * rho
    s = a + a + d
    nc = (d / s) ** 2
    mc = nc * (4 + s * s) / (4 + d * d)
    return 2 / mp.pi * cel(mp.sqrt(mc), nc, d * d + 2, d * d + 2 * nc) / (s * mp.sqrt(4 + d * d))


def ring_mean_by_legendre(l, x, rho):
    """R from mpmath's ellipk and ellippi, for checking ring_mean."""
    a, b = mp.mpf(l) * rho, mp.mpf(x) * rho
    d, s = b - a, a + b
    n = 4 * a * b / s**2
    m = 4 * n / (4 + d * d)
    return 2 / mp.pi * (d * d * mp.ellippi(n, m) + 2 * mp.ellipk(m)) / (s * mp.sqrt(4 + d * d))


def ring_by_angle(l, x, rho):
    """R as the direct mean of the point-lens magnification over the circle."""
    l, x, rho = mp.mpf(l), mp.mpf(x), mp.mpf(rho)
    return mp.quad(lambda th: point_lens(rho * mp.sqrt(l * l + x * x - 2 * l * x * mp.cos(th))), [0, mp.pi]) / mp.pi


def linear_law(x):
    return 1 - mp.mpf("0.6") * (1 - mp.sqrt(1 - x * x))


def _cuts(l, breaks):
    """Ends of the pieces of [0, 1] in x: 0, 1, the breaks and l; and, where
    another end lies within 0.1 of l, the points l +- 10^-k (k = 1, 4, 7, ...)
    between them, so that no piece has the singularity closer beyond its end
    than a hundredth of its length."""
    points = {mp.mpf(0), mp.mpf(1)} | {mp.mpf(b) for b in breaks if 0 < b < 1}
    if 0 < l < 1:
        points.add(l)
    nearest = min(abs(p - l) for p in points if p != l)
    k = 1
    while mp.mpf(10) ** -k > nearest / 2:
        points |= {l - mp.mpf(10) ** -k, l + mp.mpf(10) ** -k}
        k += 3
    return sorted(p for p in points if 0 <= p <= 1)


def ring_stack(l, rho, profile, breaks=()):
    """int_0^1 2 pi x R(x) P(x) dx (l, rho: the doubles given). profile(x, q)
    is P at x inside the piece that starts at q (for a piecewise profile)."""
    with mp.workdps(WORKING):
        l, rho = mp.mpf(l), mp.mpf(rho)
        cuts = _cuts(l, breaks)
        total = mp.mpf(0)
        for p, q in zip(cuts, cuts[1:]):
            total += mp.quad(lambda t: 2 * mp.pi * (l + t) * ring_mean(l, t, rho) * profile(l + t, p), [p - l, q - l])
        return total


def limb_darkened(l, rho):
    """The built-in linear law, normalised as the module normalises it."""
    with mp.workdps(WORKING):
        return ring_stack(l, rho, lambda x, _: linear_law(x)) / LINEAR_LAW_FLUX


def mu_power(p, l, rho):
    """The magnification of a source whose brightness is mu^p, mu = sqrt(1 - x^2)
    (p >= 0), normalised by its exact flux int_0^1 2 pi x mu^p dx = 2 pi/(p + 2).
    Every law that is a sum of powers of mu (linear: p = 0, 1; quadratic: 0, 1,
    2; square root: 0, 1/2, 1) is the flux-weighted mean of these."""
    with mp.workdps(WORKING):
        p = mp.mpf(p)
        return ring_stack(l, rho, lambda x, _: mp.sqrt(1 - x * x) ** p) * (p + 2) / (2 * mp.pi)


def two_d_mean(l, rho, digits=20):
    """The same magnification as a direct 2-D mean of the point-lens magnification
    over the limb-darkened disk (for checking the ring stack once; l > 1)."""
    with mp.workdps(digits):
        l, rho = mp.mpf(l), mp.mpf(rho)

        def f(x, th):
            u = rho * mp.sqrt(l * l + x * x - 2 * l * x * mp.cos(th))
            return 2 * x * point_lens(u) * linear_law(x)

        return mp.quad(f, [0, 1], [0, mp.pi]) / LINEAR_LAW_FLUX


class Table:
    """The piecewise-linear profile through (bl[j], bf[j]), 0 outside, for
    ascending positions; its segment is chosen by the piece's start q, so the
    value at a step is never asked for."""

    def __init__(self, bl, bf):
        self.bl = [mp.mpf(x) for x in bl]
        self.bf = [mp.mpf(y) for y in bf]
        self._segments = {}

    def breaks(self):
        return sorted({x for x in self.bl if 0 < x < 1})

    def segment(self, q):
        if q not in self._segments:
            inside = [j for j in range(len(self.bl) - 1) if self.bl[j] <= q < self.bl[j + 1]]
            self._segments[q] = inside[0] if inside else None
        return self._segments[q]

    def __call__(self, x, q):
        j = self.segment(q)
        if j is None:
            return mp.mpf(0)
        x0, x1, y0, y1 = self.bl[j], self.bl[j + 1], self.bf[j], self.bf[j + 1]
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0)

    def flux(self):
        """int_0^1 2 pi x T(x) dx, exactly (segment by segment)."""
        with mp.workdps(WORKING):
            total = mp.mpf(0)
            for j in range(len(self.bl) - 1):
                x0, x1 = max(self.bl[j], 0), min(self.bl[j + 1], 1)
                if x1 <= x0:
                    continue
                slope = (self.bf[j + 1] - self.bf[j]) / (self.bl[j + 1] - self.bl[j])
                c = self.bf[j] - slope * self.bl[j]
                total += 2 * mp.pi * (c * (x1**2 - x0**2) / 2 + slope * (x1**3 - x0**3) / 3)
            return total

    def magnification(self, l, rho):
        with mp.workdps(WORKING):
            return ring_stack(l, rho, self, self.breaks()) / self.flux()


# Piecewise-linear profiles given as tables (bl, bf) for the flux-map functions.
PROFILE_TABLES = {
    "steps": ([0.2, 0.2, 0.8, 0.8], [0.0, 1.0, 1.0, 0.0]),
    "partial": ([0.2, 0.8], [1.0, 1.0]),  # 0 outside the table: the same bright ring
    "slope_and_step": ([0.0, 0.5, 0.5, 1.0], [1.0, 0.5, 2.0, 0.25]),
    # The linear law (coefficient 0.6) tabulated at 200 equally spaced radii,
    # computed as the built-in profile is.
    "linear_200": ([j / 199 for j in range(200)],
                   [1.0 + (1.0 - math.sqrt(1.0 - (j / 199) ** 2)) * -0.6 for j in range(200)]),
}

# Tables at the edges of the interpolation (tests/data/flux_map_knots.txt):
# segments one and two ulps wide, a steep segment 1e-9 wide, the graded
# quadratic-law table, thin bright shells at the limb and inside.
KNOT_TABLES = {
    "ulp_segment_09": ([0.0, 0.9, math.nextafter(0.9, 2.0), 1.0], [1.0, 1.0, 3.0, 3.0]),
    "ulp_segment_05": ([0.0, 0.5, math.nextafter(0.5, 2.0), 1.0], [1.0, 1.0, 3.0, 3.0]),
    "two_ulp_segment": ([0.0, 0.5, math.nextafter(math.nextafter(0.5, 2.0), 2.0), 1.0], [1.0, 1.0, 3.0, 3.0]),
    "steep_1e-9": ([0.0, 0.5, 0.5 + 1e-9, 1.0], [1.0, 1.0, 1000.0, 1000.0]),
    "quadratic_law": ([math.sin(math.pi * k / 400) for k in range(201)],
                      [1.0 - 0.4 * (1 - math.cos(math.pi * k / 400)) - 0.2 * (1 - math.cos(math.pi * k / 400)) ** 2
                       for k in range(201)]),
    **{f"shell_{w:g}": ([0.0, 1.0 - w, 1.0], [0.0, 0.0, 1.0]) for w in (1e-2, 1e-4, 1e-6, 1e-8)},
    **{f"inner_shell_{w:g}": ([0.0, 0.5, 0.5 + w, 1.0], [0.0, 0.0, 1.0, 0.0]) for w in (1e-4, 1e-8)},
}
PROFILE_TABLES.update(KNOT_TABLES)
