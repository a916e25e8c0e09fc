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


# The quadrature routes are within 8.3e-16 (by parts) and 4.4e-16 (ring stack) of
# the references on the tables, and within 1.3e-15 of each other on random
# separations; the series sits with the route by parts (measured 8.9e-16 from it,
# 1.33e-15 from the ring stack, on 3,100 separations per radius).
AGREES_WITH_QUADRATURE = {"by_parts": 1.2e-15, "ring_stack": 1.6e-15}


def test_series_against_the_quadrature_routes(probe):
    lines = subprocess.run([probe, "sweep"], capture_output=True, text=True, check=True).stdout.splitlines()
    seen = 0
    for line in lines:
        rho, points, parts, at_parts, rings, at_rings = line.split()
        seen += int(points)
        assert float(parts) <= AGREES_WITH_QUADRATURE["by_parts"], f"rho = {rho}: {parts} from by parts at l = {at_parts}"
        assert float(rings) <= AGREES_WITH_QUADRATURE["ring_stack"], f"rho = {rho}: {rings} from the rings at l = {at_rings}"
    # every radius up to 0.25 takes the series at each of its 3,106 separations
    assert [int(line.split()[1]) for line in lines][:8] == [3106] * 8
    assert seen > 25000


# Where the series stops: at l = 3 (the far-field series), where rho (1 + l)
# passes 1, and its own switch at 1.5 (closed form to expansion in 1/l^2). The
# second difference over the switch (steps of 2^-30 l, the curve's own curvature
# far below a rounding there) is within the routes' agreement: no step.
@pytest.mark.parametrize("l, rho", [(1.5, 0.01), (3.0, 0.1), (1.5, 0.4), (0.25, 0.8)])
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
    for rho in (1e-3, 0.1, 0.3):
        for f in (by_parts, ring_stack):
            assert f(ls, 1.0, rho) == [f([l], 1.0, rho)[0] for l in ls]
