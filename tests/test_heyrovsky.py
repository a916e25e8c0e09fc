"""Ring magnification: accuracy against 40-digit ring means, the degenerate
rings, and the errors."""
import itertools
import math
import sys

import mpmath as mp
import pytest

import quorvine
from support.kernel_reference import ring_magnification as ring_mean
from support import references
from support.faults import internal_fault

hm = quorvine.heyrovsky_magnification

# Relative error against the 40-digit ring means of tests/data/heyrovsky.txt,
# per region; the bound is 2-3 times the worst measured there (docs/accuracy.md;
# a failure names the worst case), so that one lost digit fails.
TOLERANCE = {
    "near_band": 1e-15,    # |r - l| < 1e-8 min(l, re/rstar), the expansion about r = l
    "close": 2e-15,        # within 1e-5 of the lens, outside the band
    "endpoint": 1e-15,     # r = 0 or l = 0
    "elsewhere": 2e-15,
    "trouble": 1e-15,      # former trouble spots, magnitudes far from 1
    # means near and beyond the largest double (the near-lens form once
    # overflowed before its division, the point source on the lens was NaN)
    "extreme_size": 1e-15,
}
FAMILY_OF_POINT = {row.args: row.family for row in references.rows("heyrovsky")
                   if row.family not in ("trouble", "extreme_size")}


def point_lens(u):
    return (u * u + 2) / (u * mp.sqrt(u * u + 4))


def ring_mean_by_quadrature(l, r, re, rstar):
    """The same mean as a direct average of A over the circle (checks the
    closed form): distance from the lens sqrt(l^2 + r^2 + 2 l r cos t)."""
    with mp.workdps(30):
        l, r, c = mp.mpf(l), mp.mpf(r), mp.mpf(re) / mp.mpf(rstar)

        def a(t):
            return point_lens(mp.sqrt(l * l + r * r + 2 * l * r * mp.cos(t)) / c)

        # The ring comes closest to the lens at t = pi: split just before it.
        return mp.quad(a, [0, mp.pi / 2, mp.pi - mp.mpf("1e-3"), mp.pi]) / mp.pi


def in_near_band(l, r, c):
    f = r - l
    return f == 0 or abs(f) < 1e-8 * min(l, c)


@pytest.mark.parametrize("family", list(TOLERANCE))
def test_matches_40_digit_ring_mean(family):
    rows = references.rows("heyrovsky", family)
    errors = []
    for row in rows:
        got = hm(*row.args)
        errors.append((references.relative_error(got, row), row, got))
    references.assert_worst_within(errors, TOLERANCE[family])


def test_sample_families_follow_the_kernel_band():
    # The near-coincidence band as the kernel draws it (kernels/heyrovsky.cpp):
    # the table's near_band family lies inside it, the others outside.
    for (l, r, re, rstar), family in FAMILY_OF_POINT.items():
        assert in_near_band(l, r, re / rstar) == (family == "near_band"), (l, r, re, rstar, family)


@pytest.mark.reference
@pytest.mark.parametrize("l, r, re, rstar", [
    (0.5, 0.3, 1.0, 1.0),
    (2.0, 0.7, 1.0, 0.5),
    (1.0, 1.01, 1.0, 1.0),
    (3.0, 1e-3, 0.01, 1.0),
])
def test_closed_form_reference_agrees_with_a_direct_average(l, r, re, rstar):
    assert float(abs(ring_mean(l, r, re, rstar) / ring_mean_by_quadrature(l, r, re, rstar) - 1)) < 1e-25


@pytest.mark.parametrize("l", [0.0, 1e-300, 1e-5, 0.3, 1.0, 700.0, 1e4, 1e300])
@pytest.mark.parametrize("gap", [5e-324, 1e-300, 1e-20, 1e-10, 1e-5, 1.0])
@pytest.mark.parametrize("c", [1e-3, 1.0, 1e5])
def test_no_valid_ring_raises(l, gap, c):
    # Finite l, r >= 0 with positive re, rstar: always a number, never an error.
    for r in (l + gap, l - gap):
        if r >= 0 and r != l:
            assert hm(l, r, c, 1.0) > 0


@pytest.mark.parametrize("l, r, re, rstar, expected", [
    (1.0, 0.0, 1.0, 1.0, 3 / math.sqrt(5)),
    (0.0, 1.0, 1.0, 1.0, 3 / math.sqrt(5)),
    (0.5, 0.0, 2.0, 1.0, (0.0625 + 2) / (0.25 * math.sqrt(0.0625 + 4))),
    (0.5, 0.3, 1.0, 1.0, 2.425710785676673334),
    (2.0, 0.7, 1.0, 0.5, 1.379157056333788334),
])
def test_known_values(l, r, re, rstar, expected):
    assert hm(l, r, re, rstar) == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("l, r, c", [(0.5, 0.3, 1.0), (2.0, 0.7, 2.0), (1.0, 1.001, 1e-3), (0.0, 4.0, 1.0)])
def test_symmetric_in_l_and_r(l, r, c):
    assert hm(l, r, c, 1.0) == hm(r, l, c, 1.0)


@pytest.mark.parametrize("l, c", [(1.0, 1.0), (1e-300, 1.0), (5.0, 0.3), (1e4, 1e5)])
def test_ring_through_the_lens_is_infinite(l, c):
    assert hm(l, l, c, 1.0) == math.inf


@pytest.mark.parametrize("re, rstar", [(1.0, 1.0), (1e-300, 1e300), (1e300, 1e-300), (5e-324, 1.7e308)])
def test_point_source_on_the_lens_is_infinite(re, rstar):
    assert hm(0.0, 0.0, re, rstar) == math.inf


@pytest.mark.parametrize("re, rstar", [(math.nan, 1.0), (1.0, 0.0), (-1.0, 1.0)])
def test_point_source_on_the_lens_with_invalid_radii_stays_nan(re, rstar):
    assert math.isnan(hm(0.0, 0.0, re, rstar))


def test_result_is_a_python_float():
    assert type(hm(1, 0, 1, 1)) is float


@pytest.mark.parametrize("l, r", [(1.0, 1.0 + 1e-9), (3.0, 3.0 - 1e-12)])
def test_nan_einstein_radius_inside_the_near_band_gives_nan(l, r):
    assert math.isnan(hm(l, r, math.nan, 1.0))


NAN, INF = math.nan, math.inf


@pytest.mark.parametrize("l, r, re, rstar", [
    (NAN, 1.0, 1.0, 1.0),
    (1.0, NAN, 1.0, 1.0),
    (NAN, NAN, 1.0, 1.0),
    (1.0, 0.5, NAN, 1.0),     # NaN re outside the near band
    (1.0, 0.5, 1.0, NAN),
    (INF, 1.0, 1.0, 1.0),
    (1.0, INF, 1.0, 1.0),
    (1.0, 0.5, 1.0, 0.0),     # rstar = 0: infinite c
    (-1.0, 2.0, 1.0, 1.0),    # opposite signs: a negative distance
    (1.0, -0.5, 1.0, 1.0),
    (-1e-300, 1e-300, 1.0, 1.0),
])
def test_non_numbers_and_opposite_signs_are_internal_faults(l, r, re, rstar):
    assert str(internal_fault(lambda: hm(l, r, re, rstar)))


def test_negative_zero_is_not_a_negative_distance():
    assert hm(-0.0, 1.0, 1.0, 1.0) == hm(0.0, 1.0, 1.0, 1.0)


# Rings of every finite size: separations and radii from 0 and the smallest
# subnormal to the largest double, Einstein and source radii likewise, so that
# c = re / rstar runs far beyond the doubles both ways; and rings close to the
# lens at the ends of the range. Where the exact mean is a double the kernel
# gives it within 5e-15; where it is beyond the largest double, +inf.
EXTREME_DISTANCES = [0.0, 5e-324, 1e-300, 1e-160, 0.7, 3.0, 1e160, 1e300, 1.7e308]
EXTREME_RADII = [5e-324, 1e-300, 1.0, 1e300, 1.7e308]
EXTREME_TOLERANCE = 5e-15


def extreme_rings():
    for l, r in itertools.product(EXTREME_DISTANCES, repeat=2):
        if l != r:
            for re, rstar in itertools.product(EXTREME_RADII, repeat=2):
                yield l, r, re, rstar
    for x in (1e-300, 1e300, 1.7e308):
        for r in (x * (1 - 2**-40), x * (1 + 2**-20)):
            if math.isfinite(r):
                for re, rstar in [(x, 1.0), (1.0, x), (x * 1e-8, 1.0), (1e-300, 1e300), (1e300, 1e-300)]:
                    yield x, r, re, rstar


def test_rings_of_any_finite_size():
    worst, beyond = (0.0, None), []
    for point in extreme_rings():
        ref = ring_mean(*point)
        got = hm(*point)
        if ref > mp.mpf(sys.float_info.max):
            beyond.append((point, got))
            continue
        error = float(abs(got / ref - 1)) if math.isfinite(got) else math.inf
        worst = max(worst, (error, point))
    assert worst[0] < EXTREME_TOLERANCE, worst
    assert all(got == math.inf for _, got in beyond), [b for b in beyond if b[1] != math.inf]
