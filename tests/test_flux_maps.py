"""Integrated magnifications for a profile given as a table (bl, bf): the length
check, the table's interpolation (0 outside it, one point constant, empty 0),
and both routes against 40-digit ring-stack references of the interpolated
profile (ring_reference.py)."""
import math

import pytest

import quorvine
from ring_reference import Table, limb_darkened
from support.faults import internal_fault

by_parts = quorvine.integrated_flux_map_witt_mao_magnification
ring_stack = quorvine.integrated_flux_map_heyrovsky_magnification
BOTH = [by_parts, ring_stack]
ids = lambda f: f.__name__  # noqa: E731

# Required 1e-9; measured worst 1.7e-15.
TOLERANCE = 1e-12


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


RING_TABLES = {
    "steps": ([0.2, 0.2, 0.8, 0.8], [0.0, 1.0, 1.0, 0.0]),
    "partial": ([0.2, 0.8], [1.0, 1.0]),  # 0 outside the table: the same bright ring
    "slope_and_step": ([0.0, 0.5, 0.5, 1.0], [1.0, 0.5, 2.0, 0.25]),
}
RING_POINTS = [(l, 1.0) for l in (0.1, 0.2, 0.5, 0.8, 1.0, 2.0)] + [(l, 1e-2) for l in (0.2, 0.5, 3.0)]


@pytest.fixture(scope="module")
def ring_references():
    return {(name, l, rho): Table(*RING_TABLES[name]).magnification(l, rho)
            for name in RING_TABLES for l, rho in RING_POINTS}


@pytest.mark.parametrize("name", list(RING_TABLES))
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_tables_with_steps_and_gaps_against_40_digit_reference(f, name, ring_references):
    # Separations on the table's steps (0.2, 0.8) put the ring through the lens
    # at a jump of the profile.
    bl, bf = RING_TABLES[name]
    worst = (0.0, None)
    for rho in (1.0, 1e-2):
        ls = [l for l, r in RING_POINTS if r == rho]
        for l, a in zip(ls, f(ls, 1.0, rho, bl, bf)):
            worst = max(worst, (float(abs(a / ring_references[name, l, rho] - 1)), (l, rho)), key=lambda w: w[0])
    assert worst[0] < TOLERANCE, worst


# The linear law tabulated at 200 equally spaced radii, computed as the
# built-in profile is.
TABLE_200 = ([j / 199 for j in range(200)], [1.0 + (1.0 - math.sqrt(1.0 - (j / 199) ** 2)) * -0.6 for j in range(200)])
POINTS_200 = [0.5, 2.0]


@pytest.fixture(scope="module")
def table_200_references():
    table = Table(*TABLE_200)
    return {l: (table.magnification(l, 1.0), limb_darkened(l, 1.0)) for l in POINTS_200}


@pytest.mark.parametrize("f, builtin", [(by_parts, quorvine.integrated_witt_mao_magnification),
                                        (ring_stack, quorvine.integrated_heyrovsky_magnification)], ids=ids)
def test_200_point_table_of_the_linear_law(f, builtin, table_200_references):
    got = f(POINTS_200, 1.0, 1.0, *TABLE_200)
    law = builtin(POINTS_200, 1.0, 1.0)
    for l, a, b in zip(POINTS_200, got, law):
        interpolated, exact = table_200_references[l]
        assert abs(a / interpolated - 1) < TOLERANCE
        # The table differs from the built-in law by its interpolation error and
        # nothing else.
        interpolation_error = float(abs(interpolated / exact - 1))
        assert 1e-7 < interpolation_error < 1e-4
        assert abs(abs(a / b - 1) - interpolation_error) < TOLERANCE


@pytest.mark.parametrize("bl, bf", [([], []), ([0.0, 1.0], [0.0, 0.0]), ([2.0, 3.0], [1.0, 1.0]),
                                    ([-2.0, -1.0], [1.0, 1.0])])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_table_without_flux_on_the_disk_gives_nan(f, bl, bf):
    got = f([0.5, 2.0], 1.0, 1.0, bl, bf)
    assert len(got) == 2 and all(math.isnan(a) for a in got)


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_empty_separations_give_an_empty_list(f):
    assert f([], 1.0, 1.0, [0.0, 1.0], [1.0, 1.0]) == []


@pytest.mark.parametrize("bl, bf", [([0.8, 0.2, 0.5], [1.0, 2.0, 3.0]), ([0.0, math.nan, 1.0], [1.0, 1.0, 1.0]),
                                    ([0.0, 0.5, 1.0], [1.0, math.nan, 1.0]), ([0.0, 1e-310, 1.0], [1.0, 5.0, 1.0])])
@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_odd_tables_return_one_float_per_separation(f, bl, bf):
    # Unordered positions, NaN entries, a denormal segment: what the profile is
    # then is not defined, but the call reads only the table and returns.
    got = f([0.5, 2.0], 1.0, 1.0, bl, bf)
    assert len(got) == 2 and all(isinstance(a, float) for a in got)


@pytest.mark.parametrize("f", BOTH, ids=ids)
def test_negative_separation_is_an_internal_fault(f):
    assert str(internal_fault(lambda: f([-0.5], 1.0, 1.0, [0.0, 1.0], [1.0, 1.0]))) == \
        "separation l = -0.5 is not a non-negative number"
