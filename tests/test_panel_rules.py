"""The compiled quadrature rules (src/numeric/quadrature/panel_rules.hpp, written by
tools/gauss_rules.py): every rule, as the 17-digit doubles of the table,
integrates its family to within a few units of the last place, checked in
40-digit arithmetic; the table is the one the script writes."""
import os
import re

import mpmath as mp
import pytest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HEADER = os.path.join(ROOT, "src", "numeric", "quadrature", "panel_rules.hpp")


def read_rules(name):
    """{n: [(node, weight), ...]} of the array `name` of the header."""
    text = open(HEADER).read()
    body = text[text.index(f"double {name}[]"):]
    body = body[: body.index("};")]
    values = [float(v) for v in re.findall(r"^\s+([-+0-9.e]+), ([-+0-9.e]+),$", body, flags=re.M) for v in v]
    pairs = list(zip(values[0::2], values[1::2]))
    rules, start, n = {}, 0, 1
    while start < len(pairs):
        rules[n] = pairs[start:start + n]
        start += n
        n += 1
    assert start == len(pairs)
    return rules


LEGENDRE = read_rules("kLegendre")
LOG = read_rules("kLog")


def test_tables_hold_every_rule_up_to_the_largest():
    assert sorted(LEGENDRE) == list(range(1, 25))
    assert sorted(LOG) == list(range(1, 21))


def relative_error(rule, f, exact):
    with mp.workdps(40):
        got = mp.fsum(mp.mpf(w) * f(mp.mpf(t)) for t, w in rule)
        return abs(got / exact - 1)


@pytest.mark.parametrize("n", sorted(LEGENDRE))
def test_gauss_legendre_integrates_polynomials_of_degree_below_2n(n):
    rule = LEGENDRE[n]
    assert all(0 < t < 1 and w > 0 for t, w in rule)
    assert [t for t, _ in rule] == sorted(t for t, _ in rule)
    worst = max(relative_error(rule, lambda t, k=k: t**k, mp.mpf(1) / (k + 1)) for k in range(2 * n))
    assert worst < 2e-15, worst  # high powers feel the rounded nodes (each rule's error: panel_rules.hpp)


@pytest.mark.parametrize("n", sorted(LOG))
def test_log_rule_integrates_powers_and_powers_times_log(n):
    rule = LOG[n]
    assert all(0 < t < 1 and w > 0 for t, w in rule)
    worst = max(max(relative_error(rule, lambda t, k=k: t**k, mp.mpf(1) / (k + 1)),
                    relative_error(rule, lambda t, k=k: t**k * mp.log(t), -mp.mpf(1) / (k + 1) ** 2))
                for k in range(n))
    assert worst < 2e-15, worst  # high powers feel the rounded nodes (each rule's error: panel_rules.hpp)


@pytest.mark.parametrize("n", [4, 8, 12, 20])
def test_log_rule_converges_geometrically_on_an_analytic_family_member(n):
    # log(t) e^t + cos t: both coefficients entire, so the error falls faster than
    # any power of n; Gauss-Legendre with as many nodes, exact only for
    # polynomials, stays above 1e-3 here.
    with mp.workdps(40):
        exact = mp.quad(lambda t: mp.log(t) * mp.exp(t) + mp.cos(t), [0, 1])
    err = relative_error(LOG[n], lambda t: mp.log(t) * mp.exp(t) + mp.cos(t), exact)
    assert relative_error(LEGENDRE[n], lambda t: mp.log(t) * mp.exp(t) + mp.cos(t), exact) > 1e-3
    assert err < {4: 1e-4, 8: 3e-12, 12: 3e-16, 20: 3e-16}[n], err
