"""Integrated magnifications for a profile given as a table (bl, bf): the length
check, the table's interpolation (0 outside it, one point constant, empty 0),
and both routes against 40-digit ring-stack references of the interpolated
profile (support/ring_reference.py)."""
import math

import pytest

import quorvine
from support.ring_reference import PROFILE_TABLES
from support import references
from support.faults import internal_fault

by_parts = quorvine.integrated_flux_map_witt_mao_magnification
ring_stack = quorvine.integrated_flux_map_heyrovsky_magnification
BOTH = [by_parts, ring_stack]
ids = lambda f: f.__name__  # noqa: E731



@pytest.mark.parametrize("l", [[0.5], []])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_unequal_table_lengths_fault_before_anything_else(f, l):
    text = str(internal_fault(lambda: f(l, 1.0, 1.0, [0.0, 0.5, 1.0], [1.0, 1.0])))
    assert text == "assertion failed: left == right\n  left: 3\n right: 2"
    text = str(internal_fault(lambda: f(l, 1.0, 1.0, [0.0, 1.0], [1.0, 1.0, 1.0])))
    assert text == "assertion failed: left == right\n  left: 2\n right: 3"


SEPARATIONS = [0.0, 0.3, 1.0, 1 - 1e-6, 1 + 1e-6, 2.0, 1e3]


@pytest.mark.parametrize("bl, bf", [([0.0, 1.0], [1.0, 1.0]),  # uniform on [0, 1]
                                    ([5.0], [2.0]),  # one point: constant everywhere
                                    ([-1.0, 2.0], [3.0, 3.0])])  # covering [0, 1]
@pytest.mark.parametrize("rho", [1e-4, 1e-2, 1.0, 10.0])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_constant_profile_gives_the_uniform_disk(f, rho, bl, bf):
    got = f(SEPARATIONS, 1.0, rho, bl, bf)
    disk = quorvine.witt_mao_magnification(SEPARATIONS, 1.0, rho)
    err = max(abs(a / b - 1) for a, b in zip(got, disk))
    assert err < 1e-10, (err, got, disk)


# Relative error against the 40-digit ring-stack references of the interpolated
# profiles (tests/data/flux_maps.txt), per table, both routes; the bound is 2-3
# times the worst measured (docs/accuracy.md; a failure names the worst case), so
# that one lost digit fails.
TOLERANCE = {
    "steps": 1.2e-15,
    "partial": 1.5e-15,
    "slope_and_step": 8e-16,
    "linear_200": 2e-15,
}


@pytest.mark.parametrize("name", ["steps", "partial", "slope_and_step"])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_tables_with_steps_and_gaps_against_40_digit_reference(f, name):
    # Separations on the table's steps (0.2, 0.8) put the ring through the lens
    # at a jump of the profile.
    bl, bf = PROFILE_TABLES[name]
    errors = []
    for row in references.rows("flux_maps", name):
        l, rho = row.args
        (a,) = f([l], 1.0, rho, bl, bf)
        errors.append((references.relative_error(a, row), row, a))
    references.assert_worst_within(errors, TOLERANCE[name])


@pytest.mark.parametrize("f, builtin", [(by_parts, quorvine.integrated_witt_mao_magnification),
                                        (ring_stack, quorvine.integrated_heyrovsky_magnification)], ids=ids)
def test_200_point_table_of_the_linear_law(f, builtin):
    # The linear law tabulated at 200 radii (PROFILE_TABLES["linear_200"]).
    interpolated = references.rows("flux_maps", "linear_200")
    exact = references.rows("flux_maps", "linear_law")
    points = [row.args[0] for row in interpolated]
    assert points == [row.args[0] for row in exact] and {row.args[1] for row in interpolated} == {1.0}
    got = f(points, 1.0, 1.0, *PROFILE_TABLES["linear_200"])
    law = builtin(points, 1.0, 1.0)
    references.assert_worst_within([(references.relative_error(a, row), row, a) for a, row in zip(got, interpolated)],
                                   TOLERANCE["linear_200"])
    for a, b, row_t, row_x in zip(got, law, interpolated, exact):
        # The table differs from the built-in law by its interpolation error and
        # nothing else.
        interpolation_error = float(abs(references.value(row_t) / references.value(row_x) - 1))
        assert 1e-7 < interpolation_error < 1e-4
        assert abs(abs(a / b - 1) - interpolation_error) < TOLERANCE["linear_200"]


@pytest.mark.parametrize("bl, bf", [([], []), ([0.0, 1.0], [0.0, 0.0]), ([2.0, 3.0], [1.0, 1.0]),
                                    ([-2.0, -1.0], [1.0, 1.0])])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_table_without_flux_on_the_disk_gives_nan(f, bl, bf):
    got = f([0.5, 2.0], 1.0, 1.0, bl, bf)
    assert len(got) == 2 and all(math.isnan(a) for a in got)


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_empty_separations_give_an_empty_list(f):
    assert f([], 1.0, 1.0, [0.0, 1.0], [1.0, 1.0]) == []


@pytest.mark.parametrize("bl, bf", [([0.0, 0.5, 1.0], [1.0, math.nan, 1.0]), ([0.0, 1e-310, 1.0], [1.0, 5.0, 1.0]),
                                    ([math.nan], [2.0])])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_odd_tables_return_one_float_per_separation(f, bl, bf):
    # NaN brightness, a denormal segment, one point (whatever its position):
    # the call reads only the table and returns.
    got = f([0.5, 2.0], 1.0, 1.0, bl, bf)
    assert len(got) == 2 and all(isinstance(a, float) for a in got)


@pytest.mark.parametrize("bl, text", [
    ([0.8, 0.2, 0.5], "bl[1] = 0.20000000000000001 does not follow bl[0] = 0.80000000000000004"),
    ([0.0, 0.5, 0.5, 0.4], "bl[3] = 0.40000000000000002 does not follow bl[2] = 0.5"),
    ([0.0, math.nan, 1.0], "bl[1] = nan does not follow bl[0] = 0"),
])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_positions_that_do_not_ascend_are_an_internal_fault(f, bl, text):
    # (the two routes integrated different profiles, 1.6% apart); checked after
    # the lengths, before any separation
    fault = internal_fault(lambda: f([-1.0], 1.0, 1.0, bl, [1.0] * len(bl)))
    assert str(fault) == "table positions bl must ascend: " + text
    assert "left" in str(internal_fault(lambda: f([0.5], 1.0, 1.0, bl, [1.0])))


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_negative_separation_is_an_internal_fault(f):
    assert str(internal_fault(lambda: f([-0.5], 1.0, 1.0, [0.0, 1.0], [1.0, 1.0]))) == \
        "separation l = -0.5 is not a non-negative number"


# The same tables at the limb (l = 1 -+ 10^-k), at their steps and positions and
# 1e-3, 1e-9, 1e-15 from them, rho = 1e-2 and 1 (tests/data/flux_maps_limb.txt).
LIMB_ROWS = references.rows("flux_maps_limb")
# The hardest case is the disk whose edge is the table's end, a few 1e-15 of
# its radius from the lens (by parts, "partial", l = 0.8 + 1e-15, rho = 1e-2;
# the measured figures: docs/accuracy.md). Before the nodes were kept inside their pieces, the ring
# stack's nodes beside a table's end that rounded onto it took the bright side's
# value: 3.3e-15 at l = 0.8 - 1e-15.
LIMB_TOLERANCE = 3e-15
LIMB_ROUTES_AGREE = 3e-15


@pytest.fixture(scope="module")
def limb_computed():
    out = {}
    for f in BOTH:
        for name in ("steps", "partial", "slope_and_step"):
            for rho in sorted({row.args[1] for row in LIMB_ROWS if row.family == name}):
                ls = [row.args[0] for row in LIMB_ROWS if row.family == name and row.args[1] == rho]
                for l, a in zip(ls, f(ls, 1.0, rho, *PROFILE_TABLES[name])):
                    out[f.__name__, name, l, rho] = a
    return out


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_tables_at_the_limb_and_their_steps_against_40_digit_reference(f, limb_computed):
    references.assert_worst_within(
        [(references.relative_error(limb_computed[f.__name__, row.family, *row.args], row), row,
          limb_computed[f.__name__, row.family, *row.args]) for row in LIMB_ROWS], LIMB_TOLERANCE)


def test_tables_at_the_limb_and_their_steps_the_routes_agree(limb_computed):
    err, where = max(((abs(limb_computed["integrated_flux_map_witt_mao_magnification", row.family, *row.args]
                           / limb_computed["integrated_flux_map_heyrovsky_magnification", row.family, *row.args] - 1),
                       (row.family, row.args)) for row in LIMB_ROWS), key=lambda w: w[0])
    assert err < LIMB_ROUTES_AGREE, f"routes differ by {err:.3g} at {where}"


# Tables at the edges of the interpolation (tests/data/flux_map_knots.txt, the
# tables KNOT_TABLES of tests/support/ring_reference.py): segments one and two ulps wide,
# a segment 1e-9 wide rising 1000-fold, the graded quadratic-law table at its
# last knots, bright shells 1e-2 to 1e-8 wide at the limb and inside; at, and one
# ulp either side of, every knot. Before: +116% (one ulp, by parts), 3.7e-8 (an
# ulp below the steep segment), 1.1e-7 and 8.5e-10 (shell of 1e-8, by parts and
# ring stack). The measured figures: docs/accuracy.md.
KNOT_ROWS = references.rows("flux_map_knots")
KNOT_TOLERANCE = 3e-15


@pytest.fixture(scope="module")
def knot_computed():
    out = {}
    for f in BOTH:
        for name in dict.fromkeys(row.family for row in KNOT_ROWS):
            for rho in {row.args[1] for row in KNOT_ROWS if row.family == name}:
                ls = [row.args[0] for row in KNOT_ROWS if row.family == name and row.args[1] == rho]
                for l, a in zip(ls, f(ls, 1.0, rho, *PROFILE_TABLES[name])):
                    out[f.__name__, name, l, rho] = a
    return out


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_tables_at_their_knots_against_40_digit_reference(f, knot_computed):
    references.assert_worst_within(
        [(references.relative_error(knot_computed[f.__name__, row.family, *row.args], row), row,
          knot_computed[f.__name__, row.family, *row.args]) for row in KNOT_ROWS], KNOT_TOLERANCE)


def test_tables_at_their_knots_the_routes_agree(knot_computed):
    worst = max((abs(knot_computed[BOTH[0].__name__, row.family, *row.args]
                     / knot_computed[BOTH[1].__name__, row.family, *row.args] - 1), row) for row in KNOT_ROWS)
    assert worst[0] <= KNOT_TOLERANCE, worst


@pytest.mark.parametrize("bf, expected", [
    ([5e-324, 5e-324], 2.2029685067060747),   # subnormal brightness: was 2.0 and 0.0
    ([1e300, 1e300], 2.2029685067060747),     # its flux near the largest double
])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_brightness_at_the_ends_of_the_doubles_is_the_uniform_disk(f, bf, expected):
    (a,) = f([0.3], 1.0, 1.0, [0.0, 1.0], bf)
    assert a == pytest.approx(expected, rel=2e-15)


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_table_starting_where_rho_x_underflows(f):
    # bl[0] rho = 1e-350: by parts gave NaN (a disk of radius 0 times x^2 = 0)
    got = f([0.0, 0.5], 1.0, 1e-150, [1e-200, 1.0], [1.0, 1.0])
    assert got == pytest.approx(quorvine.witt_mao_magnification([0.0, 0.5], 1.0, 1e-150), rel=2e-15)
