"""Tanh-sinh quadrature (src/numeric/quadrature.hpp), tested natively: a small
probe program (tests/native/quadrature_probe.cpp) drives the facility and prints, for each integrand of
a table, the estimate, the level it stopped at, and whether every node it was
given lay strictly inside the interval with positive distances to both ends."""
import math
import subprocess

import mpmath as mp
import pytest

from support.native import probe_path


def exact(name):
    mp.mp.dps = 40
    b_narrow = mp.mpf(1.0 + 1e-12)
    table = {
        "exp": mp.e - 1,
        "inverse_sqrt_left": mp.mpf(2),
        "inverse_sqrt_right": mp.mpf(2),
        "log_left": mp.mpf(-1),
        "quarter_circle": mp.pi / 4,
        "limb_slope": mp.mpf(1),
        "log_near_end": mp.quad(lambda t: mp.log(t + mp.mpf(1e-6)), [0, 1]),
        "runge": 2 * mp.atan(5) / 5,
        "square_away_from_0": mp.mpf(19) / 3,
        "narrow": (b_narrow**2 - 1) / 2,
        "denormal_width": mp.mpf(0),
        "log_rounded": mp.mpf(-1),
        "all_nan": mp.mpf(0),
        "all_inf": mp.mpf(0),
        "empty": mp.mpf(0),
        "reversed": mp.mpf(0),
    }
    return table[name]


# Worst measured: 2.2e-16 (narrow: 4e-16 of the interval's own rounding); the
# integrand whose values near the end are rounded (log_rounded) loses the digits of
# x - 1 there, about 1e-15.
TOLERANCE = {"log_rounded": 1e-14}
DEFAULT_TOLERANCE = 1e-15
MAX_LEVEL = 8


@pytest.fixture(scope="module")
def probe():
    return probe_path("quadrature_probe")


@pytest.fixture(scope="module")
def results(probe):
    out = subprocess.run([probe], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        name, value, level, evaluations, inside = line.split()
        rows[name] = (float(value), int(level), int(evaluations), inside == "1")
    return rows


CASES = ["exp", "inverse_sqrt_left", "inverse_sqrt_right", "log_left", "quarter_circle", "limb_slope",
         "log_near_end", "runge", "square_away_from_0", "narrow", "denormal_width", "log_rounded", "all_nan", "all_inf",
         "empty", "reversed"]


@pytest.mark.parametrize("name", CASES)
def test_value_against_40_digit_reference(results, name):
    value, level, evaluations, _ = results[name]
    ref = exact(name)
    assert math.isfinite(value)
    err = float(abs(value - ref) / abs(ref)) if ref != 0 else abs(value)
    assert err <= TOLERANCE.get(name, DEFAULT_TOLERANCE), (name, value, float(ref), level, evaluations)


@pytest.mark.parametrize("name", CASES)
def test_nodes_strictly_inside_with_positive_distances(results, name):
    assert results[name][3]


@pytest.mark.parametrize("name", ["exp", "inverse_sqrt_right", "log_left", "limb_slope", "quarter_circle"])
def test_stops_once_two_levels_agree(results, name):
    # These reach full precision by level 3 or 4; the rule must stop there,
    # not refine to the last level.
    _, level, evaluations, _ = results[name]
    assert level <= 5 and evaluations < 300, (level, evaluations)


def test_node_tables_built_once_safely_from_several_threads(probe, results):
    out = subprocess.run([probe, "threads"], check=True, capture_output=True, text=True).stdout.split()
    assert [float(v) for v in out] == [results["exp"][0]] * 4
