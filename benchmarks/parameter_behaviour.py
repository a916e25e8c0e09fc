"""What each function does with a zero, negative or non-finite parameter,
found by calling it: prints the Markdown table that docs/errors.md quotes
(tests/test_readme.py checks that the two agree).

Each call uses separations l = [0.5, 2.0] (inside and outside the source),
re = 1, rstar = 0.1, ring radius r = 0.3 (heyrovsky_magnification, each l in
turn; discrete_flux_map_heyrovsky_magnification with one ring of radius 0.3 and
weight 1), the table bl = [0, 1], bf = [1, 0.4] for the flux maps, with one
parameter changed. A cell names the exception, or says what the values are:
NaN, 1.0, finite, and for a negative parameter whether they equal (or are minus)
those of the same call with the parameter made positive.

Run: python3 benchmarks/parameter_behaviour.py [--update-docs]
--update-docs also writes the table into docs/errors.md between its markers.
"""
import math
import os
import sys

import quorvine as q

L, RE, RSTAR, R = [0.5, 2.0], 1.0, 0.1, 0.3

# Columns: functions that behave alike share one.
COLUMNS = {
    "`witt_mao_magnification`, `multi_witt_mao_magnification`": [
        lambda l, re, rstar, r: q.witt_mao_magnification(l, re, rstar),
        lambda l, re, rstar, r: q.multi_witt_mao_magnification(l, [re], [rstar])[0]],
    "`integrated_witt_mao_magnification`, `integrated_flux_map_witt_mao_magnification`": [
        lambda l, re, rstar, r: q.integrated_witt_mao_magnification(l, re, rstar),
        lambda l, re, rstar, r: q.integrated_flux_map_witt_mao_magnification(l, re, rstar, [0.0, 1.0], [1.0, 0.4])],
    "`integrated_heyrovsky_magnification`, `integrated_flux_map_heyrovsky_magnification`": [
        lambda l, re, rstar, r: q.integrated_heyrovsky_magnification(l, re, rstar),
        lambda l, re, rstar, r: q.integrated_flux_map_heyrovsky_magnification(l, re, rstar, [0.0, 1.0], [1.0, 0.4])],
    "`heyrovsky_magnification`, `discrete_flux_map_heyrovsky_magnification`": [
        lambda l, re, rstar, r: [q.heyrovsky_magnification(x, r, re, rstar) for x in l],
        lambda l, re, rstar, r: q.discrete_flux_map_heyrovsky_magnification(l, re, rstar, [r], [1.0])],
}
ROWS = {
    "`re` = 0": {"re": 0.0}, "`re` < 0": {"re": -1.0}, "`re` = +inf": {"re": math.inf}, "`re` = NaN": {"re": math.nan},
    "`rstar` = 0": {"rstar": 0.0}, "`rstar` < 0": {"rstar": -0.1}, "`rstar` = +inf": {"rstar": math.inf},
    "`rstar` = NaN": {"rstar": math.nan},
    "`l` = 0": {"l": [0.0]}, "`l` < 0": {"l": [-0.5, -2.0]}, "`l` = -1": {"l": [-1.0]}, "`l` = +inf": {"l": [math.inf]},
    "`l` = NaN": {"l": [math.nan]},
    "`r` (ring radius, `bl`) = 0": {"r": 0.0}, "`r` < 0": {"r": -0.3}, "`r` = +inf": {"r": math.inf},
    "`r` = NaN": {"r": math.nan},
}
RING_ONLY = {"r"}


def outcome(call, args):
    saved = os.dup(2)  # an internal fault is also reported on standard error
    with open(os.devnull, "w") as null:
        os.dup2(null.fileno(), 2)
        try:
            return call(*args)
        except BaseException as e:  # InternalFault derives from BaseException
            return e
        finally:
            os.dup2(saved, 2)
            os.close(saved)


def positive(args):
    l, re, rstar, r = args
    return [abs(x) for x in l], abs(re), abs(rstar), abs(r)


def describe_value(x, ordinary):
    if math.isnan(x):
        return "NaN"
    if math.isclose(x, 1.0, rel_tol=1e-13):
        return "1.0 (no magnification)"
    if ordinary is not None:  # to rounding: the formulas take another branch
        if math.isclose(x, ordinary, rel_tol=1e-12):
            return "same as for the positive value"
        if math.isclose(x, -ordinary, rel_tol=1e-12):
            return "negated"
    return "a finite value" if math.isfinite(x) else repr(x)


def describe(got, ordinary, ls):
    """One cell: the exception's name, or the values described one by one
    (merged when they agree); ordinary is the result with the parameter made
    positive, for a negative parameter."""
    if isinstance(got, BaseException):
        return type(got).__name__
    if isinstance(ordinary, BaseException):
        ordinary = None
    words = [describe_value(x, None if ordinary is None else ordinary[i]) for i, x in enumerate(got)]
    if len(set(words)) == 1:
        return words[0]
    return "; ".join(f"{w} at l = {l:g}" for w, l in zip(words, ls))


def table():
    """{row: {column: cell}}; where a column's functions differ, both are shown."""
    out = {}
    for row, change in ROWS.items():
        args = {"l": L, "re": RE, "rstar": RSTAR, "r": R} | change
        call_args = (args["l"], args["re"], args["rstar"], args["r"])
        negative = any(v < 0 if not isinstance(v, list) else min(v) < 0 for v in change.values())
        cells = {}
        for column, functions in COLUMNS.items():
            if set(change) <= RING_ONLY and "heyrovsky_magnification`, `discrete" not in column:
                cells[column] = "(no ring radius)"
                continue
            described = []
            for f in functions:
                got = outcome(f, call_args)
                ordinary = outcome(f, positive(call_args)) if negative else None
                described.append(describe(got, ordinary, args["l"]))
            cells[column] = described[0] if len(set(described)) == 1 else " / ".join(described)
        out[row] = cells
    return out


def markdown():
    lines = ["| parameter | " + " | ".join(COLUMNS) + " |", "|---" * (len(COLUMNS) + 1) + "|"]
    for row, cells in table().items():
        lines.append(f"| {row} | " + " | ".join(cells[c] for c in COLUMNS) + " |")
    return "\n".join(lines)


DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "errors.md")
BEGIN = "<!-- parameter table: python3 benchmarks/parameter_behaviour.py --update-docs -->\n"
END = "<!-- end of parameter table -->\n"


if __name__ == "__main__":
    table = markdown() + "\n"
    sys.stdout.write(table)
    if "--update-docs" in sys.argv[1:]:
        text = open(DOC, encoding="utf-8").read()
        head, rest = text.split(BEGIN)
        _, tail = rest.split(END)
        with open(DOC, "w", encoding="utf-8") as f:
            f.write(head + BEGIN + table + END + tail)
