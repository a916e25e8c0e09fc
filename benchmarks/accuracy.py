"""Worst relative error of every function, route by route, against 40-digit
references computed with mpmath (tests/support/kernel_reference.py, ring_reference.py),
written as the one table of measured accuracy, docs/accuracy.md, to which the
README and the headers point instead of quoting figures of their own.

The limb-darkened functions divide by their built-in normalisation
2.5132741228717936, 1.63e-14 below the exact flux 4 pi/5 of the 0.6 law; they are
measured both against the reference divided by that same constant and against
the exactly normalised law. The functions give the same bits on every
instruction set (tests/test_lanes.py), so the figures hold whichever the
machine chooses.

Run: python3 benchmarks/accuracy.py [--print]   (a few minutes; needs mpmath)
It writes docs/accuracy.md; --print writes the table to standard output only.
"""
import importlib.util
import math
import os
import random
import sys
import time

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from support import kernel_reference as reference  # noqa: E402
from support import ring_reference as rr  # noqa: E402

import quorvine  # noqa: E402

_spec = importlib.util.spec_from_file_location("limb_darkening", os.path.join(HERE, "..", "examples", "limb_darkening.py"))
limb_darkening = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(limb_darkening)


def relative_error(value, ref):
    if not math.isfinite(value):
        return math.inf
    with mp.workdps(40):
        return float(abs(mp.mpf(value) / ref - 1))


class Row:
    def __init__(self, function, route, region):
        self.function, self.route, self.region = function, route, region
        self.count, self.worst, self.where = 0, 0.0, None
        self.worst_exact = None  # against the exactly normalised law, where it differs

    def add(self, value, ref, where, exact_ref=None):
        self.count += 1
        err = relative_error(value, ref)
        if err >= self.worst:
            self.worst, self.where = err, where
        if exact_ref is not None:
            self.worst_exact = max(self.worst_exact or 0.0, relative_error(value, exact_ref))


def fmt(x):
    return "—" if x is None else f"{x:.2g}"


def uniform_disk_rows():
    """One row per route of the kernel (kernels/witt_mao.hpp): the rim, the
    closed form (l < 2), the reduced form (2 <= l < 3), the series (l >= 3)."""
    rng = random.Random(11)
    rhos = [1e-8, 1e-5, 3e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.5, 1.0, 2.0, 10.0, 100.0, 1e3]
    # Fixed points and some drawn at random (log-uniform where the region spans decades).
    routes = {
        ("rim", "l = 1"): [1.0],
        ("closed form", "l ∈ [0, 2), l ≠ 1, incl. 1 ± 10⁻ᵏ, k ∈ [2, 16]"):
            [0.0, 1e-3, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1.01, 1.1, 1.5, 1.999]
            + [1 + s * 10.0**-k for k in range(2, 16) for s in (-1, 1)]
            + [1 + s * 10 ** -rng.uniform(2, 16) for s in (-1, 1) for _ in range(6)]
            + [rng.uniform(0, 2) for _ in range(12)],
        ("reduced form", "l ∈ [2, 3)"): [2.0, 2.5, 2.999] + [rng.uniform(2, 3) for _ in range(15)],
        ("series", "l ∈ [3, 1e6]"): [3.0, 5.0, 7.864016452266968, 8.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6]
            + [rng.uniform(3, 8) for _ in range(12)]
            + [10 ** rng.uniform(math.log10(8), 6) for _ in range(12)],
    }
    rows = []
    for (route, region), ls in routes.items():
        row = Row("`witt_mao_magnification`, `multi_witt_mao_magnification`", route, f"ρ ∈ [1e-8, 1e3], {region}")
        batch = quorvine.multi_witt_mao_magnification(ls, [1.0], rhos)
        for rho, curve in zip(rhos, batch):
            single = quorvine.witt_mao_magnification(ls, 1.0, rho)
            assert single == curve, "the batch differs from the single call"
            for l, a in zip(ls, single):
                row.add(a, reference.uniform_disk(l, rho), (l, rho))
        rows.append(row)
    return rows


def ring_rows():
    """heyrovsky_magnification(l, r, re = c, rstar = 1): rho = 1/c."""
    cs = [1e-3, 0.037, 1.0, 6.5, 1e3, 1e5]
    ls = [1e-6, 1e-3, 0.2, 1.0, 2.5, 100.0, 700.0, 1e4]
    apart = Row("`heyrovsky_magnification`", "elliptic form",
                "re/rstar ∈ [1e-3, 1e5], l, r ∈ [0, 1e4], r and l apart by 1e-3·l or more")
    near = Row("`heyrovsky_magnification`", "near-coincidence and elliptic forms",
               "the same, ring near the lens: r = l ± 1.7·10⁻ᵏ·l, k = 4…16")
    centre = Row("`heyrovsky_magnification`", "centre", "the same, r = 0 or l = 0")
    spread = Row("`heyrovsky_magnification`", "all",
                 "re ∈ [1e-2, 1e4], rstar ∈ [0.1, 10], l ∈ [1e-6, 1e4], r ∈ [0, 2l], at random")
    with mp.workdps(rr.WORKING):
        for c in cs:
            rho = 1 / mp.mpf(c)
            for l in ls:
                for k in range(0, 17):
                    for sign in (1, -1):
                        r = l + sign * 10.0**-k * l * 1.7
                        if not 0 <= r <= 1e4 or r == l:
                            continue
                        ref = rr.ring_mean(mp.mpf(l), mp.mpf(r) - mp.mpf(l), rho)
                        (apart if k <= 3 else near).add(quorvine.heyrovsky_magnification(l, r, c, 1.0), ref, (l, r, c))
                centre.add(quorvine.heyrovsky_magnification(l, 0.0, c, 1.0),
                           rr.ring_mean(mp.mpf(l), -mp.mpf(l), rho), (l, 0.0, c))
                centre.add(quorvine.heyrovsky_magnification(0.0, l, c, 1.0),
                           rr.ring_mean(mp.mpf(0), mp.mpf(l), rho), (0.0, l, c))
        rng = random.Random(12)
        for _ in range(300):
            re, rstar = 10 ** rng.uniform(-2, 4), 10 ** rng.uniform(-1, 1)
            l = 10 ** rng.uniform(-6, 4)
            r = rng.uniform(0, 2 * l)
            ref = rr.ring_mean(mp.mpf(l), mp.mpf(r) - mp.mpf(l), mp.mpf(rstar) / mp.mpf(re))
            spread.add(quorvine.heyrovsky_magnification(l, r, re, rstar), ref, (l, r, re, rstar))
    return [apart, near, centre, spread]


def limb_darkened_rows():
    rhos = [1e-4, 1e-2, 1.0, 10.0]
    regions = {
        # Where rho (1 + l) <= 1 both functions take the small-source series of the
        # linear law; elsewhere their own quadratures, and the far-field series.
        ("small-source series or quadrature", "inside, l ∈ [0, 0.99]"): [0.0, 1e-3, 0.3, 0.6, 0.9, 0.99],
        ("small-source series or quadrature", "rim, l = 1, 1 ± 1e-6, 1 ± 1e-3"):
            [1.0, 1 - 1e-6, 1 + 1e-6, 1 - 1e-3, 1 + 1e-3],
        ("small-source series or quadrature", "outside, l ∈ [1.01, 3)"): [1.01, 1.3, 1.7, 2.5, 2.999],
        ("small-source or far-field series", "far, l ∈ [3, 1e3]"): [3.0, 8.0, 30.0, 1e3],
    }
    functions = [quorvine.integrated_witt_mao_magnification, quorvine.integrated_heyrovsky_magnification]
    rows = []
    for (route, region), ls in regions.items():
        refs = {(l, rho): rr.ring_stack(l, rho, lambda x, _: rr.linear_law(x)) for rho in rhos for l in ls}
        for f in functions:
            row = Row(f"`{f.__name__}`", route, f"ρ ∈ [1e-4, 10], {region}")
            for rho in rhos:
                for l, a in zip(ls, f(ls, 1.0, rho)):
                    with mp.workdps(rr.WORKING):
                        row.add(a, refs[l, rho] / mp.mpf(rr.LINEAR_LAW_FLUX), (l, rho),
                                exact_ref=refs[l, rho] / (4 * mp.pi / 5))
            rows.append(row)
    return rows


FLUX_TABLES = {
    "linear law at 11 even points": ([k / 10 for k in range(11)],
                                     [1 - 0.6 * (1 - math.sqrt(1 - (k / 10) ** 2)) for k in range(11)]),
    "steps and a gap": ([0.2, 0.2, 0.8, 0.8], [0.0, 1.0, 1.0, 0.0]),
    "slope and step": ([0.0, 0.5, 0.5, 1.0], [1.0, 0.5, 2.0, 0.25]),
}
FLUX_POINTS = [(l, rho) for rho in (1e-2, 1.0) for l in (0.0, 0.2, 0.5, 0.8, 1.0, 1 + 1e-6, 2.0, 3.0, 5.0)]


def flux_map_rows():
    rows = []
    tables = "tables: " + "; ".join(FLUX_TABLES) + "; ρ = 0.01, 1"
    for f in (quorvine.integrated_flux_map_witt_mao_magnification, quorvine.integrated_flux_map_heyrovsky_magnification):
        near = Row(f"`{f.__name__}`", "quadrature", tables + "; l ∈ [0, 3) incl. the steps")
        far = Row(f"`{f.__name__}`", "series", tables + "; l ∈ [3, 5]")
        for name, (bl, bf) in FLUX_TABLES.items():
            table = rr.Table(bl, bf)
            for rho in (1e-2, 1.0):
                ls = [l for l, r in FLUX_POINTS if r == rho]
                for l, a in zip(ls, f(ls, 1.0, rho, bl, bf)):
                    (near if l < 3 else far).add(a, table.magnification(l, rho), (name, l, rho))
        rows += [near, far]
    row = Row("`discrete_flux_map_heyrovsky_magnification`", "rings",
              "rings 0.1, 0.45, 0.9 (weights 0.2, 0.5, 0.3); ρ = 0.01, 1; l ∈ [0, 5]")
    bl, bf = [0.1, 0.45, 0.9], [0.2, 0.5, 0.3]
    for rho in (1e-2, 1.0):
        ls = [l for l, r in FLUX_POINTS if r == rho]
        for l, a in zip(ls, quorvine.discrete_flux_map_heyrovsky_magnification(ls, 1.0, rho, bl, bf)):
            with mp.workdps(rr.WORKING):
                ref = sum(mp.mpf(w) * rr.ring_mean(mp.mpf(l), mp.mpf(x) - mp.mpf(l), mp.mpf(rho)) for x, w in zip(bl, bf))
            row.add(a, ref, (l, rho))
    rows.append(row)
    return rows


def recipe_rows():
    row = Row("two calls for any linear u (`examples/limb_darkening.py`)", "both",
              "u = 0.3, Γ = 0.44; ρ ∈ [1e-4, 10]; l ∈ [0, 1e3] incl. 1 ± 1e-6; vs the exactly normalised law")
    ls = [0.0, 0.3, 0.9, 1 - 1e-6, 1.0, 1 + 1e-6, 1.7, 3.0, 30.0, 1e3]
    for u in (0.3, limb_darkening.u_from_gamma(0.44)):
        for rho in (1e-4, 1e-2, 1.0, 10.0):
            for l, a in zip(ls, limb_darkening.linear_limb_darkened(ls, 1.0, rho, u)):
                with mp.workdps(rr.WORKING):
                    uu = mp.mpf(u)
                    ref = rr.ring_stack(l, rho, lambda x, _: 1 - uu * (1 - mp.sqrt(1 - x * x))) / (mp.pi * (1 - uu / 3))
                row.add(a, ref, (u, l, rho))
    return [row]


OUTPUT = os.path.join(HERE, "..", "docs", "accuracy.md")
PREAMBLE = """# Measured accuracy

Generated by `python3 benchmarks/accuracy.py` (a few minutes; needs mpmath): do not
edit by hand, run it again after a change that can move a value. Every figure of
accuracy in the README and in the headers of `src/` is one of these rows.

Worst relative error of each function on each of its routes against 40-digit
references (mpmath: `tests/support/kernel_reference.py`, `ring_reference.py`). The
limb-darkened functions divide by their built-in normalisation of the 0.6 law,
1.63e-14 below its exact flux 4π/5: the fourth column measures them against the
reference divided by that same constant, the last against the exactly
normalised law. Every instruction set gives the same bits
(`tests/test_lanes.py`), so the figures hold whichever the machine chooses.

"""


def table(rows):
    lines = ["| function | route | inputs | points | worst relative error | against the exact 0.6 law |",
             "|---|---|---|---|---|---|"]
    lines += [f"| {row.function} | {row.route} | {row.region} | {row.count} | {fmt(row.worst)} | {fmt(row.worst_exact)} |"
              for row in rows]
    return "\n".join(lines) + "\n"


def main():
    start = time.perf_counter()
    rows = uniform_disk_rows() + ring_rows() + limb_darkened_rows() + flux_map_rows() + recipe_rows()
    text = table(rows)
    if "--print" in sys.argv[1:]:
        sys.stdout.write(text)
    else:
        with open(OUTPUT, "w", encoding="utf-8") as f:
            f.write(PREAMBLE + text)
        print(f"wrote {os.path.relpath(OUTPUT)}", file=sys.stderr)
    print(f"(40-digit references; {time.perf_counter() - start:.0f} s)", file=sys.stderr)
    for row in rows:
        print(f"worst of {row.function} / {row.route} / {row.region}: at {row.where}", file=sys.stderr)


if __name__ == "__main__":
    main()
