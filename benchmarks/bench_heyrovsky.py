"""Ring magnification per call from Python, against math.hypot as the floor of
a Python-level call of a C function with float arguments, in one run.

    python benchmarks/bench_heyrovsky.py [--calls 200000] [--repeat 7]

Prints ns per call for each and the ratio (goal: at most 3x the floor). The
rings are spread over the kernel's cases: rings about the source centre away
from the lens, rings passing close to it, and rings of radius 0.
"""
import argparse
import math
import random
import time

import quorvine


def per_call_ns(repeat, fn, args):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for a in args:
            fn(*a)
        best = min(best, time.perf_counter() - t0)
    return best / len(args) * 1e9


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--calls", type=int, default=200_000)
    ap.add_argument("--repeat", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(1)
    rings = []
    for _ in range(args.calls):
        l = rng.uniform(0.0, 3.0)
        kind = rng.random()
        r = rng.uniform(0.0, 1.0) if kind < 0.8 else (l * (1 + rng.uniform(-1e-4, 1e-4)) if kind < 0.95 else 0.0)
        rings.append((l, r, 1.0, 0.1))
    pairs = [(l, r) for l, r, _, _ in rings]
    hm = quorvine.heyrovsky_magnification
    hypot = math.hypot
    t_ring = per_call_ns(args.repeat, hm, rings)
    t_floor = per_call_ns(args.repeat, hypot, pairs)
    print(f"heyrovsky_magnification  {t_ring:7.1f} ns per call")
    print(f"math.hypot (floor)       {t_floor:7.1f} ns per call")
    print(f"ratio                    {t_ring / t_floor:7.2f}x  (goal <= 3x)")


if __name__ == "__main__":
    main()
