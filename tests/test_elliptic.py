"""Elliptic-integral facility (src/numeric/elliptic.hpp, carlson.hpp), tested natively.

The facility has no Python binding of its own: tests/native/elliptic_probe.cpp is
built once (support/native.py) and driven with batches of calls, one per line. Values are
checked against 40-digit mpmath references (mp.dps = 50) in units in the last
place of the reference; error texts exactly; faults by their prefix and the
offending value.
"""
import math
import subprocess

import pytest

from support.native import probe_path

mp = pytest.importorskip("mpmath")
mp.mp.dps = 50

B_HIGH = 107374182.4    # 2^31/20: E and K fault at and above
B_LOW = -107374182.45   # -(2^31 + 1)/20: K faults at and below
ULP_TOLERANCE = 4.0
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


# ------------------------------------------------------------ references ----

def stable(f):
    """f() at a working precision where doubling it no longer changes 30 digits
    (mpmath's R_J needs more than 50 digits for widely spread arguments)."""
    d = mp.mp.dps
    while True:
        with mp.workdps(d):
            a = f()
        with mp.workdps(2 * d):
            b = f()
        if a == b or abs(a - b) <= abs(b) * mp.mpf(10) ** -30:
            return b
        d *= 2


def ref_k(mc):
    return stable(lambda: mp.elliprf(0, mp.mpf(mc), 1))


def ref_e(mc):
    return stable(lambda: 2 * mp.elliprg(0, mp.mpf(mc), 1))


def ref_pi(nc, mc):
    """Pi(n, m) from the exact complements: K + (n/3) R_J(0, mc, 1, nc) (DLMF
    19.25.2) for n < 1, with digits added for what cancels when n << 0; for n > 1
    the principal value K - Pi(m/n, m) (DLMF 19.6.5) written as
    -(N/3) R_J(0, mc, 1, 1 - N), N = m/n."""
    ncm, mcm = mp.mpf(nc), mp.mpf(mc)
    if ncm > 0:
        extra = 5 + max(0, int(mp.log10(ncm)) // 2)

        def f():
            with mp.workdps(mp.mp.dps + extra):
                return +(mp.elliprf(0, mcm, 1) + (1 - ncm) / 3 * mp.elliprj(0, mcm, 1, ncm))
        return stable(f)

    def g():
        big_n = (1 - mcm) / (1 - ncm)
        return -(big_n / 3) * mp.elliprj(0, mcm, 1, (mcm - ncm) / (1 - ncm))  # 1 - N, without cancelling
    return stable(g)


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


# The combined entry: the checks of E, then K, then Pi, and the same bits.
EKPI_CASES = [(0.5, 0.5), (1e-300, 1e-300), (0.3, 7.0), (5.0, 0.2), (-2.0, 0.7), (1.0, 0.25), (1.0, 0.0),
              (0.5, 0.0), (-0.5, 0.0), (math.inf, 0.0), (1e300, 2.0), (-math.inf, 0.1), (1e-12, 1e6 + 1),
              (0.5, math.nan), (math.nan, 0.5), (0.5, -1.0), (0.5, 1.0 - B_LOW), (0.5, 1.0 - B_HIGH),
              (0.0, 0.5), (math.inf, 0.5), (-EPS, 1.0 - B_LOW), (0.5, math.inf)]


@pytest.mark.parametrize("nc,mc", EKPI_CASES)
def test_combined_entry_matches_the_three(probe, nc, mc):
    combined, e, k, pi = call(probe, [("ekpi", nc, mc), ("ellipe_c", mc), ("ellipk_c", mc), ("ellippi_c", nc, mc)])
    first_failure = next((r for r in (e, k, pi) if r[0] != "value"), None)
    if first_failure is None:
        assert combined == ("value", e[1] + k[1] + pi[1])
    else:
        assert combined == first_failure


# -------------------------------------------------------------- accuracy ----

def logspace(a, b, count):
    return [10.0 ** (a + (b - a) * i / (count - 1)) for i in range(count)]


# Complements mc = 1 - m: m -> 1 (mc down to 1e-300), m in (0, 1), m -> 0 from
# both sides, m down to -1e6.
MC_FAMILIES = {
    "m_to_1": logspace(-300, -1, 24) + [3e-17, 2.0 ** -52, 0.0625],
    "m_in_0_1": [(i + 0.5) / 16 for i in range(16)],
    "m_to_0_above": [1.0 - x for x in logspace(-16, -1, 10)],
    "m_to_0_below": [1.0 + x for x in logspace(-16, -1, 10)],
    "m_negative": [1.0 + x for x in logspace(0, 6, 14)],
}
# Plain m, exact as given.
M_FAMILIES = {
    "m_to_1": [1.0 - 2.0 ** -k for k in (1, 3, 8, 17, 26, 35, 44, 50, 52, 53)],
    "m_small": [s * x for s in (1, -1) for x in logspace(-300, -1, 8)],
    "m_negative": [-x for x in logspace(0, 6, 10)] + [above(B_LOW)],
    "m_in_0_1": [0.05 + 0.9 * i / 9 for i in range(10)],
}

# (nc, mc) for Pi: n -> 1 (nc down to 1e-300), n in (0, 1), n -> 0 from both
# sides, n -> -inf (nc up to 1e300), against the m families.
NC_LIST = [1e-300, 1e-200, 1e-100, 1e-30, 1e-16, 1e-8, 1e-3, 0.1, 0.5, 0.9, 1.0 - 1e-10, 1.0 + 1e-12,
           1.0 + 1e-3, 2.0, 11.0, 1e4, 1e10, 1e50, 1e150, 1e300]
MC_LIST = [1e-300, 1e-150, 1e-40, 1e-12, 1e-4, 0.03, 0.3, 0.7, 0.999, 1.0 - 1e-9, 1.0 + 1e-9, 1.5, 10.0, 1e3,
           1e6 + 1.0]
PI_COMPLEMENT = [(nc, mc) for nc in NC_LIST for mc in MC_LIST]
N_LIST = [-1e300, -1e10, -1e3, -2.0, -0.3, -1e-12, 1e-12, 0.25, 0.75, 1.0 - 2.0 ** -30, 1.0 - 2.0 ** -52]
M_LIST = [-1e6, -10.0, -0.5, -1e-15, 0.0, 1e-15, 0.5, 0.9, 1.0 - 2.0 ** -20, 1.0 - 2.0 ** -52]
PI_PLAIN = [(n, m) for n in N_LIST for m in M_LIST]
# Principal values, n > 1.
PV = [(n, m) for n in (1.0 + EPS, 1.0 + 1e-9, 1.5, 3.0, 1e3, 1e100, 1e300)
      for m in (-1e3, -0.5, 0.1, 0.5, 0.99, 1.0 - 2.0 ** -40)]


def worst(rows):
    """rows: (ulps, point, value, reference); the worst one."""
    return max(rows, key=lambda r: r[0])


def check_table(rows, tolerance=ULP_TOLERANCE):
    w = worst(rows)
    assert w[0] <= tolerance, "worst %.2f ulp at %r: got %r, reference %s" % (w[0], w[1], w[2], mp.nstr(w[3], 20))


@pytest.fixture(scope="module")
def ke_complement(probe):
    points = [mc for fam in MC_FAMILIES.values() for mc in fam]
    out = call(probe, [(op, mc) for mc in points for op in ("ellipk_c", "ellipe_c")])
    return {mc: (out[2 * i][1][0], out[2 * i + 1][1][0]) for i, mc in enumerate(points)}


@pytest.mark.parametrize("family", list(MC_FAMILIES))
def test_k_and_e_from_complement_within_4_ulp(ke_complement, family):
    check_table([(ulps(ke_complement[mc][0], ref_k(mc)), ("K", mc), ke_complement[mc][0], ref_k(mc))
                 for mc in MC_FAMILIES[family]])
    check_table([(ulps(ke_complement[mc][1], ref_e(mc)), ("E", mc), ke_complement[mc][1], ref_e(mc))
                 for mc in MC_FAMILIES[family]])


@pytest.mark.parametrize("family", list(M_FAMILIES))
def test_k_and_e_plain_within_4_ulp(probe, family):
    ms = M_FAMILIES[family]
    out = call(probe, [(op, m) for m in ms for op in ("ellipk", "ellipe")])
    rows_k, rows_e = [], []
    for i, m in enumerate(ms):
        mc = 1 - mp.mpf(m)  # exact at 50 digits for these m
        rk, re = ref_k(mc), ref_e(mc)
        rows_k.append((ulps(out[2 * i][1][0], rk), ("K", m), out[2 * i][1][0], rk))
        rows_e.append((ulps(out[2 * i + 1][1][0], re), ("E", m), out[2 * i + 1][1][0], re))
    check_table(rows_k)
    check_table(rows_e)


def test_e_for_m_beyond_the_range_of_k_within_4_ulp(probe):
    ms = [B_LOW, -1e12, -1e100, -1e300, -1.7976931348623157e308]
    out = call(probe, [("ellipe", m) for m in ms])
    check_table([(ulps(o[1][0], ref_e(1 - mp.mpf(m))), m, o[1][0], ref_e(1 - mp.mpf(m))) for o, m in zip(out, ms)])


# Subnormal complements: still within 4 ulp, or +inf where the value itself
# exceeds the largest double (Pi(1 - 5e-324, 1 - 5e-324) is about 2e323).
SUBNORMAL = [("ellipk_c", 5e-324), ("ellipe_c", 5e-324), ("ellipk_c", 1e-310), ("ellippi_c", 5e-324, 0.5),
             ("ellippi_c", 1e-310, 0.3), ("ellippi_c", 0.5, 5e-324), ("ellippi_c", 2e-320, 1e-5),
             ("ellippi_c", 3.0, 5e-324)]


def test_subnormal_complements_within_4_ulp(probe):
    out = call(probe, SUBNORMAL + [("ellippi_c", 5e-324, 5e-324)])
    rows = []
    for (op, *args), (_, [v]) in zip(SUBNORMAL, out):
        r = {"ellipk_c": ref_k, "ellipe_c": ref_e, "ellippi_c": ref_pi}[op](*args)
        rows.append((ulps(v, r), (op, *args), v, r))
    check_table(rows)
    assert out[-1] == ("value", [math.inf])


def pi_rows(values, points, refs):
    return [(ulps(v, r), p, v, r) for v, p, r in zip(values, points, refs)]


@pytest.fixture(scope="module")
def pi_complement_rows(probe):
    out = call(probe, [("ellippi_c", nc, mc) for nc, mc in PI_COMPLEMENT])
    return pi_rows([o[1][0] for o in out], PI_COMPLEMENT, [ref_pi(nc, mc) for nc, mc in PI_COMPLEMENT])


PI_REGIONS = {
    "n_to_1": lambda nc, mc: nc < 1e-3,
    "n_in_0_1": lambda nc, mc: 1e-3 <= nc < 1.0,
    "n_negative": lambda nc, mc: nc > 1.0,
    "m_to_1": lambda nc, mc: mc < 1e-3,
    "m_negative": lambda nc, mc: mc > 1.0,
}


@pytest.mark.parametrize("region", list(PI_REGIONS))
def test_pi_from_complements_within_4_ulp(pi_complement_rows, region):
    rows = [r for r in pi_complement_rows if PI_REGIONS[region](*r[1])]
    assert rows
    check_table(rows)


def test_pi_plain_within_4_ulp(probe):
    out = call(probe, [("ellippi", n, m) for n, m in PI_PLAIN])
    refs = [ref_pi(1 - mp.mpf(n), 1 - mp.mpf(m)) for n, m in PI_PLAIN]
    check_table(pi_rows([o[1][0] for o in out], PI_PLAIN, refs))


def test_principal_value_above_1_within_4_ulp(probe):
    out = call(probe, [("ellippi", n, m) for n, m in PV])
    refs = [ref_pi(1 - mp.mpf(n), 1 - mp.mpf(m)) for n, m in PV]
    check_table(pi_rows([o[1][0] for o in out], PV, refs))


def test_principal_value_against_mpmath_ellippi(probe):
    # An independent route: mpmath's own Pi for n > 1 is complex; its real part
    # is the principal value. (Slow in mpmath: two points, 30 digits.)
    points = [(1.5, 0.5), (5.0, -2.0)]
    out = call(probe, [("ellippi", n, m) for n, m in points])
    with mp.workdps(30):
        for (n, m), (_, [v]) in zip(points, out):
            assert ulps(v, mp.re(mp.ellippi(n, m))) <= ULP_TOLERANCE, (n, m, v)


# Arguments at the ends of the double range (found by fuzzing: a hang, NaNs from
# overflowing intermediate quotients): values within 4 ulp, or the infinity a
# value beyond the largest double rounds to.
EXTREMES = [
    ("rj", 0.0, 5e-324, 0.5, B_HIGH),
    ("rj", 0.0, 1.0, 2.0, 1e-300),
    ("rj", 0.0, 1.0, 2.0, 3e-301),
    ("rf", 0.0, 5e-324, 1.7976931348623157e308),
    ("ellippi_c", 5e-324, 1e300),
    ("ellippi_c", 5e-324, 1.7e308),
    ("ellippi_c", -1e-300, 1e-300),
    ("ellippi", 1.7976931348623157e308, -1e300),
    ("ellippi", 1e300, -1.7976931348623157e308),
    ("ellippi", -1.7976931348623157e308, 0.5),
]


def ref_of(op, *args):
    if op == "rj":
        return stable(lambda: mp.elliprj(*args))
    if op == "rf":
        return stable(lambda: mp.elliprf(*args))
    if op == "ellippi_c":
        return ref_pi(*args)
    return ref_pi(1 - mp.mpf(args[0]), 1 - mp.mpf(args[1]))


def test_extreme_arguments(probe):
    out = call(probe, EXTREMES + [("ellippi_c", -5e-324, 5e-324), ("ellippi_c", 5e-324, 5e-324)])
    rows = []
    for (op, *args), (kind, v) in zip(EXTREMES, out):
        assert kind == "value", (op, args, v)
        r = ref_of(op, *args)
        rows.append((ulps(v[0], r), (op, *args), v[0], r))
    check_table(rows)
    # n - m = 1e-323 and 1 - n = 5e-324: the values exceed the largest double.
    assert out[-2:] == [("value", [-math.inf]), ("value", [math.inf])]


def test_both_product_policies_give_the_same_bits(probe):
    # The copy built for fused multiply-add and the portable one (Dekker's
    # splitting) compute the same exact errors: the same results, bit for bit,
    # on every table of this file.
    portable = probe_path("elliptic_probe_split")
    lines = ([("ellippi_c", nc, mc) for nc, mc in PI_COMPLEMENT] + [("ellippi", n, m) for n, m in PI_PLAIN + PV]
             + [("ekpi", nc, mc) for nc, mc in PI_COMPLEMENT[::7]]
             + [(op, mc) for fam in MC_FAMILIES.values() for mc in fam for op in ("ellipk_c", "ellipe_c")]
             + [("rj",) + p for p in carlson_points()] + [("rd",) + p[:3] for p in carlson_points()]
             + list(EXTREMES))
    assert call(portable, lines) == call(probe, lines)


# ------------------------------------------------------------- Carlson ------

def carlson_points():
    pts = []
    for i, e in enumerate(logspace(-20, 20, 9)):
        for j, f in enumerate(logspace(-20, 20, 9)):
            pts.append((0.0 if (i + j) % 3 == 0 else e * 1.7, f, 1.3 + 0.1 * i, 10.0 ** (j - i)))
    return pts


# General arguments (duplication): measured worst 4.2 ulp (R_F), 5.1 (R_D), 5.6
# (R_J), 2.1 (R_C) on 6000 random points from 1e-20 to 1e20.
CARLSON_TOLERANCE = {"rf": 5.0, "rd": 6.0, "rj": 7.0, "rc": 3.0}
CARLSON_ARGS = {"rf": lambda p: p[:3], "rd": lambda p: p[:3], "rj": lambda p: p, "rc": lambda p: (p[0], p[3])}
CARLSON_REF = {"rf": mp.elliprf, "rd": mp.elliprd, "rj": mp.elliprj, "rc": mp.elliprc}


@pytest.mark.parametrize("name", ["rf", "rd", "rj", "rc"])
def test_carlson_against_mpmath(probe, name):
    pts = carlson_points()
    args, ref = CARLSON_ARGS[name], CARLSON_REF[name]
    out = call(probe, [(name,) + tuple(args(p)) for p in pts])
    rows = []
    for o, p in zip(out, pts):
        r = stable(lambda: ref(*args(p)))
        rows.append((ulps(o[1][0], r), args(p), o[1][0], r))
    # One of x, y, z zero: the complete integral, on the AGM path, as tight as Pi.
    if name != "rc":
        check_table([r for r, p in zip(rows, pts) if p[0] == 0.0])
    check_table(rows, CARLSON_TOLERANCE[name])


CARLSON_DOMAIN = [
    (("rf", -1.0, 1.0, 1.0), "nan"), (("rf", 0.0, 0.0, 1.0), "inf"), (("rf", 1.0, 1.0, math.inf), "0"),
    (("rd", 1.0, 1.0, 0.0), "inf"), (("rd", 0.0, 0.0, 1.0), "inf"), (("rd", math.nan, 1.0, 1.0), "nan"),
    (("rj", 1.0, 1.0, 1.0, -1.0), "nan"), (("rj", 1.0, 1.0, 1.0, 0.0), "inf"), (("rj", 0.0, 1.0, 0.0, 1.0), "inf"),
    (("rc", 1.0, 0.0), "inf"), (("rc", 1.0, -1.0), "nan"), (("rc", 0.0, 4.0), repr(math.pi / 4)),
]


@pytest.mark.parametrize("args,expected", CARLSON_DOMAIN, ids=[" ".join(map(str, a)) for a, _ in CARLSON_DOMAIN])
def test_carlson_domain(probe, args, expected):
    [(kind, [v])] = call(probe, [args])
    assert kind == "value"
    assert repr(v) == repr(float(expected))
