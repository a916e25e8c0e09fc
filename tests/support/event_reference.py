"""40-digit references for quorvine_events: magnifications in Einstein radii
with linear limb darkening of any coefficient, and light curves.

The linearly limb-darkened source, I(mu) = 1 - c (1 - mu), mu = sqrt(1 - x^2),
x the distance from the source centre in source radii, has the flux
pi (1 - c/3); its magnification at u Einstein radii from the lens, for a
source of rho Einstein radii, is the ring stack of ring_reference (the ring
means in closed form, integrated over x) at l = u/rho, formed in mpmath from
the exact doubles, divided by that exact flux. The uniform disk (c = 0) is the
Witt & Mao closed form of reference.py.

lens_centred_mean is the check that shares nothing with either: the
point-lens magnification integrated over the limb-darkened disk in polar
coordinates about the lens, where the area element s ds dphi cancels A's 1/s
singularity, so that both integrals are smooth but for the profile's square
root at the limb, which tanh-sinh meets only at the end of its interval.
"""
import mpmath as mp

from support.kernel_reference import point_lens, uniform_disk
from support.ring_reference import WORKING, ring_stack


def linear_law(c):
    return lambda x: 1 - c * (1 - mp.sqrt(1 - x * x))


def event_disk(u, rho, c):
    """A(u; rho) for the linear law with coefficient c (c = 0: the uniform disk)."""
    with mp.workdps(WORKING):
        u, rho, c = mp.mpf(u), mp.mpf(rho), mp.mpf(c)
        if rho == 0:
            return point_lens(u) if u else mp.inf
        l = u / rho
        if c == 0:
            return uniform_disk(l, rho)
        law = linear_law(c)
        return ring_stack(l, rho, lambda x, _: law(x)) / (mp.pi * (1 - c / 3))


def event_gamma(u, rho, gamma):
    """The same for MulensModel's Gamma: c = 3 Gamma / (2 + Gamma), exactly."""
    with mp.workdps(WORKING):
        gamma = mp.mpf(gamma)
        return event_disk(u, rho, 3 * gamma / (2 + gamma))


def event_point(u):
    with mp.workdps(WORKING):
        return point_lens(u) if u else mp.inf


def event_light_curve(t, t0, u0, te, rho, gamma):
    """A(t) on u(t) = sqrt(u0^2 + ((t - t0)/tE)^2), Gamma's law."""
    with mp.workdps(WORKING):
        t, t0, u0, te = (mp.mpf(x) for x in (t, t0, u0, te))
        return event_gamma(mp.sqrt(u0 * u0 + ((t - t0) / te) ** 2), rho, gamma)


def lens_centred_mean(u, rho, c, digits=20):
    """The limb-darkened magnification as a direct 2-D integral about the lens.

    In source radii the lens is l = u/rho from the centre; a point s from the
    lens in the direction phi (phi = 0 pointing at the centre) lies
    x = sqrt(l^2 + s^2 - 2 l s cos phi) from the centre. The ray meets the rim
    where x = 1: s = l cos phi -+ sqrt(1 - l^2 sin^2 phi).
    """
    with mp.workdps(digits):
        u, rho, c = mp.mpf(u), mp.mpf(rho), mp.mpf(c)
        l = u / rho
        law = linear_law(c)

        def along(phi):
            cos, sin = mp.cos(phi), mp.sin(phi)
            root = mp.sqrt(max(1 - (l * sin) ** 2, 0))
            near, far = (0, l * cos + root) if l < 1 else (l * cos - root, l * cos + root)

            def f(s):
                x2 = l * l + s * s - 2 * l * s * cos
                return s * point_lens(rho * s) * law(mp.sqrt(min(x2, 1)))

            return mp.quad(f, [near, far])

        # Symmetric about phi = 0: twice the half-plane.
        top = mp.pi if l < 1 else mp.asin(1 / l)
        return 2 * mp.quad(along, [0, top]) / (mp.pi * (1 - c / 3))
