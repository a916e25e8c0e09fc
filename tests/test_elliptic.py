"""Elliptic-integral facility (src/numeric/elliptic/elliptic.hpp), tested natively.

The facility has no Python binding of its own: tests/native/elliptic_probe.cpp is
built once (support/native.py) and driven with batches of calls, one per line.
Values are checked against the 40-digit references of tests/data/elliptic.txt in
units in the last place of the reference; error texts exactly; faults by their
prefix and the offending value.
"""
import math
import subprocess

import pytest

from support import references
from support.native import probe_path

mp = pytest.importorskip("mpmath")
mp.mp.dps = 50

B_HIGH = 107374182.4    # 2^31/20: E and K fault at and above
B_LOW = -107374182.45   # -(2^31 + 1)/20: K faults at and below
EPS = 2.0 ** -52


def below(x):
    return math.nextafter(x, -math.inf)


def above(x):
    return math.nextafter(x, math.inf)


@pytest.fixture(scope="session")
def probe():
    return probe_path("elliptic_probe")


def call(probe, lines):
    """Runs the probe on the calls; one (kind, payload) per call."""
    text = "".join(" ".join([op] + [repr(float(a)) for a in args]) + "\n" for op, *args in lines)
    out = subprocess.run([probe], input=text, capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(out) == len(lines)
    result = []
    for line in out:
        kind, _, payload = line.partition(" ")
        result.append((kind, [float(v) for v in payload.split()] if kind == "value" else payload))
    return result


def ulps(value, ref):
    """|value - ref| in units of the last place of ref (its binade's spacing)."""
    ref = mp.mpf(ref)
    if ref == 0:
        return 0.0 if value == 0 else math.inf
    _, e = mp.frexp(ref)
    return float(abs(mp.mpf(value) - ref) / mp.ldexp(1, e - 53))


# ------------------------------------------------------ errors and faults ----

ERRORS = [
    # E: the error for 1 < m < 2^31/20, E(1) = 1
    (("ellipe", 1.5), "ellipe: m must be less than 1."),
    (("ellipe", above(1.0)), "ellipe: m must be less than 1."),
    (("ellipe", below(B_HIGH)), "ellipe: m must be less than 1."),
    (("ellipe_c", -1e-300), "ellipe: m must be less than 1."),
    # K
    (("ellipk", 2.0), "ellipk: m must be less than 1."),
    (("ellipk", below(B_HIGH)), "ellipk: m must be less than 1."),
    (("ellipk_c", above(1.0 - B_HIGH)), "ellipk: m must be less than 1."),
    (("ellipk_c", -5e-324), "ellipk: m must be less than 1."),
    # Pi: m > 1 first, whatever n (NaN, 1 included); +inf included
    (("ellippi", 0.5, 1.5), "ellippi: m must be less than 1."),
    (("ellippi", math.nan, above(1.0)), "ellippi: m must be less than 1."),
    (("ellippi", 1.0, 3.0), "ellippi: m must be less than 1."),
    (("ellippi", 0.5, math.inf), "ellippi: m must be less than 1."),
    (("ellippi", -math.inf, 1e300), "ellippi: m must be less than 1."),
    (("ellippi_c", 0.5, -1.0), "ellippi: m must be less than 1."),
    # then n == 1 exactly, m not above 1 (NaN and -inf m included)
    (("ellippi", 1.0, 0.5), "ellippi: n cannot be 1."),
    (("ellippi", 1.0, 1.0), "ellippi: n cannot be 1."),
    (("ellippi", 1.0, math.nan), "ellippi: n cannot be 1."),
    (("ellippi", 1.0, -math.inf), "ellippi: n cannot be 1."),
    (("ellippi_c", 0.0, 0.5), "ellippi: n cannot be 1."),
    # n == -inf with m finite and more than 2^-52 below 1
    (("ellippi", -math.inf, 0.5), "elliprj: p must be non-zero"),
    (("ellippi", -math.inf, -1e300), "elliprj: p must be non-zero"),
    (("ellippi", -math.inf, B_LOW), "elliprj: p must be non-zero"),
    (("ellippi", -math.inf, below(1.0 - EPS)), "elliprj: p must be non-zero"),
    (("ellippi_c", math.inf, above(EPS)), "elliprj: p must be non-zero"),
    # NaN n or m reaching the evaluation of R_J
    (("ellippi", math.nan, 0.5), "elliprj: Fail to converge"),
    (("ellippi", math.nan, math.nan), "elliprj: Fail to converge"),
    (("ellippi", 0.5, math.nan), "elliprj: Fail to converge"),
    (("ellippi", -0.5, math.nan), "elliprj: Fail to converge"),
    (("ellippi", 2.0, math.nan), "elliprj: Fail to converge"),
    (("ellippi", 1.0 + EPS, math.nan), "elliprj: Fail to converge"),
    (("ellippi", -math.inf, math.nan), "elliprj: Fail to converge"),
    (("ellippi", math.nan, -math.inf), "elliprj: Fail to converge"),
    (("ellippi_c", math.nan, 0.5), "elliprj: Fail to converge"),
]


@pytest.mark.parametrize("args,text", ERRORS, ids=[" ".join(map(str, a)) for a, _ in ERRORS])
def test_error_text_and_condition(probe, args, text):
    assert call(probe, [args]) == [("error", text)]


def fault_m(m):
    return "m = %s " % ("%.17g" % m if math.isfinite(m) else ("nan" if math.isnan(m) else ("inf" if m > 0 else "-inf")))


FAULTS = [
    # E: NaN, -inf, m >= 2^31/20 (E accepts every other negative m)
    (("ellipe", math.nan), "ellipe:", math.nan),
    (("ellipe", -math.inf), "ellipe:", -math.inf),
    (("ellipe", B_HIGH), "ellipe:", B_HIGH),
    (("ellipe", math.inf), "ellipe:", math.inf),
    (("ellipe_c", 1.0 - B_HIGH), "ellipe:", B_HIGH),
    (("ellipe_c", math.inf), "ellipe:", -math.inf),
    # K: NaN, m >= 2^31/20, m <= -(2^31 + 1)/20
    (("ellipk", math.nan), "ellipk:", math.nan),
    (("ellipk", B_HIGH), "ellipk:", B_HIGH),
    (("ellipk", B_LOW), "ellipk:", B_LOW),
    (("ellipk", -math.inf), "ellipk:", -math.inf),
    (("ellipk_c", 1.0 - B_HIGH), "ellipk:", B_HIGH),
    (("ellipk_c", 1.0 - B_LOW), "ellipk:", B_LOW),
    # Pi evaluates K for n = 0, n < 0 and 1 < n <= 1 + 2^-52
    (("ellippi", 0.0, math.nan), "ellippi:", math.nan),
    (("ellippi", -0.0, B_LOW), "ellippi:", B_LOW),
    (("ellippi", 0.0, -math.inf), "ellippi:", -math.inf),
    (("ellippi", -0.5, B_LOW), "ellippi:", B_LOW),
    (("ellippi", -1e300, -1e300), "ellippi:", -1e300),
    (("ellippi", -math.inf, -math.inf), "ellippi:", -math.inf),
    (("ellippi", 1.0 + EPS, B_LOW), "ellippi:", B_LOW),
    (("ellippi_c", -EPS, 1.0 - B_LOW), "ellippi:", B_LOW),
    (("ellippi_c", 2.0, 1.0 - B_LOW), "ellippi:", B_LOW),
]


@pytest.mark.parametrize("args,prefix,m", FAULTS, ids=[" ".join(map(str, a)) for a, _, _ in FAULTS])
def test_fault_names_integral_and_value(probe, args, prefix, m):
    [(kind, text)] = call(probe, [args])
    assert kind == "fault", text
    assert text.startswith(prefix + " " + fault_m(m)), text


# Both sides of each bound, exactly: the side that is not a fault.
NOT_FAULTS = [
    (("ellipe", below(B_HIGH)), "error"),
    (("ellipe", B_LOW), "value"),
    (("ellipe", -1e308), "value"),
    (("ellipk", below(B_HIGH)), "error"),
    (("ellipk", above(B_LOW)), "value"),
    (("ellipk_c", above(1.0 - B_HIGH)), "error"),
    (("ellipk_c", below(1.0 - B_LOW)), "value"),
    (("ellippi", -0.5, above(B_LOW)), "value"),
    (("ellippi", 1e-300, B_LOW), "value"),        # n > 0 (1 - n rounds to 1): no K evaluated
    (("ellippi", 0.5, B_LOW), "value"),
    (("ellippi", 0.5, -math.inf), "value"),
    (("ellippi", 1.0 + 2 * EPS, B_LOW), "value"),  # beyond 2^-52 above 1
    (("ellippi_c", below(-EPS), 1.0 - B_LOW), "value"),
    (("ellippi", -math.inf, 1.0 - EPS), "value"),  # not more than 2^-52 below 1
    (("ellippi", -math.inf, 1.0), "value"),
    (("ellippi_c", math.inf, EPS), "value"),
]


@pytest.mark.parametrize("args,kind", NOT_FAULTS, ids=[" ".join(map(str, a)) for a, _ in NOT_FAULTS])
def test_other_side_of_each_bound(probe, args, kind):
    [(got, payload)] = call(probe, [args])
    assert got == kind, payload


# ---------------------------------------------------------- exact values ----

SPECIAL = [
    (("ellipe", 1.0), 1.0),
    (("ellipe_c", 0.0), 1.0),
    (("ellipk", 1.0), math.inf),
    (("ellipk_c", 0.0), math.inf),
    (("ellipk", 0.0), math.pi / 2),
    (("ellipe", 0.0), math.pi / 2),
    (("ellippi", 0.0, 0.0), math.pi / 2),
    (("ellippi", 0.5, 1.0), math.inf),
    (("ellippi", -3.0, 1.0), math.inf),
    (("ellippi", 3.0, 1.0), -math.inf),
    (("ellippi", 2.0, 0.0), 0.0),                 # principal value of a mean-zero integrand
    (("ellippi", math.inf, 0.5), 0.0),
    (("ellippi", 0.5, -math.inf), 0.0),
]


@pytest.mark.parametrize("args,expected", SPECIAL, ids=[" ".join(map(str, a)) for a, _ in SPECIAL])
def test_special_values(probe, args, expected):
    assert call(probe, [args]) == [("value", [expected])]


@pytest.mark.parametrize("m", [0.3, -2.5, 1e-300, -1e6, below(1.0), 1.0, above(B_LOW)])
def test_pi_of_zero_is_k(probe, m):
    (k, pi, pi_neg) = call(probe, [("ellipk", m), ("ellippi", 0.0, m), ("ellippi", -0.0, m)])
    assert k == pi == pi_neg and k[0] == "value"


# -------------------------------------------------------------- accuracy ----

# Units in the last place of the 40-digit references of tests/data/elliptic.txt,
# by entry; the bound is about twice the worst measured on these tables and on
# 3000 further random points (numeric/elliptic/elliptic.hpp), so that a lost bit
# in the last place fails.
ULP_BOUND = {
    "ellipk": 1.0, "ellipk_c": 1.0,
    "ellipe": 3.0, "ellipe_c": 3.0,
    "ellippi": 3.0, "ellippi_c": 3.0,    # the worst: the principal value
}


def as_call(row):
    return (row.function, *row.args)


def check_rows(probe, rows):
    """Runs the rows on the probe; every result a value within its bound in ulps,
    reported per entry."""
    out = call(probe, [as_call(row) for row in rows])
    by_function = {}
    for row, (kind, v) in zip(rows, out):
        assert kind == "value", (row, v)
        by_function.setdefault(row.function, []).append((references.ulps(v[0], row), row, v[0]))
    for function, errors in by_function.items():
        references.assert_worst_within(errors, ULP_BOUND[function], "error in ulps")


# Every family but the complements of Pi, which are split by region below.
FAMILIES = [f for f in references.families("elliptic") if f != "pi_complement"]


@pytest.mark.parametrize("family", FAMILIES)
def test_against_40_digit_reference(probe, family):
    check_rows(probe, references.rows("elliptic", family))


# Pi from complements, by region of (nc, mc): n -> 1 (nc down to 1e-300), n in
# (0, 1), n -> -inf (nc up to 1e300), m -> 1, m < 0.
PI_REGIONS = {
    "n_to_1": lambda nc, mc: nc < 1e-3,
    "n_in_0_1": lambda nc, mc: 1e-3 <= nc < 1.0,
    "n_negative": lambda nc, mc: nc > 1.0,
    "m_to_1": lambda nc, mc: mc < 1e-3,
    "m_negative": lambda nc, mc: mc > 1.0,
}


@pytest.mark.parametrize("region", list(PI_REGIONS))
def test_pi_from_complements_against_40_digit_reference(probe, region):
    rows = [row for row in references.rows("elliptic", "pi_complement") if PI_REGIONS[region](*row.args)]
    assert rows
    check_rows(probe, rows)


def test_values_beyond_the_largest_double_are_infinite(probe):
    # Pi(1 - 5e-324, 1 - 5e-324) is about 2e323; n - m = 1e-323 and 1 - n =
    # 5e-324 give values beyond the largest double as well.
    out = call(probe, [("ellippi_c", 5e-324, 5e-324), ("ellippi_c", -5e-324, 5e-324)])
    assert out == [("value", [math.inf]), ("value", [-math.inf])]


def test_principal_value_against_mpmath_ellippi(probe):
    # An independent route: mpmath's own Pi for n > 1 is complex; its real part
    # is the principal value. (Slow in mpmath: two points, 30 digits.)
    points = [(1.5, 0.5), (5.0, -2.0)]
    out = call(probe, [("ellippi", n, m) for n, m in points])
    with mp.workdps(30):
        for (n, m), (_, [v]) in zip(points, out):
            assert ulps(v, mp.re(mp.ellippi(n, m))) <= ULP_BOUND["ellippi"], (n, m, v)
