"""Batch of uniform-disk curves on the worker pool against the same curves
computed one after another with witt_mao_magnification, in one run.

    python benchmarks/bench_batch.py [--n 10000] [--repeat 5]

64 (re, rstar) pairs (8 x 8) x n separations. Prints the best time of each and
the ratio (goal: the batch at least 1.7x faster on 2 processors). The pool's
size follows QUORVINE_NUM_THREADS or the processors available to the process.
"""
import argparse
import os
import time

import quorvine


def best_of(repeat, fn):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--n", type=int, default=10_000)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    # A light curve: separations from the source centre out to 10 source radii.
    l = [10.0 * i / args.n for i in range(args.n)]
    re = [0.5 + 0.25 * i for i in range(8)]
    rstar = [10.0 ** (k / 2 - 3) for k in range(8)]

    def one_after_another():
        return [quorvine.witt_mao_magnification(l, a, b) for a in re for b in rstar]

    def batch():
        return quorvine.multi_witt_mao_magnification(l, re, rstar)

    assert batch() == one_after_another()  # also builds the pool before timing
    t_seq = best_of(args.repeat, one_after_another)
    t_batch = best_of(args.repeat, batch)
    pairs = len(re) * len(rstar)
    print(f"processors available: {len(os.sched_getaffinity(0))}, "
          f"QUORVINE_NUM_THREADS={os.environ.get('QUORVINE_NUM_THREADS', '(unset)')}")
    print(f"{pairs} curves x {args.n} separations")
    print(f"one after another   {t_seq * 1e3:9.2f} ms")
    print(f"batch on the pool   {t_batch * 1e3:9.2f} ms")
    print(f"speed-up            {t_seq / t_batch:9.2f}x  (goal >= 1.7x on 2 processors)")


if __name__ == "__main__":
    main()
