"""The committed 40-digit reference tables of tests/data (format and the command
that regenerates them: tests/data/make_references.py)."""
import collections
import functools
import math
import os
import sys

import mpmath as mp

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

Row = collections.namedtuple("Row", "family function args value")
Row.__doc__ = """One case: its family, the reference function's name, the exact
double arguments (a tuple of floats) and the reference value as written (a
40-digit decimal string, or inf, -inf, nan)."""


def names():
    """The tables in tests/data."""
    return sorted(f[:-4] for f in os.listdir(DATA) if f.endswith(".txt"))


def parse(line):
    head, arrow, value = line.partition(" -> ")
    if not arrow:
        raise ValueError(f"no ' -> ' in {line!r}")
    family, function, *args = head.split()
    return Row(family, function, tuple(float(a) for a in args), value.strip())


@functools.cache
def load(name):
    """The rows of tests/data/NAME.txt, in order."""
    with open(os.path.join(DATA, name + ".txt")) as f:
        return tuple(parse(line) for line in f if line.strip() and not line.startswith("#"))


def rows(name, family=None, function=None):
    """The rows of a table, of one family and/or one function if given."""
    return [r for r in load(name) if (family is None or r.family == family)
            and (function is None or r.function == function)]


def families(name):
    """The table's families, in order of first appearance."""
    return list(dict.fromkeys(r.family for r in load(name)))


def value(row):
    """The reference as an mpf (50 digits, so the 40 written ones are kept)."""
    with mp.workdps(50):
        return mp.mpf(row.value)


LARGEST = mp.mpf(sys.float_info.max)


def _beyond_doubles(ref):
    """For a reference that is infinite, zero or beyond the largest double, the
    only right double (0 or the infinity it rounds to); None otherwise."""
    if ref == 0:
        return 0.0
    if mp.isinf(ref) or abs(ref) > LARGEST:
        return math.copysign(math.inf, ref)
    return None


def relative_error(got, row):
    """|got - reference| / |reference|, as a float; for a reference with no
    finite double near it (0, infinite, beyond the largest double), 0 for the
    right double and inf otherwise."""
    ref = value(row)
    exact = _beyond_doubles(ref)
    if exact is not None:
        return 0.0 if got == exact else math.inf
    with mp.workdps(50):
        return float(abs((mp.mpf(got) - ref) / ref))


def ulps(got, row):
    """|got - reference| in units in the last place of the reference (the spacing
    of the doubles in its binade)."""
    ref = value(row)
    exact = _beyond_doubles(ref)
    if exact is not None:
        return 0.0 if got == exact else math.inf
    with mp.workdps(50):
        _, e = mp.frexp(ref)
        return float(abs(mp.mpf(got) - ref) / mp.ldexp(1, e - 53))


def assert_worst_within(errors, tolerance, what="relative error"):
    """errors: (error, row, got) triples. Fails, naming the worst case, when the
    worst error exceeds the tolerance."""
    assert errors, "no cases"
    err, row, got = max(errors, key=lambda e: e[0])
    assert err <= tolerance, (f"worst {what} {err:.3g} (bound {tolerance:.3g}) at {row.function}{row.args}: "
                              f"got {got!r}, reference {row.value}")
    return err


def errors_by_radius(f, rows):
    """(error, row, value) of f(l, 1, rho) for rows (l, rho), one call per rho."""
    errors = []
    for rho in sorted({row.args[1] for row in rows}):
        mine = [row for row in rows if row.args[1] == rho]
        for row, got in zip(mine, f([row.args[0] for row in mine], 1.0, rho)):
            errors.append((relative_error(got, row), row, got))
    return errors
