"""Bulirsch's general complete elliptic integral cel(kc, p, a, b) (src/numeric/elliptic/cel.hpp),
the kernels' fast path, tested natively: tests/native/cel_probe.cpp evaluates the
rows of tests/data/cel.txt by the scalar entry cel and, all at once, by the lane
entry cel_pair_many (each row in both slots of a pair), whose lanes must give the
scalar bits.

cel.hpp promises cel for kc > 0 and p > 0 only (unchecked; sqrt(p) is its first
step, so p < 0 is not a principal value but a NaN). Its callers pass exactly that:
p = 1 or p = 1 - n where numeric::ordinary_complements holds (0 < 1 - n < 1e300,
0 < 1 - m < 1e6), and more narrowly (tests/data/make_references.py, cel_rows):
p = 1, or p = 1 - n <= min(1, kc^2) with p >= 1e-300. The table covers that
domain: K, E, D, Pi and R_J/3, the ring kernel's weights, general positive
weights. p < 0 has no rows because no caller can pass it. (Beyond the callers'
domain cel is not claimed: p far above kc^2 with kc below 1e-120 costs it up to
1e6 ulps, and a subnormal p with kc = 1e-100 overflows to inf.)
"""
import subprocess

import pytest

from support import references
from support.native import probe_path

# Units in the last place of the 40-digit references, per family; the bound is
# 2-3 times the worst measured (numeric/elliptic/cel.hpp; a failure names the
# worst case), so that a lost bit fails.
ULP_BOUND = {
    "k": 4.0,
    "e": 4.0,
    "d": 7.0,
    "pi": 5.0,
    "rj": 5.0,
    "ring_kernel": 7.0,
    "general": 5.0,
}


@pytest.fixture(scope="module")
def results():
    """(row, cel, (cel_pair_many's two values)) for every row of the table."""
    rows = references.load("cel")
    text = "".join(" ".join(repr(x) for x in row.args) + "\n" for row in rows)
    out = subprocess.run([probe_path("cel_probe")], input=text, capture_output=True, text=True,
                         check=True).stdout.split("\n")
    values = [tuple(float(v) for v in line.split()) for line in out if line]
    assert len(values) == len(rows)
    return [(row, scalar, pair) for row, (scalar, *pair) in zip(rows, values)]


def test_every_family_has_a_bound():
    assert references.families("cel") == list(ULP_BOUND)


@pytest.mark.parametrize("family", list(ULP_BOUND))
def test_cel_against_40_digit_reference(results, family):
    errors = [(references.ulps(scalar, row), row, scalar) for row, scalar, _ in results if row.family == family]
    references.assert_worst_within(errors, ULP_BOUND[family], "error in ulps")


def test_cel_pair_many_gives_the_scalar_bits(results):
    differ = [(row.args, scalar, pair) for row, scalar, pair in results
              if any(scalar.hex() != v.hex() for v in pair)]
    assert not differ, differ[:5]
