"""The committed reference tables (tests/data/*.txt) against the script that
makes them: every table names the command that regenerates it and parses, and a
random sample of rows, recomputed at 40 digits, agrees with what is written, so
that a table cannot drift from its reference functions.

QUORVINE_REFERENCE_SEED fixes the sample (a failure prints the seed it used);
QUORVINE_REFERENCE_SAMPLE sets the number of rows per table (default 2)."""
import os
import random
import sys

import mpmath as mp
import pytest

from support import references

sys.path.insert(0, references.DATA)
import make_references  # noqa: E402

pytestmark = pytest.mark.reference

SAMPLE = int(os.environ.get("QUORVINE_REFERENCE_SAMPLE", "2"))
SEED = int(os.environ.get("QUORVINE_REFERENCE_SEED", random.SystemRandom().randrange(1 << 32)))


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("+-").replace(".", "").lstrip("0")
    return len(mantissa)


def test_every_table_is_made_by_the_script():
    assert set(references.names()) == set(make_references.TABLES)


@pytest.mark.parametrize("name", references.names())
def test_table_header_and_rows(name):
    with open(os.path.join(references.DATA, name + ".txt")) as f:
        header = [next(f) for _ in range(2)]
    title, _ = make_references.TABLES[name]
    assert header == [f"# {title}\n", f"# Regenerate: python3 tests/data/make_references.py {name}\n"]
    rows = references.load(name)
    assert rows
    for row in rows:
        assert row.function in make_references.REFERENCES, row
        assert row.value in ("inf", "-inf", "nan") or significant_digits(row.value) == 40, row


@pytest.mark.parametrize("name", references.names())
def test_random_rows_recomputed_at_40_digits(name):
    rng = random.Random(f"{SEED}-{name}")
    rows = references.load(name)
    for row in rng.sample(rows, min(SAMPLE, len(rows))):
        recomputed = make_references.evaluate(row.function, row.args)
        written = references.value(row)
        message = f"{name}: {row} recomputed as {mp.nstr(recomputed, 40)} (QUORVINE_REFERENCE_SEED={SEED})"
        if mp.isinf(written) or mp.isnan(written):
            assert make_references.format_value(recomputed) == row.value, message
        else:
            with mp.workdps(50):
                assert abs(recomputed - written) <= abs(written) * mp.mpf(10) ** -38, message
