"""Uniform-disk magnification: accuracy against 40-digit references and the
behaviour at the edges of its domain."""
import math

import mpmath as mp
import pytest

import quorvine
from support.kernel_reference import point_lens, uniform_disk, uniform_disk_by_quadrature
from support import references
from support.faults import internal_fault

wm = quorvine.witt_mao_magnification

# Relative error against the 40-digit references of tests/data/witt_mao.txt, per
# region of l (source radii from the centre). The bound is 2-3 times the worst
# measured there (docs/accuracy.md; a failure names the worst case), so that one
# lost digit fails.
TOLERANCE = {
    "inside": 1e-15,
    "rim": 2e-15,
    "closed_form": 2e-15,
    "reduced": 2e-15,  # terms about l times the result
    "series": 2e-15,
    "beyond": 2e-15,  # 3.7e-15 before, when the reduced form ran to l = 8
    "switch": 2e-15,
    "trouble": 1e-15,  # former trouble spots (5.7e-15 at l = 7.86 before)
    # rstar / re overflowing, subnormal or 0 with re, rstar finite: once an
    # InternalFault (rho = inf), NaN or digits lost (subnormal rho); +inf where A
    # exceeds the doubles.
    "extreme_radius": 2e-15,
}


@pytest.mark.parametrize("family", references.families("witt_mao"))
def test_matches_40_digit_reference(family):
    errors = []
    for row in references.rows("witt_mao", family):
        l, re, rstar = row.args
        (a,) = wm([l], re, rstar)
        # far away, or for a source beyond the doubles' size, A rounds to 1
        assert a >= 1.0 if family in ("series", "extreme_radius") else a > 1.0, row
        errors.append((references.relative_error(a, row), row, a))
    references.assert_worst_within(errors, TOLERANCE[family])


def test_one_call_over_the_light_curve_equals_calls_one_by_one():
    by_rstar = {}
    for row in references.rows("witt_mao"):
        l, re, rstar = row.args
        if re == 1.0:
            by_rstar.setdefault(rstar, []).append(l)
    for rstar, ls in by_rstar.items():
        assert wm(ls, 1.0, rstar) == [wm([l], 1.0, rstar)[0] for l in ls]


@pytest.mark.reference
@pytest.mark.parametrize("l, rho", [(2.0, 0.3), (1.2, 1.0), (4.0, 0.05)])
def test_closed_form_reference_agrees_with_a_direct_average(l, rho):
    # Guards the reference itself: the closed form against the 2-D mean of A
    # (outside the disk, where the direct average has no singular point).
    assert float(abs(uniform_disk(l, rho) / uniform_disk_by_quadrature(l, rho) - 1)) < 1e-20


def test_large_source_on_its_rim_case_from_the_field():
    (a,) = wm([0.9999999698099971], 1.0, 1e6)
    assert a == pytest.approx(1.0000000000010880, rel=1e-15)


@pytest.mark.parametrize("rho", [1e-5, 1e-2, 1.0, 50.0])
@pytest.mark.parametrize("switch", [2.0, 3.0])
def test_continuous_across_the_switches_between_routes(rho, switch):
    # The step between the routes is at most the sum of their errors (each
    # route's in docs/accuracy.md).
    below, at = wm([math.nextafter(switch, 0.0), switch], 1.0, rho)
    assert abs(below / at - 1) < 4e-15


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
    assert all(abs(a / -b - 1) < 1e-15 for a, b in zip(neg, pos))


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


# Sources at the ends of the double range: rho^2, 1/rho^2 or d^2 + 4 leave it,
# and the magnification must stay finite and exact (the closed and reduced forms
# are evaluated with coefficients scaled by rho or 1/rho, the series of A / A(u)).
EXTREME_SOURCES = [
    (1.0, 1e-300), (1.0, 1e-160), (1.0, 1.4e-154), (1.0, 1e-100),
    (1.0, 1e100), (1.0, 1e154), (1.0, 1e160), (1.0, 1e300),
    (1.7e308, 8.0),       # rho = 4.7e-308: A up to 4e307
    (1e-300, 1e-10),      # rho = 1e290
]
EXTREME_SEPARATIONS = [0.0, 0.5, 0.999, 1 - 1e-9, 1.0, 1 + 1e-9, 1.001, 1.5, 1.999, 2.0, 3.0, 7.999, 8.0,
                       10.0, 1e3, 1e6]
EXTREME_TOLERANCE = 5e-15


@pytest.mark.parametrize("re, rstar", EXTREME_SOURCES)
def test_extreme_source_sizes_stay_finite_and_exact(re, rstar):
    got = wm(EXTREME_SEPARATIONS, re, rstar)
    worst = (0.0, ())
    for l, a in zip(EXTREME_SEPARATIONS, got):
        assert math.isfinite(a), (l, a)
        ref = uniform_disk(l, rstar / re)
        worst = max(worst, (float(abs((a - ref) / ref)), (l, a, float(ref))))
    assert worst[0] < EXTREME_TOLERANCE, f"worst relative error {worst[0]:.3g} at (l, got, ref) = {worst[1]}"


@pytest.mark.parametrize("re, rstar, l, value", [
    (1.0, 1e-160, 0.5, 1.8684309153353887e+160),   # was inf
    (1.0, 1e-160, 1.001, 1.2681557689494105e+160),  # was NaN
    (1.0, 1e160, 1.0, 1.0),                         # was NaN or InternalFault for l < 2
    (1.0, 1e160, 2.0, 1.0),                         # was NaN
    (1.0, 1e300, 0.5, 1.0),                         # was 0.9999999999999997
    (1e-310, 1.0, 0.5, 1.0),                        # rho = inf: was InternalFault
    (1.7e308, 8.0, 2.0, 1.1e307),                   # was -inf
])
def test_extreme_sizes_reported_wrong_before(re, rstar, l, value):
    (a,) = wm([l], re, rstar)
    assert a == pytest.approx(value, rel=0.01) and a >= 1.0
    assert float(abs(a / uniform_disk(l, mp.mpf(rstar) / mp.mpf(re)) - 1)) < EXTREME_TOLERANCE


@pytest.mark.parametrize("re, rstar, l", [
    (1.0, 1e-300, 1e100),    # u = 1e-200: A = 1/u to 1e-200
    (1.0, 1e-160, 1e100),
    (1.7e308, 8.0, 1e280),
    (1.0, 1e300, 1e100),     # rho l overflows: the source centre is infinitely far, A = 1
    (1.0, 1e160, 1e300),
])
def test_extreme_sizes_far_away_are_the_point_lens(re, rstar, l):
    # (the closed-form reference would cancel l^2 = 1e200 times its result here)
    rho = rstar / re
    (a,) = wm([l], re, rstar)
    ref = point_lens(mp.mpf(rho) * mp.mpf(l)) if math.isfinite(rho * l) else mp.mpf(1)
    assert float(abs(a / ref - 1)) < EXTREME_TOLERANCE
