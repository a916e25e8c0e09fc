"""The small-source series of the built-in linear law (src/integrated/limb_series.hpp):
held against the quadrature routes it replaces where it applies (the native
probe calls them with the series off), and against 40-digit references of the
ring-stack integral (tests/data/limb_series.txt)."""
import subprocess

import pytest

import quorvine
from support import references
from support.native import probe_path

by_parts = quorvine.integrated_witt_mao_magnification
ring_stack = quorvine.integrated_heyrovsky_magnification


@pytest.fixture(scope="module")
def probe():
    return probe_path("limb_series_probe")


# The series against both quadrature routes on random separations (3,106 per
# radius); it sits with the ring stack, and further from the route by parts,
# whose uniform disks carry their own error for l in [2, 3) (each route's
# measured figures: docs/accuracy.md).
AGREES_WITH_QUADRATURE = {"by_parts": 2e-15, "ring_stack": 1.3e-15}


def test_series_against_the_quadrature_routes(probe):
    lines = subprocess.run([probe, "sweep"], capture_output=True, text=True, check=True).stdout.splitlines()
    seen = 0
    for line in lines:
        rho, points, parts, at_parts, rings, at_rings = line.split()
        seen += int(points)
        assert float(parts) <= AGREES_WITH_QUADRATURE["by_parts"], f"rho = {rho}: {parts} from by parts at l = {at_parts}"
        assert float(rings) <= AGREES_WITH_QUADRATURE["ring_stack"], f"rho = {rho}: {rings} from the rings at l = {at_rings}"
    # every radius up to 0.25 takes the series at each of its 3,106 separations
    # below l = 3, and beyond up to rho (1 + l) = 1
    assert [int(line.split()[1]) for line in lines][:8] == [3307, 3307, 3306, 3227, 3170, 3144, 3116, 3107]
    assert seen > 25000


# The term counts come from thresholds found once; they must be the counts of
# the loop of rounded powers they replace (one term more or fewer moves the
# series' last bits), around every threshold too.
def test_term_counts_are_the_loops(probe):
    out = subprocess.run([probe, "counts"], capture_output=True, text=True, check=True).stdout.splitlines()
    ratios, differences = out[-1].split()
    assert (int(ratios), int(differences)) == (2 * (2000000 + 93 * 33 + 6), 0), out


# Where the series stops: where rho (1 + l) passes 1 (beyond l = 3 the
# far-field series takes over), inside the source where it passes 1.6 (and its
# own polynomial starts at 1), and its own switch at 1.5 (closed form to
# expansion in 1/l^2). The
# second difference over the switch (steps of 2^-30 l, the curve's own curvature
# far below a rounding there) is within the routes' agreement: no step.
@pytest.mark.parametrize("l, rho", [(1.5, 0.01), (3.0, 0.2), (1.5, 0.4), (0.25, 0.8), (99.0, 0.01), (9.0, 0.1), (3.0, 0.2),
                                     (0.6, 1.0), (1.6 / 1.2 - 1, 1.2), (0.5, 1 / 1.5), (0.9, 1 / 1.9)])
def test_continuous_across_its_edges(l, rho):
    step = l * 2**-30
    for f in (by_parts, ring_stack):
        a, b, c = f([l - step, l, l + step], 1.0, rho)
        assert abs((a - 2 * b + c) / b) < 3e-15
        assert abs(c / a - 1) < 1e-8  # no jump either


def test_both_functions_share_the_series():
    ls = [i / 37 for i in range(111)]
    for rho in (1e-5, 1e-2, 0.2):
        assert by_parts(ls, 1.0, rho) == ring_stack(ls, 1.0, rho)


def test_a_call_equals_calls_one_by_one():
    ls = [0.0, 0.3, 0.999, 1.0, 1.2, 1.5, 2.4, 2.99, 3.5, 40.0]
    for rho in (1e-3, 0.1, 0.3, 1.0):
        for f in (by_parts, ring_stack):
            assert f(ls, 1.0, rho) == [f([l], 1.0, rho)[0] for l in ls]


# The larger sources' sums are taken four separations at a time, the rest one by
# one: seven and twelve of them among others (quadrature, the other polynomial)
# in one call.
@pytest.mark.parametrize("rho", [0.7, 1.0])
def test_larger_sources_a_call_equals_calls_one_by_one(rho):
    ls = [0.05 * i for i in range(14)] + [0.9, 1.0, 1.3]
    for f in (by_parts, ring_stack):
        assert f(ls, 1.0, rho) == [f([l], 1.0, rho)[0] for l in ls]


# From l = 1.5 the whole law's expansion is summed eight separations at a time,
# each with its own numbers of terms (in l^2 and in 1/l^2): neighbours of
# different counts, in no order and in a call whose length is not a multiple of
# eight, must give the bits of each one alone.
@pytest.mark.parametrize("rho", [0.015, 0.1, 0.3])
def test_whole_law_expansion_a_call_equals_calls_one_by_one(rho):
    reach = 1.0 / rho - 1.0
    ls = [1.5, reach, 3.0, 2.0, 0.5 * reach, 20.0, 2.99, 1.75, 0.9 * reach, 6.0, 0.25 * reach]
    ls = [l for l in ls if 1.5 <= l <= reach] + [0.7, 2.5]
    for f in (by_parts, ring_stack):
        assert f(ls, 1.0, rho) == [f([l], 1.0, rho)[0] for l in ls]


# Against 40-digit references of the ring-stack integral (tests/data/limb_series.txt),
# by region; bounds about 1.5-2 times the worst measured (docs/accuracy.md; a
# failure names the worst case). What is left is mostly the uniform disk's own
# error, which the series takes in below l = 1.5; beyond, the expansion has none.
SERIES_ROWS = references.rows("limb_series")
SERIES_TOLERANCE = {
    "inside": 6e-16,
    "limb": 8e-16,
    "closed": 6e-16,
    "switch": 1e-15,
    "expansion": 5e-16,
    "edge": 4e-16,
    "wide": 5e-16,
}


@pytest.mark.parametrize("family", list(SERIES_TOLERANCE))
@pytest.mark.parametrize("f", [by_parts, ring_stack], ids=lambda f: f.__name__)
def test_against_40_digit_reference(f, family):
    rows = [row for row in SERIES_ROWS if row.family == family]
    references.assert_worst_within(references.errors_by_radius(f, rows), SERIES_TOLERANCE[family])


# The far-field series for a source so small that A at its centre nears the
# largest double (its derivatives used to overflow into NaN). There A = 1/u to
# 1e-600, so the references are the k = 0 term of the whole law's expansion
# (tests/data/make_limb_series.py) at 40 digits: 3.376722090344465674e299 and
# 1.001128970657347097e299.
@pytest.mark.parametrize("f", [by_parts, ring_stack], ids=lambda f: f.__name__)
def test_far_field_of_a_tiny_source(f):
    got = f([3.0, 10.0], 1.0, 1e-300)
    for value, reference in zip(got, [3.3767220903444657e299, 1.0011289706573471e299]):
        assert abs(value / reference - 1) < 4e-16
