"""Discrete flux map: weighted sums of ring magnifications over a caller's rings."""
import math

import mpmath as mp
import pytest

import quorvine
from support import references
from test_heyrovsky import ring_mean
from support.faults import internal_fault

dfm = quorvine.discrete_flux_map_heyrovsky_magnification
hm = quorvine.heyrovsky_magnification

L = [0.0, 0.05, 0.3, 0.5, 0.999, 1.0, 1.2, 3.0, 40.0]
RINGS = [0.95, 0.05, 0.5, 0.3, 0.8, 0.999, 0.65]        # unsorted on purpose
WEIGHTS = [0.07, 0.31, -0.02, 0.2, 0.11, 0.05, 0.29]    # unnormalised, one negative


@pytest.mark.parametrize("l, bl, bf", [
    ([0.5, 1.0], [0.1, 0.2, 0.3], [0.5, 0.5]),
    ([], [0.1, 0.2, 0.3], [0.5, 0.5]),           # checked before anything, even with no l
    ([0.5], [], [1.0]),
    ([0.5], [0.1], []),
])
def test_rings_and_weights_of_different_lengths(l, bl, bf):
    fault = internal_fault(lambda: dfm(l, 1.0, 1.0, bl, bf))
    assert str(fault) == f"assertion failed: left == right\n  left: {len(bl)}\n right: {len(bf)}"


def test_no_rings_give_positive_zeros():
    got = dfm([0.5, 1.0, 7.0], 1.0, 1.0, [], [])
    assert got == [0.0, 0.0, 0.0]
    assert all(math.copysign(1.0, v) == 1.0 for v in got)


def test_no_separations_give_an_empty_list():
    assert dfm([], 1.0, 1.0, [0.5], [1.0]) == []


def test_weighted_sum_in_ring_order():
    # Each product rounded, then added, ring after ring: the same doubles as
    # this loop in Python (whose float arithmetic is the same IEEE double).
    expected = []
    for l in L:
        total = 0.0
        for r, w in zip(RINGS, WEIGHTS):
            total = total + hm(l, r, 0.8, 1.3) * w
        expected.append(total)
    assert dfm(L, 0.8, 1.3, RINGS, WEIGHTS) == expected


# Relative error of the weighted sum against the 40-digit weighted ring means:
# the bound is under 3 times the worst measured (docs/accuracy.md), so that one
# lost digit fails.
TOLERANCE = 6e-16


def test_matches_40_digit_weighted_ring_means():
    l_off_rings = [l for l in L if l not in RINGS]
    got = dfm(l_off_rings, 0.8, 1.3, RINGS, WEIGHTS)
    for l, value in zip(l_off_rings, got):
        ref = mp.fsum(w * ring_mean(l, r, 0.8, 1.3) for r, w in zip(RINGS, WEIGHTS))
        assert float(abs(value / ref - 1)) <= TOLERANCE, (l, value, float(ref))


def test_ring_of_radius_zero_is_the_point_source():
    assert dfm([1.0], 1.0, 1.0, [0.0], [1.0]) == [pytest.approx(3 / math.sqrt(5), rel=1e-15)]


@pytest.mark.parametrize("bl, bf", [([0.3, 0.3], [0.5, 0.5]), ([0.3], [1.0])])
def test_two_halves_equal_one_whole(bl, bf):
    assert dfm(L, 1.0, 1.0, bl, bf) == dfm(L, 1.0, 1.0, [0.3], [1.0])


def test_weights_are_not_normalised():
    assert dfm(L, 1.0, 1.0, [0.3], [2.0]) == [2 * v for v in dfm(L, 1.0, 1.0, [0.3], [1.0])]


@pytest.mark.parametrize("weight, expected", [(1.0, math.inf), (-1.0, -math.inf)])
def test_ring_through_the_lens(weight, expected):
    assert dfm([0.5, 0.7], 1.0, 1.0, [0.5], [weight])[0] == expected


@pytest.mark.parametrize("l, bl", [([0.5], [0.5]), ([0.0], [0.0])])
def test_ring_through_the_lens_with_zero_weight_adds_nothing(l, bl):
    # (0 times the ring's +inf was NaN)
    assert dfm(l, 1.0, 1.0, bl + [0.3], [0.0, 1.0]) == dfm(l, 1.0, 1.0, [0.3], [1.0])


@pytest.mark.parametrize("l, re, rstar, bl, bf", [
    ([0.0], 1.0, 4.7e-308, [0.1], [0.2]),           # ring mean 2.1e308: was inf
    ([0.0, 3e-10], 1.0, 1e-300, [1e-10, 2e-10], [1e-3, 1e-3]),
    ([0.3], 1.0, 4.7e-308, [0.2, 0.1], [0.5, 0.25]),
])
def test_rings_beyond_the_doubles_weighted_back_into_them(l, re, rstar, bl, bf):
    got = dfm(l, re, rstar, bl, bf)
    rows = {row.args: row for row in references.rows("heyrovsky", "extreme_size")}
    for li, value in zip(l, got):
        ref = mp.fsum(w * references.value(rows[li, r, re, rstar]) for r, w in zip(bl, bf))
        assert float(abs(value / ref - 1)) <= TOLERANCE, (li, value, ref)


def test_no_error_for_rings_close_to_a_distant_lens():
    # Rings just over 1e-5 from a lens 700 source radii away once failed.
    l, bl, bf = [700.0, 700.00001001], [700.000010001, 0.3], [0.5, 0.5]
    for value, li in zip(dfm(l, 1.0, 1.0, bl, bf), l):
        ref = mp.fsum(w * ring_mean(li, r, 1.0, 1.0) for r, w in zip(bl, bf))
        assert float(abs(value / ref - 1)) <= TOLERANCE, (li, value, float(ref))


NAN = float("nan")


@pytest.mark.parametrize("l, re, bl, culprit", [
    ([0.5, 1.0, NAN], 1.0, [0.3], (NAN, 0.3, 1.0)),   # the last separation: nothing returned
    ([0.5], 1.0, [0.3, NAN], (0.5, NAN, 1.0)),
    ([0.5], 1.0, [0.2, -0.3], (0.5, -0.3, 1.0)),      # a negative ring radius
    ([0.5], NAN, [0.3], (0.5, 0.3, NAN)),
])
def test_kernel_faults_end_the_call(l, re, bl, culprit):
    fault = internal_fault(lambda: dfm(l, re, 1.0, bl, [1.0] * len(bl)))
    assert str(fault) == str(internal_fault(lambda: hm(*culprit, 1.0)))
