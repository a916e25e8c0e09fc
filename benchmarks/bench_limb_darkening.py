"""Linear limb darkening with a coefficient other than the built-in 0.6: the
two-call formula of examples/limb_darkening.py (uniform disk and built-in law)
against the 40-digit ring stack of the law normalised by its exact flux, and
VBMicrolensing's ESPLMagDark with a1 = u on the same separations (default
tolerances and with Tol = 1e-6), with the time per separation of each.

Separations l (source radii) at the midpoints of [0, 3] in --count steps, source
radius rho = 1e-2 and 1 Einstein radii; coefficients u = 0.3 and Gamma = 0.44
(u = 3 Gamma / (2 + Gamma)). Then the quadratic law 1 - 0.4 (1 - mu) - 0.25 (1 - mu)^2
through graded tables of 21, 51 and 201 points: time per separation and error
against the exact law on the same separations. Needs the bench extra
(pip install .[bench]).

Then a dense scan for the peer's worst case: ESPLMagDark at its default
tolerance over --scan separations (default 3000) in [0, 3] source radii against
quorvine's two calls (themselves within 1e-15 of the 40-digit references, which
the scan checks at the worst point). A coarse grid misses the narrow bands where
the peer is worst (l = 0.542 for rho = 0.01).

Run: python3 benchmarks/bench_limb_darkening.py [--count N] [--scan N]
"""
import argparse
import importlib.util
import math
import os
import sys
import time

import mpmath as mp

import quorvine

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from support.ring_reference import WORKING, ring_stack  # noqa: E402

_spec = importlib.util.spec_from_file_location("limb_darkening", os.path.join(HERE, "..", "examples", "limb_darkening.py"))
example = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(example)


def reference(l, rho, u):
    with mp.workdps(WORKING):
        u = mp.mpf(u)
        return ring_stack(l, rho, lambda x, _: 1 - u * (1 - mp.sqrt(1 - x * x))) / (mp.pi * (1 - u / 3))


def best_time(call, repeats):
    best = math.inf
    for _ in range(repeats):
        t = time.perf_counter()
        values = call()
        best = min(best, time.perf_counter() - t)
    return best, values


def errors(values, refs):
    with mp.workdps(40):
        errs = sorted(float(abs(mp.mpf(a) / r - 1)) if math.isfinite(a) else math.inf for a, r in zip(values, refs))
    return errs[len(errs) // 2], errs[-1]


def peer_scan(VBMicrolensing, n, u=0.3):
    """ESPLMagDark (a1 = u, default tolerance) over n midpoints of [0, 3] source
    radii against the two calls; the worst point checked at 40 digits."""
    ls = [3.0 * (i + 0.5) / n for i in range(n)]
    print(f"\nESPLMagDark, a1 = {u}, default tolerance, {n} separations in [0, 3] source radii, "
          f"against quorvine's two calls")
    print(f"  {'rho':>5s} {'median rel diff':>16s} {'worst':>10s} {'at l':>8s} {'quorvine there vs 40 digits':>28s}")
    for rho in (1e-2, 1.0):
        vbm = VBMicrolensing.VBMicrolensing()
        vbm.a1 = u
        peer = [vbm.ESPLMagDark(l * rho, rho) for l in ls]
        ours = example.linear_limb_darkened(ls, 1.0, rho, u)
        diffs = [abs(p / q - 1) for p, q in zip(peer, ours)]
        worst = max(range(n), key=diffs.__getitem__)
        ref = reference(ls[worst], rho, u)
        with mp.workdps(40):
            ours_err = float(abs(mp.mpf(ours[worst]) / ref - 1))
        print(f"  {rho:5g} {sorted(diffs)[n // 2]:16.2e} {diffs[worst]:10.2e} {ls[worst]:8.4f} {ours_err:28.1e}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=120, help="separations per source radius")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--scan", type=int, default=3000, help="separations of the peer's dense scan")
    args = parser.parse_args()
    n = args.count
    ls = [3.0 * (i + 0.5) / n for i in range(n)]  # midpoints: l = 0 is a NaN for ESPLMagDark
    try:
        import VBMicrolensing
    except ImportError:
        VBMicrolensing = None
        print("VBMicrolensing not installed: quorvine alone")
    for label, u in (("u = 0.3", 0.3), (f"Gamma = 0.44, u = {example.u_from_gamma(0.44):.6g}", example.u_from_gamma(0.44))):
        for rho in (1e-2, 1.0):
            refs = [reference(l, rho, u) for l in ls]
            print(f"\n{label}, rho = {rho:g}, {n} separations in [0, 3] source radii")
            print(f"  {'method':40s} {'us/separation':>14s} {'median rel err':>15s} {'worst rel err':>14s}")
            rows = [("quorvine, two calls", *best_time(lambda: example.linear_limb_darkened(ls, 1.0, rho, u),
                                                       args.repeats))]
            if VBMicrolensing is not None:
                for tol in (None, 1e-6):
                    vbm = VBMicrolensing.VBMicrolensing()
                    vbm.a1 = u
                    if tol is not None:
                        vbm.Tol = tol
                    name = f"VBMicrolensing ESPLMagDark, Tol = {vbm.Tol:g}"
                    # At Tol = 1e-6 a call takes up to 0.1 s: timed once.
                    rows.append((name, *best_time(lambda: [vbm.ESPLMagDark(l * rho, rho) for l in ls],
                                                  args.repeats if tol is None else 1)))
            for name, seconds, values in rows:
                median, worst = errors(values, refs)
                print(f"  {name:40s} {seconds / n * 1e6:14.2f} {median:15.2e} {worst:14.2e}")
    if VBMicrolensing is not None:
        peer_scan(VBMicrolensing, args.scan)
    law = example.quadratic_law(0.4, 0.25)
    for rho in (1e-2, 1.0):
        with mp.workdps(WORKING):
            refs = [ring_stack(l, rho, lambda x, _: 1 - mp.mpf(0.4) * (1 - mp.sqrt(1 - x * x))
                               - mp.mpf(0.25) * (1 - mp.sqrt(1 - x * x)) ** 2) / (mp.pi * (1 - mp.mpf(0.4) / 3 - mp.mpf(0.25) / 6))
                    for l in ls]
        print(f"\nquadratic law (0.4, 0.25) from graded tables, rho = {rho:g}, {n} separations in [0, 3] source radii")
        print(f"  {'method':40s} {'us/separation':>14s} {'median rel err':>15s} {'worst rel err':>14s}")
        for points in (21, 51, 201):
            bl, bf = example.graded_table(law, points - 1)
            for f in (quorvine.integrated_flux_map_witt_mao_magnification, quorvine.integrated_flux_map_heyrovsky_magnification):
                seconds, values = best_time(lambda: f(ls, 1.0, rho, bl, bf), args.repeats)
                median, worst = errors(values, refs)
                name = f"{points} points, {f.__name__.split('_magnification')[0].replace('integrated_flux_map_', '')}"
                print(f"  {name:40s} {seconds / n * 1e6:14.2f} {median:15.2e} {worst:14.2e}")


if __name__ == "__main__":
    main()
