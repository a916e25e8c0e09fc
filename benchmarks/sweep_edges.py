"""Dense accuracy sweep around every route switch and every knot, against
40-digit mpmath references (tests/support/kernel_reference.py, tests/support/ring_reference.py).

    python benchmarks/sweep_edges.py [--quick]

Prints, per family, the number of points, the worst relative error, where it
occurs, and how many points exceed 1e-15 and 2e-15:

- uniform disk (witt_mao_magnification) at l = s (1 + k 2^-52), k = -16..16,
  and s +- 10^-j, j = 3..15, for each switch s = 1 (the rim), 2 (closed to
  reduced form), 3 (reduced form to series) and 8 (the former switch), rho
  log-spaced from 1e-8 to 1e3;
- both integrated routes for tabulated profiles (integrated_flux_map_*) at and
  1, 2, 3 ulps and 1e-12, 1e-9, 1e-6 either side of every knot of the tables of
  tests/support/ring_reference.py's KNOT_TABLES (the graded table left out: its 45-digit
  reference takes minutes), rho = 1e-2 and 1;
- both integrated routes for the built-in law around their switch to the far
  field (l = 3) and the limb, rho = 1e-4, 1e-2, 1.
"""
import argparse
import math
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests"))

import quorvine  # noqa: E402
from support.kernel_reference import uniform_disk  # noqa: E402
from support.ring_reference import KNOT_TABLES, Table, limb_darkened  # noqa: E402


def around(s, ulps, decades):
    pts = {s}
    for k in range(1, ulps + 1):
        up, down = s, s
        for _ in range(k):
            up, down = math.nextafter(up, math.inf), math.nextafter(down, -math.inf)
        pts |= {up, down}
    for j in decades:
        pts |= {s + 10.0**-j, s - 10.0**-j}
    return sorted(p for p in pts if p >= 0.0)


def error(got, ref):
    if mp.isinf(ref) or ref > mp.mpf(sys.float_info.max):
        return 0.0 if got == math.inf else math.inf
    return float(abs((mp.mpf(got) - ref) / ref))


def report(name, rows):
    """rows: (error, where)."""
    worst = max(rows)
    over1 = sum(e > 1e-15 for e, _ in rows)
    over2 = sum(e > 2e-15 for e, _ in rows)
    print(f"{name:44s} {len(rows):5d} points  worst {worst[0]:.2g} at {worst[1]}  >1e-15: {over1}  >2e-15: {over2}")


def uniform_disk_sweep(quick):
    rhos = [10.0**k for k in range(-8, 4)] if not quick else [1e-8, 1e-2, 1.0, 1e3]
    for s in (1.0, 2.0, 3.0, 8.0):
        rows = []
        ls = around(s, 16 if not quick else 4, range(3, 16, 1 if not quick else 4))
        for rho in rhos:
            for l, a in zip(ls, quorvine.witt_mao_magnification(ls, 1.0, rho)):
                rows.append((error(a, uniform_disk(l, rho)), (l, rho)))
        report(f"uniform disk around l = {s:g}", rows)


def knot_sweep(quick):
    routes = {"by parts": quorvine.integrated_flux_map_witt_mao_magnification,
              "ring stack": quorvine.integrated_flux_map_heyrovsky_magnification}
    for name, (bl, bf) in KNOT_TABLES.items():
        if len(bl) > 8:
            continue
        table = Table(bl, bf)
        knots = sorted({x for x in bl if 0.0 < x <= 1.0})
        ls = sorted({l for x in knots for l in around(x, 3 if not quick else 1, (12, 9, 6) if not quick else (9,))})
        rows = {route: [] for route in routes}
        agree = []
        for rho in (1e-2, 1.0):
            got = {route: f(ls, 1.0, rho, bl, bf) for route, f in routes.items()}
            for i, l in enumerate(ls):
                ref = table.magnification(l, rho)
                for route in routes:
                    rows[route].append((error(got[route][i], ref), (l, rho)))
                agree.append((abs(got["by parts"][i] / got["ring stack"][i] - 1), (l, rho)))
        for route in routes:
            report(f"table {name}, {route}", rows[route])
        report(f"table {name}, routes apart", agree)


def law_sweep(quick):
    routes = {"by parts": quorvine.integrated_witt_mao_magnification,
              "ring stack": quorvine.integrated_heyrovsky_magnification}
    for s in (1.0, 3.0):
        ls = around(s, 2 if not quick else 1, (12, 9, 6, 3) if not quick else (6,))
        rows = {route: [] for route in routes}
        for rho in (1e-4, 1e-2, 1.0):
            got = {route: f(ls, 1.0, rho) for route, f in routes.items()}
            for i, l in enumerate(ls):
                ref = limb_darkened(l, rho)
                for route in routes:
                    rows[route].append((error(got[route][i], ref), (l, rho)))
        for route in routes:
            report(f"linear law around l = {s:g}, {route}", rows[route])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="fewer points")
    args = parser.parse_args()
    uniform_disk_sweep(args.quick)
    law_sweep(args.quick)
    knot_sweep(args.quick)


if __name__ == "__main__":
    main()
