"""40-digit references for the magnifications, computed with mpmath.

Inputs are taken as the exact binary values of the doubles given; working
precision is raised well past 40 digits so that the cancellation inside the
closed forms (terms up to 1/rho^2 times the result) costs nothing.
"""
import mpmath as mp

WORKING_DIGITS = 90


def point_lens(u):
    """A(u) = (u^2 + 2) / (u sqrt(u^2 + 4)), u in Einstein radii."""
    u = mp.mpf(u)
    return (u * u + 2) / (u * mp.sqrt(u * u + 4))


def uniform_disk(l, rho):
    """Mean of A over a disk of radius rho (Einstein radii) centred l disk radii
    from the lens: the Witt & Mao closed form, evaluated at 90 digits."""
    with mp.workdps(WORKING_DIGITS):
        l, rho = mp.mpf(l), mp.mpf(rho)
        u = rho * l
        d, g = u - rho, u + rho
        if d == 0:
            return (2 / rho + (rho**2 + 1) / rho**2 * 2 * mp.atan(rho)) / mp.pi
        s = mp.sqrt(d * d + 4)
        n = 4 * rho * u / g**2
        m = 4 * n / s**2
        te = g * s / (2 * rho**2) * mp.ellipe(m)
        tk = d * (8 + u * u - rho**2) / (2 * rho**2 * s) * mp.ellipk(m)
        tp = 2 * (rho**2 + 1) * d * d / (rho**2 * g * s) * mp.ellippi(n, m)
        return +((te - tk + tp) / mp.pi)


def uniform_disk_by_quadrature(l, rho):
    """The same mean as a direct 2-D average (for checking the closed form):
    the ring mean of A at radius r integrated over r, each ring mean by quadrature
    over the angle."""
    with mp.workdps(30):
        l, rho = mp.mpf(l), mp.mpf(rho)
        u0 = rho * l

        def ring(r):
            return mp.quad(lambda t: point_lens(mp.sqrt(u0**2 + r**2 - 2 * u0 * r * mp.cos(t))), [0, mp.pi]) / mp.pi

        pts = [0, u0, rho] if 0 < u0 < rho else [0, rho]
        return 2 * mp.quad(lambda r: r * ring(r), pts) / rho**2


def ring_magnification(l, r, re, rstar):
    """Mean of A(u) over the ring of radius r about a centre l from the lens (all
    in the units of rstar; re the Einstein radius), from the closed form
    (Heyrovsky 2003), with the inputs taken as the exact binary values of the
    doubles. 1 - n and 1 - m are formed exactly, and the working precision is
    raised by the digits that forming n = 1 - (1 - n) then loses, so 40 digits
    survive. The ring of radius 0 on the lens (a point source on it) is +inf."""
    if l == 0 and r == 0:
        return mp.inf
    f = mp.mpf(r) - mp.mpf(l)
    s = mp.mpf(l) + mp.mpf(r)
    lost = 0 if f == 0 else int(-2 * mp.log10(abs(f) / s)) + 1
    with mp.workdps(40 + lost):
        l, r, re, rstar = map(mp.mpf, (l, r, re, rstar))
        c = re / rstar
        g, f, s = c * c, r - l, l + r
        q = f * f + 4 * g
        nc = f * f / (s * s)
        mc = f * f * (s * s + 4 * g) / (s * s * q)
        k = mp.ellipk(1 - mc)
        p = mp.ellippi(1 - nc, 1 - mc)
        return +(4 / (s * mp.sqrt(q)) * (f * f * p + 2 * g * k) / (2 * mp.pi))
