"""Limb-darkened magnifications (linear law, u = 0.6): the route by parts over
uniform disks and the ring stack, against 40-digit references of the ring-stack
integral (support/ring_reference.py) and against each other."""
import math

import mpmath as mp
import pytest

import quorvine
from support.ring_reference import LINEAR_LAW_FLUX, ring_by_angle, ring_mean, ring_mean_by_legendre, two_d_mean
from support import references
from support.faults import internal_fault

by_parts = quorvine.integrated_witt_mao_magnification
ring_stack = quorvine.integrated_heyrovsky_magnification
BOTH = [by_parts, ring_stack]

ROWS = references.rows("integrated")  # tests/data/integrated.txt: (l, rho) by family
GRID = [row.args for row in ROWS]
# The built-in normalisation is a quadrature value of 4 pi/5, 1.6e-14 below it; the
# results divide by it, and so do the references.
assert LINEAR_LAW_FLUX != 4 * math.pi / 5
# Relative error against the references, per family of (l, rho), both routes;
# the bound is 2-3 times the worst measured (docs/accuracy.md; a failure names
# the worst case), so that one lost digit fails.
TOLERANCE = {
    "quadrature": 1e-15,
    "series": 1e-15,       # from 3 source radii on
    "near_limb": 5e-16,
}
# The two routes differ by at most the sum of their errors (docs/accuracy.md),
# here and over random separations in [0, 3], near the limb and below 1 with rho
# from 1e-6 to 1e3.
ROUTES_AGREE = 1.5e-15


@pytest.fixture(scope="module")
def reference():
    return {row.args: references.value(row) for row in ROWS}


@pytest.fixture(scope="module")
def computed():
    """Both routes, one call per source radius with all its separations."""
    out = {}
    for f in BOTH:
        for rho in set(r for _, r in GRID):
            ls = [l for l, r in GRID if r == rho]
            for l, a in zip(ls, f(ls, 1.0, rho)):
                out[f.__name__, l, rho] = a
    return out


def worst(pairs):
    return max(pairs, key=lambda p: p[0])


@pytest.mark.parametrize("family", list(TOLERANCE))
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_against_40_digit_reference(f, computed, family):
    references.assert_worst_within(
        [(references.relative_error(computed[f.__name__, *row.args], row), row, computed[f.__name__, *row.args])
         for row in ROWS if row.family == family], TOLERANCE[family])


def test_the_two_routes_agree(computed):
    err, where = worst(
        (abs(computed["integrated_witt_mao_magnification", l, rho] / computed["integrated_heyrovsky_magnification", l, rho] - 1),
         (l, rho)) for l, rho in GRID)
    assert err < ROUTES_AGREE, f"routes differ by {err:.3g} at (l, rho) = {where}"


# At the limb and the centre, densely: l = 1 -+ 10^-k (k = 1 .. 15), l = 1,
# l = 10^-k and l = 0, rho from 1e-6 to 1e3 (tests/data/limb.txt). Bounds about 2
# times the worst measured (docs/accuracy.md).
LIMB_ROWS = references.rows("limb")
LIMB_TOLERANCE = {
    "below_limb": 1e-15,
    "at_limb": 5e-16,
    "above_limb": 1e-15,
    "centre": 1e-15,
}
LIMB_ROUTES_AGREE = 1.5e-15


@pytest.fixture(scope="module")
def limb_computed():
    out = {}
    for f in BOTH:
        for rho in sorted({row.args[1] for row in LIMB_ROWS}):
            ls = [row.args[0] for row in LIMB_ROWS if row.args[1] == rho]
            for l, a in zip(ls, f(ls, 1.0, rho)):
                out[f.__name__, l, rho] = a
    return out


@pytest.mark.parametrize("family", list(LIMB_TOLERANCE))
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_at_the_limb_and_the_centre_against_40_digit_reference(f, limb_computed, family):
    references.assert_worst_within(
        [(references.relative_error(limb_computed[f.__name__, *row.args], row), row,
          limb_computed[f.__name__, *row.args]) for row in LIMB_ROWS if row.family == family],
        LIMB_TOLERANCE[family])


def test_at_the_limb_and_the_centre_the_two_routes_agree(limb_computed):
    err, where = worst(
        (abs(limb_computed["integrated_witt_mao_magnification", *row.args]
             / limb_computed["integrated_heyrovsky_magnification", *row.args] - 1), row.args) for row in LIMB_ROWS)
    assert err < LIMB_ROUTES_AGREE, f"routes differ by {err:.3g} at (l, rho) = {where}"


@pytest.mark.parametrize("l, rho", [(1.7, 1.0), (30.0, 1.0), (1e3, 1e-4)])
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_divides_by_the_built_in_flux_not_4pi_over_5(f, reference, l, rho):
    # Where both routes are exact to a few ulps, a division by 4 pi/5 would show
    # as an error of 1.6e-14.
    got = f([l], 1.0, rho)[0]
    assert abs(got / reference[l, rho] - 1) < 4e-15


@pytest.mark.reference
@pytest.mark.parametrize("l, x, rho, by_angle", [
    (0.5, 0.3, 1.0, True), (0.0, 0.4, 1e-2, True), (2.0, 0.7, 10.0, True), (1e3, 0.9, 1e-4, True),
    # 1e-9 from the lens the direct mean over the circle is itself hard to take.
    (0.5, 0.5 + 1e-9, 1.0, False)])
def test_reference_ring_mean_matches_legendre_form_and_angle_average(l, x, rho, by_angle):
    # The Legendre form takes n and m themselves, whose distances from 1 (1e-19
    # near the lens) cost it that many digits: it runs at twice the precision.
    with mp.workdps(45):
        r = ring_mean(mp.mpf(l), mp.mpf(x) - mp.mpf(l), mp.mpf(rho))
    with mp.workdps(90):
        assert abs(r / ring_mean_by_legendre(l, x, rho) - 1) < mp.mpf(10) ** -40
    if by_angle:
        with mp.workdps(20):
            assert abs(r / ring_by_angle(l, x, rho) - 1) < mp.mpf(10) ** -17


@pytest.mark.reference
def test_reference_ring_stack_matches_a_2d_mean_over_the_disk(reference):
    assert abs(two_d_mean(1.7, 1.0) / reference[1.7, 1.0] - 1) < 1e-17


@pytest.mark.parametrize("l", [1.5, 3.0, 10.0])
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_centre_brightened_source_lies_between_point_source_and_uniform_disk(f, l):
    # The linear law weights the rings nearer the centre, which lie farther from a
    # lens outside the disk; a formula that counts the finite-source correction
    # twice lands above the uniform disk (1.0219505 at l = 3 against 1.0196234).
    a = f([l], 1.0, 1.0)[0]
    disk = quorvine.witt_mao_magnification([l], 1.0, 1.0)[0]
    point = (l * l + 2) / (l * math.sqrt(l * l + 4))
    assert point < a < disk


# A table with a slope, a step (a jump for the route by parts) and a gap.
STEP_TABLE = ([0.0, 0.4, 0.4, 0.7, 0.7, 1.0], [1.0, 0.6, 1.5, 1.2, 0.0, 0.0])


@pytest.mark.parametrize("f", [
    by_parts, ring_stack,
    lambda l, re, rstar: quorvine.integrated_flux_map_witt_mao_magnification(l, re, rstar, *STEP_TABLE),
    lambda l, re, rstar: quorvine.integrated_flux_map_heyrovsky_magnification(l, re, rstar, *STEP_TABLE),
], ids=["by_parts", "ring_stack", "flux_map_by_parts", "flux_map_ring_stack"])
@pytest.mark.parametrize("rho", [1e-3, 0.7, 40.0])
def test_one_call_over_a_light_curve_equals_calls_one_by_one(f, rho):
    # The route by parts takes the disks of several separations to the kernel
    # together; no separation's value may depend on its neighbours (every route
    # in one list: the centre, both sides of the limb and of the table's step,
    # the far field from 3 source radii on, beyond the doubles' l/x).
    ls = [k / 97 for k in range(400)] + [1 - 1e-12, 1.0, 1 + 1e-12, 0.4, 0.7, 1e-300, 5e-324, 3.0, 2.9999999999999996]
    ls = ls[::2] + ls[1::2][::-1]
    one_call = f(ls, 1.0, rho)
    one_by_one = [f([l], 1.0, rho)[0] for l in ls]
    assert [a if a == a else "nan" for a in one_call] == [a if a == a else "nan" for a in one_by_one]


@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_empty_separations_give_an_empty_list(f):
    assert f([], 1.0, 0.1) == []


def test_nan_whole_disk_magnification_gives_nan():
    # rstar = 0: the whole disk has no magnification to integrate (the uniform
    # disk is NaN); the result is NaN, not a number that looks like a result.
    got = by_parts([0.5, 2.0], 1.0, 0.0)
    assert len(got) == 2 and all(math.isnan(a) for a in got)


@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_negative_separation_is_an_internal_fault(f):
    # Even after a valid separation: no partial result.
    assert str(internal_fault(lambda: f([2.0, -0.5], 1.0, 1.0))) == "separation l = -0.5 is not a non-negative number"


# A negative separation after others of every route (the far field, the small
# source series' whole-law expansion from l = 1.5, its own and its larger
# sources' polynomials below it, the disks or rings), in short calls and in
# calls longer than their stack buffers (32): the fault names it.
AFTER_EVERY_ROUTE = [
    ([4.0] * 40 + [-0.5], 1.0, -0.5),
    ([2.0, 50.0] * 20 + [-0.5, 3.0], 0.01, -0.5),
    ([0.5, 1.2, 5.0, -2.0, 0.7], 0.7, -2.0),
    ([0.3, 0.9] * 20 + [-1e-300, 20.0], 0.6, -1e-300),
    ([0.2, 1.7, 2.5, 8.0, -3.0], 0.5, -3.0),
]


@pytest.mark.parametrize("ls, rho, bad", AFTER_EVERY_ROUTE)
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_negative_separation_after_every_route_is_an_internal_fault(f, ls, rho, bad):
    assert str(internal_fault(lambda: f(ls, 1.0, rho))) == f"separation l = {bad:.17g} is not a non-negative number"


@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_nan_separation_is_an_internal_fault(f):
    internal_fault(lambda: f([2.0, math.nan], 1.0, 1.0))


# Source radii rstar/re at the ends of the doubles (tests/data/integrated_sizes.txt):
# rings and disks beyond the largest double were counted as zero, rho l lost its
# digits below the normal doubles, the far field gave NaN below rho ~ 1e-278 and
# an infinite rho faulted (by parts), and where rho l overflows by parts lost
# the disks whose l/x overflowed; +inf where the magnification exceeds the
# doubles.
SIZE_TOLERANCE = {"tiny": 2e-15, "tiny_far": 1e-15, "huge": 1e-15, "huge_far": 1e-15}


@pytest.mark.parametrize("family", list(SIZE_TOLERANCE))
@pytest.mark.parametrize("f", BOTH, ids=lambda f: f.__name__)
def test_source_sizes_at_the_ends_of_the_doubles(f, family):
    errors = []
    for row in references.rows("integrated_sizes", family):
        l, re, rstar = row.args
        (a,) = f([l], re, rstar)
        errors.append((references.relative_error(a, row), row, a))
    references.assert_worst_within(errors, SIZE_TOLERANCE[family])


@pytest.mark.parametrize("f", [quorvine.integrated_flux_map_witt_mao_magnification,
                               quorvine.integrated_flux_map_heyrovsky_magnification], ids=lambda f: f.__name__)
def test_a_constant_table_at_the_ends_of_the_doubles_is_the_uniform_disk(f):
    # (tests/data/witt_mao.txt, family extreme_radius: the uniform disk for the
    # same source radii; the constant table's flux is pi exactly).
    errors = []
    for row in references.rows("witt_mao", "extreme_radius"):
        l, re, rstar = row.args
        if l <= 10.0:
            (a,) = f([l], re, rstar, [0.0, 1.0], [1.0, 1.0])
            errors.append((references.relative_error(a, row), row, a))
    references.assert_worst_within(errors, 3e-15)
