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
