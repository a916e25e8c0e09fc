"""Short calls: what a call costs beside its elements.

    python benchmarks/bench_short_calls.py [--repeat 9] [--calls 100000] [--clock cpu] [--module-dir DIR]

For every list function, in one interleaved run (each repeat times every kind
once, so that a noisy neighbour hits all of them alike):
  - an empty call (l = []) and one-element calls, at eight separations spread
    on [0, 3] (3 (k + 1/2) / 8), which take the routes of the long call in the
    same shares;
  - the per-element cost of a long call: 10^4 separations spread on [0, 3]
    (2000 for the limb-darkened functions, whose elements cost up to
    microseconds);
  - the fixed cost of a call: the one-element call less that per-element cost
    (taken repeat by repeat).
Beside them, in the same loops: math.hypot(x, y) (the yardstick of the
one-element goal, timed as the one-element calls are: eight calls a statement), and the floor of any list call: a C function of the same
calling convention and arguments that reads the list's floats and returns a
new list of new floats, computing nothing (support/list_floor.c, built with
the system's C compiler; left out where none works). What a short call costs
above the floor is the module's: its argument matching and conversion, its
kernel and its result building.
Also the uniform disk's 10-element call against 10 times the per-element cost
of its 1e4-element call, and its one-element call per route; and the
limb-darkened functions' one-element calls at source radii 1 (l = 0.1, 0.3,
0.5: the larger sources' series), 0.3 and 0.01.

Source radius rho = 0.01 (re = 1, rstar = 0.01); the flux maps take an
11-knot table of the linear law (u = 0.6), the batch one Einstein radius and
one source radius.

Goals printed at the end: a one-element witt_mao_magnification call at most
2x math.hypot; every list function's fixed cost at most 100 ns; a 10-element
uniform-disk call at most 2x the per-element cost of a 1e4-element call (per
element). Figures: median and spread (min-max) over the repeats, ns. The
default clock is the process's CPU time (--clock wall for the wall clock): on
a shared machine it leaves out the time other processes held the processor.
"""
import argparse
import math
import os
import statistics
import sys
import time
import timeit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

CLOCKS = {"cpu": time.process_time, "wall": time.perf_counter}
ONE_ELEMENT = [3.0 * (k + 0.5) / 8 for k in range(8)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--calls", type=int, default=100000, help="calls per sample of a cheap short kind")
    parser.add_argument("--clock", choices=sorted(CLOCKS), default="cpu")
    parser.add_argument("--module-dir", default="")
    args = parser.parse_args()
    if args.module_dir:
        sys.path.insert(0, args.module_dir)
    import quorvine
    from support import list_floor
    print(quorvine.__file__)
    floor = list_floor.load()

    rho = 0.01
    bl = [k / 10 for k in range(11)]
    bf = [1 - 0.6 * (1 - math.sqrt(1 - x * x)) for x in bl]
    # name -> (function, the arguments after l, long call's length, calls per short sample / args.calls)
    functions = {
        "witt_mao_magnification": (quorvine.witt_mao_magnification, (1.0, rho), 10**4, 1),
        "multi_witt_mao_magnification": (quorvine.multi_witt_mao_magnification, ([1.0], [rho]), 10**4, 1 / 4),
        "integrated_witt_mao_magnification": (quorvine.integrated_witt_mao_magnification, (1.0, rho), 2000, 1 / 4),
        "integrated_heyrovsky_magnification":
            (quorvine.integrated_heyrovsky_magnification, (1.0, rho), 2000, 1 / 4),
        "integrated_flux_map_witt_mao_magnification":
            (quorvine.integrated_flux_map_witt_mao_magnification, (1.0, rho, bl, bf), 2000, 1 / 40),
        "integrated_flux_map_heyrovsky_magnification":
            (quorvine.integrated_flux_map_heyrovsky_magnification, (1.0, rho, bl, bf), 2000, 1 / 40),
        "discrete_flux_map_heyrovsky_magnification":
            (quorvine.discrete_flux_map_heyrovsky_magnification, (1.0, rho, bl, bf), 2000, 1 / 10),
    }
    if floor is not None:
        functions["list floor (C, computes nothing)"] = (floor.floor, (1.0, rho), 10**4, 1)

    # kind -> (statement, namespace, calls per sample, calls per statement, elements per call)
    kinds = {}

    def add(kind, fn, ls, rest, calls, elements):
        names = {f"l{i}": l for i, l in enumerate(ls)}
        names.update({f"r{j}": r for j, r in enumerate(rest)}, f=fn)
        rest_text = "".join(f", r{j}" for j in range(len(rest)))
        statement = "; ".join(f"f(l{i}{rest_text})" for i in range(len(ls)))
        kinds[kind] = (statement, names, max(1, int(calls)), len(ls), elements)

    # Eight calls a statement at eight points, as the one-element calls below are
    # timed, so that the loop's own cost per statement falls alike on both.
    hypot_names = {"h": math.hypot}
    for i, x in enumerate(ONE_ELEMENT):
        hypot_names.update({f"x{i}": x, f"y{i}": 0.4})
    kinds["math.hypot"] = ("; ".join(f"h(x{i}, y{i})" for i in range(len(ONE_ELEMENT))), hypot_names,
                           max(1, args.calls // 8), len(ONE_ELEMENT), 1)
    for name, (fn, rest, n, share) in functions.items():
        long = [3.0 * (i + 0.5) / n for i in range(n)]
        add((name, "empty"), fn, [[]], rest, args.calls * share, 0)
        add((name, "one"), fn, [[x] for x in ONE_ELEMENT], rest, args.calls * share / 8, 1)
        add((name, "long"), fn, [long], rest, max(1, 2 * 10**5 // n * share), n)
    wm = quorvine.witt_mao_magnification
    ten = [[3.0 * ((k * 10 + j) * 7919 % 10**4 + 0.5) / 10**4 for j in range(10)] for k in range(8)]
    add("uniform disk, 10 elements", wm, ten, (1.0, rho), args.calls / 8, 10)
    for label, l in (("centre", 0.0), ("over the disk", 0.5), ("rim", 1.0), ("beyond", 2.5), ("far", 40.0)):
        add(f"uniform disk, one at {label}", wm, [[l]], (1.0, rho), args.calls, 1)

    # The limb-darkened functions' one-element calls by source radius: the
    # small-source series' per-call polynomials are gathered for each call's
    # radius (rho = 1 with l <= 0.6 takes the larger sources' 94-term one).
    ld_radii = {"rho = 1, l in {0.1, 0.3, 0.5}": (1.0, [0.1, 0.3, 0.5]),
                "rho = 0.3, eight l on [0, 3]": (0.3, ONE_ELEMENT),
                "rho = 0.01, eight l on [0, 3]": (0.01, ONE_ELEMENT)}
    for name in ("integrated_witt_mao_magnification", "integrated_heyrovsky_magnification"):
        for label, (radius, ls) in ld_radii.items():
            add(("by radius", name, label), getattr(quorvine, name), [[x] for x in ls], (1.0, radius),
                args.calls / 4 / len(ls), 1)

    clock = CLOCKS[args.clock]
    samples = {kind: [] for kind in kinds}
    for _ in range(args.repeat):
        for kind, (statement, names, loops, per_statement, _) in kinds.items():
            seconds = timeit.Timer(statement, globals=names, timer=clock).timeit(loops)
            samples[kind].append(seconds / (loops * per_statement) * 1e9)

    def summary(values):
        return statistics.median(values), min(values), max(values)

    def per_element(kind):
        return [v / kinds[kind][4] for v in samples[kind]]

    def fmt(s):
        return f"{s[0]:8.1f} ({s[1]:7.1f}-{s[2]:<7.1f})"

    print(f"{args.repeat} interleaved repeats, {args.clock} clock; ns: median (min-max)")
    print(f"  {'math.hypot(x, y)':45s} {fmt(summary(samples['math.hypot']))}")
    print(f"  {'function':45s} {'empty call':>26s} {'one element':>26s} {'per element, long':>26s} "
          f"{'fixed cost':>10s}")
    fixed = {}
    for name in functions:
        pairs = [o - e for o, e in zip(samples[name, "one"], per_element((name, "long")))]
        fixed[name] = summary(pairs)
        print(f"  {name:45s} {fmt(summary(samples[name, 'empty']))} {fmt(summary(samples[name, 'one']))} "
              f"{fmt(summary(per_element((name, 'long'))))} {fixed[name][0]:10.1f}")
    print("  uniform disk, one element at:")
    for kind in kinds:
        if isinstance(kind, str) and kind.startswith("uniform disk, one at "):
            where = kind[len("uniform disk, one at "):]
            print(f"    {where:20s} {fmt(summary(samples[kind]))}")

    print("  limb-darkened functions, one element, by source radius:")
    for kind in kinds:
        if isinstance(kind, tuple) and kind[0] == "by radius":
            print(f"    {kind[1]:36s} {kind[2]:32s} {fmt(summary(samples[kind]))}")

    print("goals:")
    r = summary([o / h for o, h in zip(samples["witt_mao_magnification", "one"], samples["math.hypot"])])
    print(f"  one-element witt_mao_magnification / math.hypot: {r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})"
          f"  goal <= 2: {'met' if r[0] <= 2 else 'NOT met'}")
    if floor is not None:
        r = summary([o / h for o, h in zip(samples["list floor (C, computes nothing)", "one"],
                                           samples["math.hypot"])])
        print(f"    (the floor's one-element call / math.hypot: {r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f}))")
    for name, f in fixed.items():
        verdict = "" if name.startswith("list floor") else f"  goal <= 100: {'met' if f[0] <= 100 else 'NOT met'}"
        print(f"  fixed cost of {name:45s} {f[0]:8.1f} ns ({f[1]:.1f}-{f[2]:.1f}){verdict}")
    r = summary([t / 10 / e for t, e in zip(samples["uniform disk, 10 elements"],
                                            per_element(("witt_mao_magnification", "long")))])
    print(f"  10-element uniform-disk call per element / 1e4-element call per element: "
          f"{r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})  goal <= 2: {'met' if r[0] <= 2 else 'NOT met'}")


if __name__ == "__main__":
    main()
