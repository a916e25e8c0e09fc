"""Uniform-disk magnification: quorvine against the same closed form vectorised
with NumPy and SciPy, on 10^6 separations, in one run.

    python benchmarks/bench_witt_mao.py [--n 1000000] [--repeat 5]

Prints ns per element for each and the ratio (goal: quorvine at least 10x faster).
"""
import argparse
import time

import numpy as np
from scipy import special

import quorvine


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


def best_of(repeat, fn):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--n", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    rng = np.random.default_rng(1)
    # A light curve's worth of separations: most near the source, a tail far out.
    arr = np.concatenate([rng.uniform(0, 3, args.n // 2), 10 ** rng.uniform(0.5, 3, args.n - args.n // 2)])
    lst = arr.tolist()
    re, rstar = 1.0, 0.01
    n = len(arr)
    rows = [
        ("quorvine, list", best_of(args.repeat, lambda: quorvine.witt_mao_magnification(lst, re, rstar))),
        ("quorvine, numpy array", best_of(args.repeat, lambda: quorvine.witt_mao_magnification(arr, re, rstar))),
        ("numpy + scipy.special", best_of(args.repeat, lambda: scipy_witt_mao(arr, re, rstar))),
    ]
    ref = rows[-1][1]
    print(f"witt_mao_magnification, {n} separations, rho = {rstar / re}")
    for name, t in rows:
        print(f"  {name:24s} {t / n * 1e9:8.1f} ns/element   {ref / t:6.1f}x vs numpy+scipy")


if __name__ == "__main__":
    main()
