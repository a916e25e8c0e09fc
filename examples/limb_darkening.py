"""Limb darkening with any coefficient, and with other laws.

The built-in limb-darkened functions use the linear law
I(x) = 1 - 0.6 (1 - mu), mu = sqrt(1 - x^2), x the distance from the source
centre in source radii. The magnification is linear in the brightness profile,
so the linear law with any coefficient u follows exactly from two calls:

    A_u = [(1 - u) A_U + (u / 0.6) (N A_0.6 / pi - 0.4 A_U)] / (1 - u/3)

A_U the uniform disk (witt_mao_magnification), A_0.6 the built-in law
(integrated_heyrovsky_magnification, the faster of the two routes to it),
N = 2.5132741228717936 the flux the built-in functions divide by. Derivation: write F[P] for the ring stack
int_0^1 2 pi x R(x) P(x) dx (R the magnification of the ring of radius x).
Then A_U = F[1] / pi and A_0.6 = F[0.4 + 0.6 mu] / N, so
F[mu] = (N A_0.6 - 0.4 pi A_U) / 0.6; the law 1 - u (1 - mu) = (1 - u) + u mu
has the flux pi (1 - u/3), hence the formula. N must be the constant the
functions divide by, not 4 pi/5: with it the built-in's normalisation cancels
and the result is the law normalised by its exact flux (at u = 0.6 it is
1.63e-14 below the built-in function's value, which divides by N < 4 pi/5).

With NumPy arrays and u in Einstein radii, quorvine_events.magnification(u,
rho, u_ld=...) or (..., gamma=...) does the same.

Other laws (quadratic, square root, a model atmosphere) go through the flux-map
functions with a table whose positions crowd toward the limb, where mu falls
steeply: x_k = sin(pi k / 2n), k = 0..n.

    python3 examples/limb_darkening.py
"""
import math

import quorvine

# What integrated_witt_mao_magnification and integrated_heyrovsky_magnification
# divide by: a quadrature value of the linear law's flux 4 pi/5, 1.63e-14 below it.
BUILT_IN_FLUX = 2.5132741228717936
BUILT_IN_U = 0.6


def linear_limb_darkened(l, re, rstar, u):
    """Magnification of a source with the linear law I = 1 - u (1 - mu), for
    separations l in source radii (a list), by two calls of the module."""
    uniform = quorvine.witt_mao_magnification(l, re, rstar)
    built_in = quorvine.integrated_heyrovsky_magnification(l, re, rstar)
    return [((1 - u) * a_u + (u / BUILT_IN_U) * (BUILT_IN_FLUX * a_6 / math.pi - 0.4 * a_u)) / (1 - u / 3)
            for a_u, a_6 in zip(uniform, built_in)]


def u_from_gamma(gamma):
    """Linear coefficient u of the flux-normalised form I ~ 1 - Gamma (1 - 3 mu / 2)."""
    return 3 * gamma / (2 + gamma)


def gamma_from_u(u):
    return 2 * u / (3 - u)


def quadratic_law(a, b):
    """I = 1 - a (1 - mu) - b (1 - mu)^2 as a function of x."""
    def profile(x):
        w = 1 - math.sqrt(1 - x * x)
        return 1 - a * w - b * w * w
    return profile


def square_root_law(c, d):
    """I = 1 - c (1 - mu) - d (1 - sqrt(mu)) as a function of x."""
    def profile(x):
        mu = math.sqrt(1 - x * x)
        return 1 - c * (1 - mu) - d * (1 - math.sqrt(mu))
    return profile


def graded_table(profile, n):
    """Positions sin(pi k / 2n), k = 0..n (uniform in the angle whose cosine is mu,
    so the steps shrink toward the limb), and the profile there: bl, bf for the
    flux-map functions."""
    bl = [math.sin(math.pi * k / (2 * n)) for k in range(n)] + [1.0]
    return bl, [profile(x) for x in bl]


def main():
    re, rstar = 1.0, 0.01                      # a source of 0.01 Einstein radii
    l = [0.0, 0.5, 0.9, 1.0, 1.1, 2.0, 5.0]    # separations in source radii
    uniform = quorvine.witt_mao_magnification(l, re, rstar)
    columns = {
        "uniform": uniform,
        "u = 0.3": linear_limb_darkened(l, re, rstar, 0.3),
        "Gamma = 0.44": linear_limb_darkened(l, re, rstar, u_from_gamma(0.44)),
        "u = 0.6": linear_limb_darkened(l, re, rstar, 0.6),
        "quadratic (0.4, 0.25)": quorvine.integrated_flux_map_witt_mao_magnification(
            l, re, rstar, *graded_table(quadratic_law(0.4, 0.25), 100)),
    }
    print(f"source radius {rstar / re:g} Einstein radii; quadratic law from a graded table of 101 points")
    print(f"{'l':>5} " + " ".join(f"{name:>22}" for name in columns))
    for i, li in enumerate(l):
        print(f"{li:5.2f} " + " ".join(f"{values[i]:22.15g}" for values in columns.values()))


if __name__ == "__main__":
    main()
