"""Limb darkening beyond the built-in law (examples/limb_darkening.py): the
two-call formula for any linear coefficient against 40-digit ring stacks of the
law normalised by its exact flux, the coefficient conventions, and the error of
graded tables for the quadratic and square-root laws through the flux maps.

Each law here is a sum of powers of mu, I = sum_p c_p mu^p, so its magnification
is the flux-weighted mean of the magnifications A_p of sources of brightness
mu^p, each normalised by its own flux F_p = 2 pi/(p + 2):
  A = sum_p c_p F_p A_p / sum_p c_p F_p.
The A_p are 40-digit ring stacks committed in tests/data/limb_laws.txt
(tests/data/make_references.py limb_laws); the weights are positive or, for the
quadratic law, cost at most a digit, so the references keep 39 or more."""
import importlib.util
import math
from collections import namedtuple
from pathlib import Path

import mpmath as mp
import pytest

import quorvine
from support import references
from support.ring_reference import LINEAR_LAW_FLUX, point_lens

_spec = importlib.util.spec_from_file_location(
    "limb_darkening", Path(__file__).resolve().parents[1] / "examples" / "limb_darkening.py")
example = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(example)


def mu(x):
    return mp.sqrt(1 - x * x)


# Each law as its profile of x and exact flux int_0^1 2 pi x I(x) dx (both
# evaluated at the working precision of the caller, with int 2 pi x mu = 2 pi/3,
# int 2 pi x mu^2 = pi/2, int 2 pi x sqrt(mu) = 4 pi/5), and its coefficients
# {p: c_p} as a sum of powers of mu (also evaluated at the caller's precision).
Law = namedtuple("Law", "profile flux powers")


def linear(u):
    u = mp.mpf(u)
    return Law(lambda x: 1 - u * (1 - mu(x)), lambda: mp.pi * (1 - u / 3), lambda: {0.0: 1 - u, 1.0: u})


def quadratic(a, b):
    a, b = mp.mpf(a), mp.mpf(b)
    return Law(lambda x: 1 - a * (1 - mu(x)) - b * (1 - mu(x)) ** 2, lambda: mp.pi * (1 - a / 3 - b / 6),
               lambda: {0.0: 1 - a - b, 1.0: a + 2 * b, 2.0: -b})


def square_root(c, d):
    c, d = mp.mpf(c), mp.mpf(d)
    return Law(lambda x: 1 - c * (1 - mu(x)) - d * (1 - mp.sqrt(mu(x))), lambda: mp.pi * (1 - c / 3 - d / 5),
               lambda: {0.0: 1 - c - d, 1.0: c, 0.5: d})


def relative_error(value, ref):
    with mp.workdps(40):
        return float(abs(mp.mpf(value) / ref - 1))


# A_p by (p, l, rho), from the committed table.
MU_POWERS = {row.args: references.value(row) for row in references.rows("limb_laws", function="mu_power")}


def exact(law, l, rho):
    """The law's magnification at (l, rho), normalised by its exact flux."""
    with mp.workdps(50):
        weights = {p: c * 2 * mp.pi / (mp.mpf(p) + 2) for p, c in law.powers().items()}
        return sum(w * MU_POWERS[p, l, rho] for p, w in weights.items()) / sum(weights.values())


@pytest.mark.parametrize("law", [linear(0.3), quadratic(0.4, 0.25), square_root(0.3, 0.4)])
def test_laws_are_the_sums_of_their_powers_of_mu(law):
    with mp.workdps(50):
        for x in (0, 0.3, 0.9, 0.999, 1):
            x = mp.mpf(x)
            by_powers = sum(c * mu(x) ** mp.mpf(p) for p, c in law.powers().items())
            assert abs(by_powers - law.profile(x)) < mp.mpf(10) ** -45
        flux = sum(c * 2 * mp.pi / (mp.mpf(p) + 2) for p, c in law.powers().items())
        assert abs(flux / law.flux() - 1) < mp.mpf(10) ** -45


@pytest.mark.parametrize("law", [linear(0.3), quadratic(0.4, 0.25), square_root(0.3, 0.4)])
def test_reference_fluxes_are_the_integrals_of_the_laws(law):
    profile, flux, _ = law
    with mp.workdps(30):
        assert abs(mp.quad(lambda x: 2 * mp.pi * x * profile(x), [0, 1]) / flux() - 1) < mp.mpf(10) ** -28


def test_reference_matches_a_2d_mean_over_the_disk():
    # The tabulated pieces, weighted for u = 0.3, against a direct 2-D mean.
    profile, flux, _ = linear(0.3)
    l, rho = mp.mpf(1.7), mp.mpf(1)
    with mp.workdps(20):
        direct = mp.quad(lambda x, th: 2 * x * profile(x) * point_lens(rho * mp.sqrt(l * l + x * x - 2 * l * x * mp.cos(th))),
                         [0, 1], [0, mp.pi]) / flux()
    assert abs(direct / exact(linear(0.3), 1.7, 1.0) - 1) < 1e-17


RHOS = [1e-4, 1e-2, 1.0, 10.0]
SEPARATIONS = [0.0, 1e-3, 0.3, 0.9, 1 - 1e-6, 1.0, 1 + 1e-6, 1.7, 2.999, 3.0, 8.0, 30.0, 1e3]
# The measured figures of the recipe: docs/accuracy.md (its last row); a recipe
# that divided by 4 pi/5 where the functions divide by their constant would be
# 1e-14 off.
RECIPE_TOLERANCE = 5e-15
COEFFICIENTS = {"u = 0.3": 0.3, "Gamma = 0.44": example.u_from_gamma(0.44), "u = 0.6": 0.6,
                "uniform (u = 0)": 0.0, "u = 1": 1.0}


@pytest.mark.parametrize("name", list(COEFFICIENTS))
def test_two_call_formula_against_40_digit_reference(name):
    u = COEFFICIENTS[name]
    worst = (0.0, None)
    for rho in RHOS:
        for l, a in zip(SEPARATIONS, example.linear_limb_darkened(SEPARATIONS, 1.0, rho, u)):
            err = relative_error(a, exact(linear(u), l, rho))
            worst = max(worst, (err, (l, rho)), key=lambda w: w[0])
    assert worst[0] < RECIPE_TOLERANCE, f"worst relative error {worst[0]:.3g} at (l, rho) = {worst[1]}"


@pytest.mark.parametrize("l, rho", [(0.5, 1e-2), (1.7, 1.0), (30.0, 1.0)])
def test_built_in_functions_are_1_6e_14_above_the_exactly_normalised_law(l, rho):
    # The built-in functions divide by a constant 1.63e-14 below 4 pi/5; the
    # formula at u = 0.6 gives the law divided by its exact flux.
    with mp.workdps(30):
        offset = float(4 * mp.pi / 5 / mp.mpf(LINEAR_LAW_FLUX) - 1)
    assert f"{offset:.3g}" == "1.63e-14"
    reference = exact(linear(0.6), l, rho)
    for f in (quorvine.integrated_witt_mao_magnification, quorvine.integrated_heyrovsky_magnification):
        built_in = f([l], 1.0, rho)[0]
        with mp.workdps(40):
            assert abs(float(built_in / reference - 1) - offset) < 4e-15
    assert relative_error(example.linear_limb_darkened([l], 1.0, rho, 0.6)[0], reference) < 4e-15


@pytest.mark.parametrize("gamma, u", [(0.5, 0.6), (0.0, 0.0), (1.0, 1.0), (0.44, 1.32 / 2.44)])
def test_gamma_and_u_conventions(gamma, u):
    # I ~ 1 - Gamma (1 - 3 mu/2) with unit flux is 1 - u (1 - mu) up to a factor.
    assert math.isclose(example.u_from_gamma(gamma), u, rel_tol=1e-15, abs_tol=1e-300)
    assert math.isclose(example.gamma_from_u(u), gamma, rel_tol=1e-15, abs_tol=1e-300)
    profile, flux, _ = linear(u)
    with mp.workdps(30):
        for x in (0.0, 0.5, 0.99):
            x = mp.mpf(x)
            unit_flux = (1 - gamma * (1 - 1.5 * mu(x))) / mp.pi
            assert abs(profile(x) / flux() / unit_flux - 1) < 1e-15


def test_graded_positions_crowd_toward_the_limb():
    bl, bf = example.graded_table(example.quadratic_law(0.4, 0.25), 8)
    assert bl[0] == 0.0 and bl[-1] == 1.0 and len(bl) == len(bf) == 9
    steps = [b - a for a, b in zip(bl, bl[1:])]
    assert steps == sorted(steps, reverse=True)
    assert bf[0] == 1.0 and math.isclose(bf[-1], 1 - 0.4 - 0.25, rel_tol=1e-15)


# Worst relative error of the graded table of n + 1 points over the points below,
# as stated in the README (the profile's interpolation error: it falls as 1/n^2).
GRADED_TABLE_ERRORS = {
    ("quadratic", 20): 3.5e-4, ("quadratic", 50): 5.5e-5, ("quadratic", 200): 3.5e-6,
    ("square root", 20): 6e-4, ("square root", 50): 1.1e-4, ("square root", 200): 7e-6,
}
LAWS = {"quadratic": (quadratic(0.4, 0.25), example.quadratic_law(0.4, 0.25)),
        "square root": (square_root(0.3, 0.4), example.square_root_law(0.3, 0.4))}
TABLE_POINTS = [(l, rho) for rho in (1e-2, 1.0) for l in (0.0, 0.3, 0.9, 0.99, 1.0, 1.01, 1.5, 3.0, 10.0)]


@pytest.mark.parametrize("f", [quorvine.integrated_flux_map_witt_mao_magnification,
                               quorvine.integrated_flux_map_heyrovsky_magnification], ids=lambda f: f.__name__)
@pytest.mark.parametrize("name, n", list(GRADED_TABLE_ERRORS))
def test_graded_table_error_is_the_stated_figure(f, name, n):
    bl, bf = example.graded_table(LAWS[name][1], n)
    worst = 0.0
    for rho in (1e-2, 1.0):
        ls = [l for l, r in TABLE_POINTS if r == rho]
        for l, a in zip(ls, f(ls, 1.0, rho, bl, bf)):
            worst = max(worst, relative_error(a, exact(LAWS[name][0], l, rho)))
    stated = GRADED_TABLE_ERRORS[name, n]
    assert stated / 2 < worst <= stated, f"worst relative error {worst:.3g}, stated {stated:g}"
