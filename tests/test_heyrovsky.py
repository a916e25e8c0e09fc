"""Ring magnification: accuracy against 40-digit ring means, the degenerate
rings, and the errors."""
import math
import random

import mpmath as mp
import pytest

import quorvine
from support.faults import internal_fault

hm = quorvine.heyrovsky_magnification

# Measured worst case 9e-16 over the sample below (either side of the kernel's
# near-coincidence band); the bound leaves room for platform libm differences.
TOLERANCE = 1e-12


def ring_mean(l, r, re, rstar):
    """Mean of A(u) over the ring, from the closed form in mpmath, with the
    inputs taken as the exact binary values of the doubles. 1 - n and 1 - m
    are formed exactly, and the working precision is raised by the digits that
    forming n = 1 - (1 - n) then loses, so 40 digits survive."""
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


def sample():
    """(l, r, re, rstar) over re/rstar in [1e-3, 1e5], l and r in [0, 1e4], dense
    near r = l (|r - l| / l from 1e-16 to 1, either side), r = 0 and l = 0."""
    rng = random.Random(20260315)
    points = []
    for c in (1e-3, 0.037, 1.0, 6.5, 1e3, 1e5):
        for l in (1e-12, 1e-6, 1e-3, 0.2, 1.0, 2.5, 100.0, 700.0, 5e3, 1e4):
            for k in range(-16, 1):
                for sign in (1, -1):
                    r = l + sign * 10.0**k * l * rng.uniform(1, 9.99)
                    if 0 <= r <= 1e4 and r != l:
                        points.append((l, r, c, 1.0))
            points += [(l, 0.0, c, 1.0), (0.0, l, c, 1.0)]
            # Either side of the near-coincidence band's edge.
            for edge in (1 - 1e-6, 1 + 1e-6):
                r = l + edge * 1e-8 * min(l, c)
                if r != l:
                    points.append((l, r, c, 1.0))
    for _ in range(200):  # re and rstar both away from 1
        re, rstar = 10 ** rng.uniform(-2, 4), 10 ** rng.uniform(-1, 1)
        l = 10 ** rng.uniform(-6, 4)
        r = min(l * (1 + rng.choice((1, -1)) * 10 ** rng.uniform(-15, 0)), 1e4)
        points.append((l, r, re, rstar))
    return points


REGIONS = ["ring through the lens (near band)", "within 1e-5 of the lens",
           "r = 0 or l = 0", "elsewhere"]


def region(l, r, re, rstar):
    if in_near_band(l, r, re / rstar):
        return REGIONS[0]
    if l == 0 or r == 0:
        return REGIONS[2]
    return REGIONS[1] if abs(r - l) < 1e-5 else REGIONS[3]


@pytest.fixture(scope="module")
def worst_by_region():
    worst = {name: (-1.0, None) for name in REGIONS}
    for point in sample():
        got = hm(*point)
        if point[0] == point[1]:
            continue  # the divergent ring: tested on its own below
        ref = ring_mean(*point)
        err = float(abs(got / ref - 1))
        name = region(*point)
        if err > worst[name][0]:
            worst[name] = (err, (point, got, float(ref)))
    return worst


@pytest.mark.parametrize("name", REGIONS)
def test_matches_40_digit_ring_mean(worst_by_region, name):
    err, where = worst_by_region[name]
    assert where is not None, "region not sampled"
    assert err < TOLERANCE, f"worst relative error {err:.3g} at ((l, r, re, rstar), got, ref) = {where}"


@pytest.mark.parametrize("l, r, re, rstar", [
    (0.5, 0.3, 1.0, 1.0),
    (2.0, 0.7, 1.0, 0.5),
    (1.0, 1.01, 1.0, 1.0),
    (3.0, 1e-3, 0.01, 1.0),
])
def test_closed_form_reference_agrees_with_a_direct_average(l, r, re, rstar):
    assert float(abs(ring_mean(l, r, re, rstar) / ring_mean_by_quadrature(l, r, re, rstar) - 1)) < 1e-25


@pytest.mark.parametrize("l, r, re, rstar", [
    (700.0, 700.000010001, 1.0, 1.0),      # once raised "ellippi: n cannot be 1."
    (700.0, 700.00001001, 1.0, 1.0),       # once returned 0.485
    (1.0, 1.00002, 1.0, 1.0),              # once 1.7e-7 off
    (1.0, 1.00002, 0.001, 1.0),            # once 1.2e-6 off
    (1.0, 1.000005, 1.0, 1.0),
    (5e3, 5e3 + 1.0001e-5, 1e5, 1.0),      # large c as well
    (1e4, 1e4 - 2e-12, 1e5, 1.0),
    (1e-300, 3e-300, 1.0, 1.0),            # magnitudes far from 1
    (1e300, 0.5e300, 1.0, 1.0),
    (1e200, 1e200 * (1 + 2**-40), 1e200, 1.0),
    (1.0, 1.5, 1e-200, 1.0),
])
def test_former_trouble_spots_and_extreme_magnitudes(l, r, re, rstar):
    got = hm(l, r, re, rstar)
    ref = ring_mean(l, r, re, rstar)
    assert float(abs(got / ref - 1)) < TOLERANCE, (got, float(ref))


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


def test_ring_of_radius_zero_on_the_lens_is_nan():
    assert math.isnan(hm(0.0, 0.0, 1.0, 1.0))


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
