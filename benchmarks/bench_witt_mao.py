"""Uniform-disk magnification: quorvine against the same closed form vectorised
with NumPy and SciPy, in one run, on three sets of separations:

  (a) l uniform in [0, 5]                      (over and near the disk)
  (b) half uniform in [0, 3], half log-spread from 3 to 1e3
  (c) a light curve: u = sqrt(u0^2 + tau^2), u0 = 0.1, tau uniform in [-2, 2],
      l = u / rho (rho = 0.01: all of it in the far field, l from 10 to 200)
  (d) a light curve crossing the source: u0 = 0.3 rho, tau uniform in
      [-2 rho, 2 rho], l = u / rho from 0.3 to 2.02 (the curve a fit spends its
      finite-source time on)

    python benchmarks/bench_witt_mao.py [--n 1000000] [--repeat 7] [--lanes all] [--clock wall]

Peers on the same separations (u = rho l), as their users call them, where
installed (pip install .[bench]):
  - VBMicrolensing: ESPLMag(u, rho) once per separation (the uniform source),
    and ESPLLightCurve with a1 = 0 (uniform), its vectorised light curve, fed
    the separations as times (t0 = 0, tE = 1, u0 = 1e-300, so u = |t|);
  - MulensModel: FiniteSourceUniformGould94Magnification (Gould's B0
    approximation) on a trajectory whose times are the separations (u0 = 0,
    t0 = 0, tE = 1). Its exact uniform methods (Witt & Mao 1994, Lee et al.
    2009) take 0.3-0.6 ms a separation and are left out.
Goal: at least 3x the fastest peer (numpy+scipy included) on every set, the
source-crossing light curve (d) included; printed per set. The row "result
alone" (ndarray.tolist(): as many new floats in a new list) is what any
function returning a list of floats pays for its result, computing nothing.

Each timing is repeated (the sets interleaved, so that a noisy neighbour hits all
of them alike) and reported as the median and the spread (min - max) in ns per
element, with the ratio of the NumPy+SciPy median to quorvine's median.
Goal: <= 50 ns/element from a list on all three sets, at least 6x NumPy+SciPy.
--clock cpu times with the process's CPU time instead of the wall clock: on a
shared, oversubscribed machine it leaves out the time other processes held the
processor (both sides are single-threaded, so the ratio means the same).

--lanes all runs quorvine once more per instruction set the machine offers
(QUORVINE_LANES=scalar|sse2|avx2|avx512, a testing and diagnostic setting read
once per process) in child processes, and prints their list timings too.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import time
import warnings

import numpy as np
from scipy import special

import quorvine

RHO = 0.01


def scipy_witt_mao(l, re, rstar):
    """Witt & Mao (1994) closed form, vectorised: Pi(n, m) = K + n/3 R_J(0, 1-m, 1, 1-n)."""
    rho = rstar / re
    u = rho * l
    d = u - rho
    g = rho + u
    n = 4 * rho * u / g**2
    s = np.sqrt(d * d + 4)
    m = 4 * n / s**2
    e = special.ellipe(m)
    k = special.ellipk(m)
    pi = special.elliprf(0, 1 - m, 1) + n / 3 * special.elliprj(0, 1 - m, 1, 1 - n)
    rho2 = rho * rho
    a = (g * s / (2 * rho2) * e - d * (8 + u * u - rho2) / (2 * rho2 * s) * k
         + 2 * (rho2 + 1) * d * d / (rho2 * g * s) * pi) / np.pi
    return a


def peer_calls(arr):
    """{peer name: callable} over the separations arr (source radii), for the
    peers that are installed."""
    calls = {}
    u = arr * RHO
    try:
        import VBMicrolensing
    except ImportError:
        VBMicrolensing = None
    if VBMicrolensing is not None:
        vbm = VBMicrolensing.VBMicrolensing()
        vbm.a1 = 0.0
        u_list = u.tolist()
        light_curve = [math.log(1e-300), 0.0, 0.0, math.log(RHO)]
        calls["VBM ESPLMag"] = lambda: [vbm.ESPLMag(x, RHO) for x in u_list]
        calls["VBM ESPLLightCurve"] = lambda: vbm.ESPLLightCurve(light_curve, u_list)[0]
    try:
        import MulensModel as mm
        from MulensModel.pointlens import FiniteSourceUniformGould94Magnification
    except ImportError:
        mm = None
    if mm is not None:
        parameters = mm.ModelParameters({"t_0": 0.0, "u_0": 0.0, "t_E": 1.0, "rho": RHO})

        def gould():
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                trajectory = mm.Trajectory(u, parameters=parameters)
                return FiniteSourceUniformGould94Magnification(trajectory=trajectory).get_magnification()
        calls["MM Gould94 B0"] = gould
    return calls


def separation_sets(n):
    rng = np.random.default_rng(1)
    half = n // 2
    tau = rng.uniform(-2.0, 2.0, n)
    return {
        "a": rng.uniform(0.0, 5.0, n),
        "b": np.concatenate([rng.uniform(0.0, 3.0, half), 10 ** rng.uniform(np.log10(3.0), 3.0, n - half)]),
        "c": np.sqrt(0.1**2 + tau**2) / RHO,
        "d": np.hypot(0.3, tau),  # u / rho with u0 = 0.3 rho, tau in [-2 rho, 2 rho]
    }


CLOCKS = {"wall": time.perf_counter, "cpu": time.process_time}


def timings(n, repeat, with_scipy, clock="wall"):
    """{(set, kind): [ns per element, one per repeat]}"""
    sets = separation_sets(n)
    calls = {}
    for name, arr in sets.items():
        lst = arr.tolist()
        calls[name, "list"] = lambda lst=lst: quorvine.witt_mao_magnification(lst, 1.0, RHO)
        calls[name, "ndarray"] = lambda arr=arr: quorvine.witt_mao_magnification(arr, 1.0, RHO)
        # what any function returning a list of floats pays for its result
        calls[name, "result alone"] = lambda arr=arr: arr.tolist()
        if with_scipy:
            calls[name, "numpy+scipy"] = lambda arr=arr: scipy_witt_mao(arr, 1.0, RHO)
            for peer, call in peer_calls(arr).items():
                calls[name, peer] = call
    now = CLOCKS[clock]
    out = {key: [] for key in calls}
    for _ in range(repeat):
        for key, fn in calls.items():
            t0 = now()
            fn()
            out[key].append((now() - t0) / n * 1e9)
    return out


def summary(values):
    return statistics.median(values), min(values), max(values)


def machine_sets():
    sets = ["scalar"]
    if sys.platform.startswith("linux") and os.uname().machine == "x86_64":
        flags = open("/proc/cpuinfo").read().split("\nflags")[1].split("\n")[0].split()
        sets.append("sse2")
        if "avx2" in flags:
            sets.append("avx2")
        if all(f in flags for f in ("avx512f", "avx512dq", "avx512vl")):
            sets.append("avx512")
    return sets


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--n", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--lanes", choices=["default", "all"], default="all")
    ap.add_argument("--clock", choices=sorted(CLOCKS), default="wall")
    ap.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child:  # one instruction set, list timings only, as lines for the parent
        for (name, kind), values in timings(args.n, args.repeat, False, args.clock).items():
            print(name, kind.replace(" ", "_"), *values)
        return

    rows = timings(args.n, args.repeat, True, args.clock)
    print(f"witt_mao_magnification, {args.n} separations a set, rho = {RHO}, {args.repeat} repeats, "
          f"{args.clock} clock")
    print("  ns/element: median (min - max); ratio = numpy+scipy median / median")
    verdicts = []
    for name in ("a", "b", "c", "d"):
        ref = summary(rows[name, "numpy+scipy"])[0]
        kinds = [kind for (set_name, kind) in rows if set_name == name]
        for kind in kinds:
            med, lo, hi = summary(rows[name, kind])
            print(f"  ({name}) {kind:18s} {med:8.1f} ({lo:7.1f} - {hi:7.1f})   {ref / med:6.2f}x")
        peers = [kind for kind in kinds if kind not in ("list", "ndarray", "result alone")]
        fastest = min(peers, key=lambda kind: summary(rows[name, kind])[0])
        # ratio of medians, and its spread from the repeats taken pairwise
        pairwise = [p / q for p, q in zip(rows[name, fastest], rows[name, "list"])]
        ratio = summary(rows[name, fastest])[0] / summary(rows[name, "list"])[0]
        verdicts.append(f"  ({name}) from a list: {ratio:.2f}x the fastest peer ({fastest}); pairwise "
                        f"{min(pairwise):.2f}-{max(pairwise):.2f}; goal >= 3: {'met' if ratio >= 3 else 'NOT met'}")
    print("against the fastest peer:")
    print("\n".join(verdicts))

    if args.lanes == "all":
        print("per instruction set (QUORVINE_LANES), from a list / from an ndarray, median (min - max):")
        for lanes in machine_sets():
            env = dict(os.environ, QUORVINE_LANES=lanes)
            out = subprocess.run([sys.executable, __file__, "--child", "--n", str(args.n), "--repeat",
                                  str(args.repeat), "--clock", args.clock],
                                 env=env, capture_output=True, text=True, check=True).stdout
            got = {}
            for line in out.splitlines():
                name, kind, *values = line.split()
                got[name, kind.replace("_", " ")] = [float(v) for v in values]
            cells = []
            for name in ("a", "b", "c", "d"):
                for kind in ("list", "ndarray"):
                    med, lo, hi = summary(got[name, kind])
                    cells.append(f"({name}) {kind} {med:.1f} ({lo:.1f}-{hi:.1f})")
            print(f"  {lanes:7s} " + "  ".join(cells))


if __name__ == "__main__":
    main()
