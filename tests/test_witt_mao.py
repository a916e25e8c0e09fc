"""Uniform-disk magnification: accuracy against 40-digit references and the
behaviour at the edges of its domain."""
import math

import pytest

import quorvine
from reference import uniform_disk, uniform_disk_by_quadrature
from support.faults import internal_fault

wm = quorvine.witt_mao_magnification

RHOS = [1e-5, 3e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.5, 1.0, 2.0, 10.0, 100.0]
NEAR_RIM = [1 + s * 10.0**-k for k in range(2, 10) for s in (-1, 1)]
SEPARATIONS = sorted(
    [0.0, 1e-3, 0.3, 0.9, 1.0, 1.5, 1.999, 2.0, 3.0, 5.0, 7.999, 8.0, 10.0, 1e2, 1e3, 1e4, 1e5, 1e6]
    + NEAR_RIM)
# Measured worst case 5e-15; the bound leaves room for platform libm differences.
TOLERANCE = 1e-13


def rstar_for(rho):
    return rho  # re = 1: rstar is rho in Einstein radii


@pytest.fixture(scope="module")
def worst_error():
    worst = (0.0, None)
    for rho in RHOS:
        got = wm(SEPARATIONS, 1.0, rstar_for(rho))
        for l, a in zip(SEPARATIONS, got):
            ref = uniform_disk(l, rho)
            err = float(abs((a - ref) / ref))
            worst = max(worst, (err, (l, rho, a, float(ref))))
    return worst


def test_matches_40_digit_reference_over_the_light_curve(worst_error):
    err, where = worst_error
    assert err < TOLERANCE, f"worst relative error {err:.3g} at (l, rho, got, ref) = {where}"


@pytest.mark.parametrize("l, rho", [(2.0, 0.3), (1.2, 1.0), (4.0, 0.05)])
def test_closed_form_reference_agrees_with_a_direct_average(l, rho):
    # Guards the reference itself: the closed form against the 2-D mean of A
    # (outside the disk, where the direct average has no singular point).
    assert float(abs(uniform_disk(l, rho) / uniform_disk_by_quadrature(l, rho) - 1)) < 1e-20


@pytest.mark.parametrize("re, rstar, l", [
    (1.0, 1e-5, 1e5),      # far field of a small source: terms of size 1/rho^2 used to cancel
    (1.0, 1e-5, 1e6),
    (1.0, 1e-4, 1e4),
    (1.0, 1.0, 1000.0),    # the closed form once returned a magnification below 1 here
    (1.0, 1e-5, 1.5),      # inside the former +-1e-5 Einstein-radii band
    (1.0, 1e-5, 0.3),
    (1.0, 1e-4, 0.95),
    (1.0, 1e-3, 0.999),
    (1.0, 1.0, 1 + 1e-5),
    (1.0, 1e6, 0.9999999698099971),  # once failed with "ellippi: n cannot be 1."
])
def test_former_trouble_spots(re, rstar, l):
    (a,) = wm([l], re, rstar)
    ref = uniform_disk(l, rstar / re)
    assert float(abs((a - ref) / ref)) < TOLERANCE
    assert a > 1.0


def test_large_source_on_its_rim_case_from_the_field():
    (a,) = wm([0.9999999698099971], 1.0, 1e6)
    assert a == pytest.approx(1.0000000000010880, rel=1e-15)


@pytest.mark.parametrize("rho", [1e-5, 1e-2, 1.0, 50.0])
@pytest.mark.parametrize("switch", [2.0, 8.0])
def test_continuous_across_the_switches_between_routes(rho, switch):
    below, at = wm([math.nextafter(switch, 0.0), switch], 1.0, rho)
    assert abs(below / at - 1) < 1e-13


@pytest.mark.parametrize("rho", [1e-4, 1e-2, 1.0, 10.0])
def test_continuous_across_the_rim(rho):
    eps = 1e-300
    values = wm([1 - 1e-12, 1 - eps, 1.0, 1 + 1e-12], 1.0, rho)
    assert all(abs(v / values[2] - 1) < 1e-9 for v in values)


@pytest.mark.parametrize("rho", [1e-3, 0.5, 1.0, 30.0])
def test_lens_at_the_centre(rho):
    (a,) = wm([0.0], 1.0, rho)
    assert a == pytest.approx(math.sqrt(rho * rho + 4) / rho, rel=1e-15)


def test_lens_on_the_rim_of_a_source_of_one_einstein_radius():
    assert wm([1.0], 2.5, 2.5) == [pytest.approx(1 + 2 / math.pi, rel=1e-15)]


def test_large_separations_approach_the_point_lens():
    u = 1e3 * 0.01
    (a,) = wm([1e3], 1.0, 0.01)
    assert a == pytest.approx((u * u + 2) / (u * math.sqrt(u * u + 4)), rel=1e-5)


@pytest.mark.parametrize("re, rstar", [(0.0, 1.0), (float("nan"), 1.0), (1.0, float("nan"))])
def test_empty_separations_return_at_once(re, rstar):
    assert wm([], re, rstar) == []


@pytest.mark.parametrize("re, rstar", [(1.0, 0.0), (float("inf"), 1.0)])
def test_source_of_zero_radius_gives_nan_without_error(re, rstar):
    assert all(math.isnan(a) for a in wm([0.0, 0.5, 1.0, 7.0], re, rstar))


def test_opposite_signs_are_applied_as_written():
    l = [0.0, 0.5, 1.5, 2.5, 4.0]
    neg = wm(l, -1.0, 0.5)
    pos = wm(l, 1.0, 0.5)
    assert all(abs(a / -b - 1) < 1e-13 for a, b in zip(neg, pos))


@pytest.mark.parametrize("l, re, rstar", [
    ([0.5], 0.0, 1.0),                  # re = 0: infinite rho
    ([0.5, 2.0, float("nan")], 1.0, 0.1),  # NaN last: nothing returned for the others
    ([float("inf")], 1.0, 0.1),
    ([10.0], 1.0, float("inf")),
    ([-1.0], 1.0, 1.0),                 # u + rho = 0
])
def test_non_numbers_reaching_the_elliptic_integrals_are_internal_faults(l, re, rstar):
    fault = internal_fault(lambda: wm(l, re, rstar))
    assert str(fault)


def test_negative_separations_go_through_the_formula():
    (a,) = wm([-0.5], 1.0, 0.5)
    assert math.isfinite(a)
