"""Limb-darkened point-lens magnification (linear law, u = 0.6): time per
separation and relative error against the 40-digit ring-stack reference, for
quorvine's two routes and for the peers on the same separations:
  - VBMicrolensing's ESPLMagDark (a1 = 0.6), one call per separation, default
    tolerances;
  - MulensModel's limb-darkened finite-source methods (Yoo et al. 2004
    interpolation, Witt & Mao 1994 annuli, Lee et al. 2009), vectorised over
    the separations, default settings, gamma = 2u / (3 - u) = 0.5.
Two sets per source radius rho = 1e-3, 1e-2, 0.1 and 1 Einstein radii (re = 1,
rstar = rho): separations l (source radii) spread over [0, 3], and a light
curve crossing the source as a fit sees it (--curve points, u0 = 0.3 rho, the
lens from -2 rho to 2 rho along the track: l from 0.3 to 2.02; errors on every
40th point). Times per separation: median over
the repeats, with the lowest and highest (the machine may be shared).

The far field (--far): l from 3 to 30 source radii (--far-count points, in
order, as on a light curve's wings), against VBMicrolensing's ESPLLightCurve
(a1 = 0.6, default tolerance: it switches to cheaper forms far out), one call for
all the separations; the three calls interleaved in each repeat, and the ratio
taken per repeat (median, lowest and highest). Goal: both of quorvine's
functions at least 1.5 times as fast at every rho. Goal of the other sets: at
least 1000 times more accurate than both peers; the faster route at most 1 us
per separation, the other within twice that (its calls alternate with the
faster route's, so that the ratio is taken under the same conditions).

Needs the bench extra (pip install .[bench]); the peers are optional.
Run: python benchmarks/bench_integrated.py [--count N] [--rho RHO ...] [--no-far] [--far]
(--rho 1 --no-far: the large source alone, about a minute of references)
"""
import argparse
import math
import os
import sys
import time
import warnings

import mpmath as mp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support.ring_reference import limb_darkened  # noqa: E402

import quorvine  # noqa: E402

U = 0.6
GAMMA = 2 * U / (3 - U)


def timed(call, repeats):
    """Median, lowest and highest time of `repeats` calls, and the last values."""
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        values = call()
        times.append(time.perf_counter() - t)
    times.sort()
    return (times[len(times) // 2], times[0], times[-1]), values


def quorvine_rows(ls, rho, repeats):
    # The two routes' calls alternate, so that their ratio is measured under the
    # same conditions (the machine may be shared).
    routes = (quorvine.integrated_witt_mao_magnification, quorvine.integrated_heyrovsky_magnification)
    times = {f: [] for f in routes}
    values = {}
    for _ in range(repeats):
        for f in routes:
            t = time.perf_counter()
            values[f] = f(ls, 1.0, rho)
            times[f].append(time.perf_counter() - t)
    for f in routes:
        ts = sorted(times[f])
        yield f.__name__, (ts[len(ts) // 2], ts[0], ts[-1]), values[f]


def vbm_rows(ls, rho, repeats):
    try:
        import VBMicrolensing
    except ImportError:
        return
    vbm = VBMicrolensing.VBMicrolensing()
    vbm.a1 = U
    seconds, values = timed(lambda: [vbm.ESPLMagDark(l * rho, rho) for l in ls], repeats)
    yield "VBMicrolensing ESPLMagDark", seconds, values


def mulens_rows(ls, rho, repeats, slow_methods=True):
    try:
        import MulensModel as mm
        from MulensModel.pointlens import (FiniteSourceLDLee09Magnification, FiniteSourceLDWittMao94Magnification,
                                           FiniteSourceLDYoo04Magnification)
    except ImportError:
        return
    # u_0 = 0, t_0 = 0, t_E = 1: the separation in Einstein radii is the time.
    parameters = mm.ModelParameters({"t_0": 0.0, "u_0": 0.0, "t_E": 1.0, "rho": rho})
    times = [l * rho for l in ls]
    for name, method, slow in (("Yoo04", FiniteSourceLDYoo04Magnification, False),
                               ("WittMao94", FiniteSourceLDWittMao94Magnification, True),
                               ("Lee09", FiniteSourceLDLee09Magnification, True)):
        if slow and not slow_methods:
            continue
        def call():
            trajectory = mm.Trajectory(times, parameters=parameters)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return list(method(trajectory=trajectory, gamma=GAMMA).get_magnification())
        seconds, values = timed(call, 1 if slow else repeats)
        yield f"MulensModel {name}", seconds, values


def errors(values, refs):
    errs = []
    with mp.workdps(40):  # at the default 15 digits the errors would come out in steps of 1.1e-16
        for a, r in zip(values, refs):
            errs.append(float(abs(mp.mpf(a) / r - 1)) if math.isfinite(a) else math.inf)
    errs.sort()
    return errs[len(errs) // 2], errs[-1]


def report(label, ls, rho, refs, sampled, args, slow_methods=True):
    n = len(ls)
    print(f"\n{label}")
    print(f"  {'method':36s} {'us/separation (low-high)':>26s} {'median rel err':>15s} {'worst rel err':>14s}")
    rows = list(quorvine_rows(ls, rho, args.repeats)) + list(vbm_rows(ls, rho, args.repeats)) \
        + list(mulens_rows(ls, rho, args.repeats, slow_methods))
    summary = {}
    for name, (seconds, low, high), values in rows:
        median, worst = errors([values[i] for i in sampled], refs)
        summary[name] = (seconds / n, worst)
        spread = f"{seconds / n * 1e6:.3f} ({low / n * 1e6:.3f}-{high / n * 1e6:.3f})"
        print(f"  {name:36s} {spread:>26s} {median:15.2e} {worst:14.2e}")
    ratio = summary["integrated_witt_mao_magnification"][0] / summary["integrated_heyrovsky_magnification"][0]
    print(f"  by parts / ring stack: {ratio:.2f} (goal: at most 2)")
    peers = {k: v for k, v in summary.items() if not k.startswith("integrated")}
    if peers:
        fastest = min(peers, key=lambda k: peers[k][0])
        most_accurate_peer = min(v[1] for v in peers.values())
        for name in ("integrated_witt_mao_magnification", "integrated_heyrovsky_magnification"):
            per, worst = summary[name]
            print(f"  {name}: {peers[fastest][0] / per:.3g} x the speed of the fastest peer ({fastest}); "
                  f"worst error {most_accurate_peer / worst if worst else math.inf:.3g} x below the most "
                  f"accurate peer's")


def far_field(args):
    try:
        import VBMicrolensing
    except ImportError:
        print("\nfar field: VBMicrolensing is not installed")
        return
    vbm = VBMicrolensing.VBMicrolensing()
    vbm.a1 = U
    n = args.far_count
    ls = [3.0 + 27.0 * i / (n - 1) for i in range(n)]
    routes = (quorvine.integrated_witt_mao_magnification, quorvine.integrated_heyrovsky_magnification)
    print(f"\nfar field: {n} separations l from 3 to 30 in order, {args.far_repeats} interleaved repeats; "
          f"ns per separation and ESPLLightCurve's time over quorvine's, median (lowest-highest)")
    print(f"  {'rho':>6s} {'function':36s} {'ns/separation':>22s} {'ESPLLightCurve ns':>22s} {'ratio':>20s}")
    for rho in (1e-3, 1e-2, 0.1, 1.0):
        # u = l rho: u0 far below any separation, t_E = 1, t_0 = 0, t = u
        params = [math.log(1e-12 * rho), 0.0, 0.0, math.log(rho)]
        times = [l * rho for l in ls]
        calls = [(f.__name__, lambda f=f: f(ls, 1.0, rho)) for f in routes]
        calls.append(("ESPLLightCurve", lambda: vbm.ESPLLightCurve(params, times)[0]))
        seconds = {name: [] for name, _ in calls}
        for _ in range(args.far_repeats):
            for name, call in calls:
                t = time.perf_counter()
                call()
                seconds[name].append(time.perf_counter() - t)
        peer = seconds["ESPLLightCurve"]

        def spread(xs, scale=1.0):
            xs = sorted(x * scale for x in xs)
            return f"{xs[len(xs) // 2]:.3g} ({xs[0]:.3g}-{xs[-1]:.3g})"

        for f in routes:
            mine = seconds[f.__name__]
            ratios = [p / m for p, m in zip(peer, mine)]
            print(f"  {rho:6g} {f.__name__:36s} {spread(mine, 1e9 / n):>22s} {spread(peer, 1e9 / n):>22s} "
                  f"{spread(ratios):>20s}")
        values = routes[0](ls, 1.0, rho)
        worst = max(abs(a / b - 1) for a, b in zip(vbm.ESPLLightCurve(params, times)[0], values))
        print(f"  {'':6s} ESPLLightCurve's largest relative difference from quorvine: {worst:.2g}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=120, help="separations per source radius")
    parser.add_argument("--curve", type=int, default=1000, help="points of the source-crossing light curve")
    parser.add_argument("--repeats", type=int, default=31)
    parser.add_argument("--rho", type=float, nargs="+", default=[1e-3, 1e-2, 0.1, 1.0],
                        help="source radii of the spread and crossing sets (each takes ~1 min of references)")
    parser.add_argument("--no-far", action="store_true", help="leave out the far-field set")
    parser.add_argument("--far", action="store_true", help="the far-field set only")
    parser.add_argument("--far-count", type=int, default=1000, help="separations of the far-field set")
    parser.add_argument("--far-repeats", type=int, default=15)
    args = parser.parse_args()
    if args.far:
        far_field(args)
        return
    n = args.count
    ls = [3.0 * (i + 0.5) / n for i in range(n)]  # midpoints: l = 0 is a NaN for ESPLMagDark
    print(f"{n} separations l = 3 (i + 1/2)/{n}, linear limb darkening u = {U}")
    for rho in args.rho:
        t = time.perf_counter()
        refs = [limb_darkened(l, rho) for l in ls]
        print(f"\nrho = {rho:g}   (40-digit references: {time.perf_counter() - t:.0f} s)")
        report(f"spread over [0, 3], rho = {rho:g}", ls, rho, refs, range(n), args)
        m = args.curve
        curve = [math.hypot(0.3, -2.0 + 4.0 * i / (m - 1)) for i in range(m)]
        sampled = range(0, m, 40)
        refs = [limb_darkened(curve[i], rho) for i in sampled]
        report(f"light curve crossing the source, {m} points, rho = {rho:g}", curve, rho, refs, sampled, args,
               slow_methods=False)
    if not args.no_far:
        far_field(args)


if __name__ == "__main__":
    main()
