"""Long uniform-disk calls: time per element from 1e4 to 1e7 separations, and
page faults per 1e6-element call against those of building the result list
alone.

    python benchmarks/bench_long_calls.py [--repeat 7] [--clock wall] [--module-dir DIR]

Separations spread on [0, 3] (distinct floats, a list as a fitter passes it).
Time: median and spread (min-max) of `repeat` interleaved repeats of each size,
ns per element, for the call and for building its result alone (the same
number of new floats in a list made at its length: array('d').tolist() of a
ready array); the goal is the call's 1e7 figure within 15 % of its 1e4 one, and
the result alone shows how much of the growth is the interpreter's making of
fresh floats and list. The column "ours" is the call less the result alone
(repeat by repeat): what the module adds to the floats and the list any
list-returning function must make. --clock cpu times with the process's CPU
time (on a shared machine it leaves out the time other processes held the
processor). Page faults (minor, getrusage) of one 1e6-element call,
median over the repeats after a warm-up call, beside those of the result alone
and of `[x + 0.0 for x in l]`; the goal is at most 1.1x. --module-dir imports the module from DIR (an older
build, to compare).
"""
import argparse
import array
import random
import resource
import statistics
import subprocess
import sys
import time


def faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--module-dir", default="")
    parser.add_argument("--clock", choices=["wall", "cpu"], default="wall")
    parser.add_argument("--faults-of", default="", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.module_dir:
        sys.path.insert(0, args.module_dir)
    if args.faults_of:
        return faults_of(args.faults_of, args.repeat)
    import quorvine
    print(quorvine.__file__)
    rng = random.Random(16)
    sizes = [10**4, 10**5, 10**6, 10**7]
    lists = {n: [rng.uniform(0.0, 3.0) for _ in range(n)] for n in sizes}

    def call(l):
        return quorvine.witt_mao_magnification(l, 1.0, 0.1)

    # Time per element: sizes interleaved within each repeat; short sizes run
    # several times per sample so that each sample is at least 1e6 elements.
    arrays = {n: array.array("d", lists[n]) for n in sizes}
    kinds = {"call": lambda n: call(lists[n]), "result alone": lambda n: arrays[n].tolist()}
    samples = {(kind, n): [] for kind in kinds for n in sizes}
    now = time.process_time if args.clock == "cpu" else time.perf_counter
    for _ in range(args.repeat):
        for n in sizes:
            loops = max(1, 10**6 // n)
            for kind, run in kinds.items():
                start = now()
                for _ in range(loops):
                    result = run(n)
                    del result
                samples[kind, n].append((now() - start) / (loops * n) * 1e9)
    for n in sizes:
        samples["ours", n] = [c - r for c, r in zip(samples["call", n], samples["result alone", n])]
    shown = list(kinds) + ["ours"]
    print(f"{args.clock} clock")
    print(f"{'n':>10s}" + "".join(f" {kind + ' ns/el':>20s} {'spread':>13s} {'vs 1e4':>6s}" for kind in shown))
    for n in sizes:
        line = f"{n:10d}"
        for kind in shown:
            s, base = samples[kind, n], statistics.median(samples[kind, sizes[0]])
            line += f" {statistics.median(s):20.1f} {min(s):6.1f}-{max(s):<6.1f} {statistics.median(s) / base:6.3f}"
        print(line)
    ratio = [a / b for a, b in zip(samples["call", sizes[-1]], samples["call", sizes[0]])]
    print(f"call at 1e7 / at 1e4: {statistics.median(ratio):.3f} ({min(ratio):.3f}-{max(ratio):.3f}), "
          f"goal <= 1.15: {'met' if statistics.median(ratio) <= 1.15 else 'NOT met'}")

    # Page faults of one 1e6-element call against the result alone, each kind
    # in a process of its own (what one call maps afresh depends on what the
    # process allocated and freed before: the C library's thresholds move).
    medians = {}
    for name in FAULT_RUNS:
        child = subprocess.run([sys.executable, __file__, "--faults-of", name, "--repeat", str(args.repeat),
                                "--module-dir", args.module_dir], capture_output=True, text=True, check=True)
        values = [int(x) for x in child.stdout.split()]
        medians[name] = statistics.median(values)
        print(f"page faults, 1e6 elements, {name:24s} median {medians[name]:8.0f}  ({min(values)}-{max(values)})")
    call_faults = medians["witt_mao_magnification"]
    alone, comprehension = medians["array('d').tolist()"], medians["[x + 0.0 for x in l]"]
    print(f"ratio to the result alone {call_faults / max(alone, 1):.3f}, "
          f"to the comprehension {call_faults / max(comprehension, 1):.3f}; goal <= 1.1: "
          f"{'met' if call_faults <= 1.1 * alone else 'NOT met'}")


FAULT_RUNS = {
    "witt_mao_magnification": lambda quorvine, l, a: quorvine.witt_mao_magnification(l, 1.0, 0.1),
    "array('d').tolist()": lambda quorvine, l, a: a.tolist(),
    "[x + 0.0 for x in l]": lambda quorvine, l, a: [x + 0.0 for x in l],
}


def faults_of(name, repeat):
    """In a process of its own: the page faults of each of `repeat` calls after
    one warm-up call, printed."""
    import quorvine
    rng = random.Random(16)
    l = [rng.uniform(0.0, 3.0) for _ in range(10**6)]
    a = array.array("d", l)
    run = FAULT_RUNS[name]
    run(quorvine, l, a)
    counts = []
    for _ in range(repeat):
        before = faults()
        result = run(quorvine, l, a)
        counts.append(faults() - before)
        del result
    print(*counts)


if __name__ == "__main__":
    main()
