"""Ctrl-C latency of every function and shape of input: the time from SIGINT to
the KeyboardInterrupt that ends a long call, as a distribution over many timed
interrupts.

    python benchmarks/bench_interrupt.py [--interrupts 20] [--only NAME] [--module-dir DIR]

For each case a child interpreter makes its input once, then starts the long
call again and again; the parent sends SIGINT at a random moment 0.1-0.5 s into
each call and the child reports when the exception reached Python (both read
CLOCK_MONOTONIC). Prints median, 90th percentile and maximum in ms per case,
and how many interrupts were over the goal of 500 ms. An interrupt that lands
after the call ended (the call was too short) is not counted. --module-dir
imports the module from DIR (for example an older build, to compare).
"""
import argparse
import os
import random
import signal
import statistics
import subprocess
import sys
import time

TABLE = ("bl = [k / 99 for k in range(100)]\n"
         "bf = [1 - 0.6 * (1 - (1 - x * x) ** 0.5) for x in bl]\n")

# name: (set-up making `l`, the long call)
CASES = {
    "witt_mao, list of 3e7 floats": ("l = [0.5 + 1e-9 * k for k in range(30_000_000)]",
                                     "q.witt_mao_magnification(l, 1.0, 0.1)"),
    "witt_mao, NumPy array of 3e7": ("import numpy; l = numpy.full(30_000_000, 0.5)",
                                     "q.witt_mao_magnification(l, 1.0, 0.1)"),
    "witt_mao, list of 3e7 ints": ("l = [1] * 30_000_000", "q.witt_mao_magnification(l, 1.0, 0.1)"),
    "multi, one pair, 2e7": ("l = [0.5] * 20_000_000", "q.multi_witt_mao_magnification(l, [1.0], [0.1])"),
    "multi, 8 x 8 pairs, 2e5": ("l = [0.5] * 200_000",
                                "q.multi_witt_mao_magnification(l, [1.0 + k for k in range(8)], [0.1] * 8)"),
    "multi, 100 x 100 pairs, 2e3": ("l = [0.5] * 2_000",
                                    "q.multi_witt_mao_magnification(l, [1.0 + k for k in range(100)], [0.1] * 100)"),
    "integrated_witt_mao, 3e6": ("l = [0.5] * 3_000_000", "q.integrated_witt_mao_magnification(l, 1.0, 0.01)"),
    "integrated_witt_mao, 32 far then 6e4 at 1 - 1e-7": (
        "l = [1000.0] * 32 + [1 - 1e-7] * 60_000", "q.integrated_witt_mao_magnification(l, 1.0, 0.01)"),
    "integrated_heyrovsky, 32 far then 6e4 at 1 - 1e-7": (
        "l = [1000.0] * 32 + [1 - 1e-7] * 60_000", "q.integrated_heyrovsky_magnification(l, 1.0, 0.01)"),
    "integrated_flux_map_witt_mao, 1e5": (TABLE + "l = [0.5] * 100_000",
                                          "q.integrated_flux_map_witt_mao_magnification(l, 1.0, 0.01, bl, bf)"),
    "integrated_flux_map_heyrovsky, 1e5": (TABLE + "l = [0.5] * 100_000",
                                           "q.integrated_flux_map_heyrovsky_magnification(l, 1.0, 0.01, bl, bf)"),
    "discrete_flux_map_heyrovsky, 3e6": (TABLE + "l = [0.5] * 3_000_000",
                                         "q.discrete_flux_map_heyrovsky_magnification(l, 1.0, 0.01, bl, bf)"),
}

CHILD = """
import sys, time
import quorvine as q
{setup}
while True:
    try:
        print("ready", flush=True)
        if sys.stdin.readline() != "go\\n":
            break
        {call}
        print("finished", time.monotonic(), flush=True)
    except KeyboardInterrupt:
        print("caught", time.monotonic(), flush=True)
"""


def latencies(name, interrupts, module_dir):
    setup, call = CASES[name]
    env = dict(os.environ)
    if module_dir:
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [module_dir, env.get("PYTHONPATH")]))
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(setup=setup, call=call)], env=env, text=True,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    found, missed = [], 0
    try:
        while len(found) + missed < interrupts:
            if child.stdout.readline() != "ready\n":
                raise RuntimeError(f"{name}: the child ended")
            child.stdin.write("go\n")
            child.stdin.flush()
            time.sleep(random.uniform(0.1, 0.5))
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            outcome, when = child.stdout.readline().split()
            if outcome == "caught" and float(when) >= sent:
                found.append(float(when) - sent)
            else:
                missed += 1
                if outcome == "finished":  # the signal reaches the loop: one more line
                    child.stdout.readline()
        child.stdin.close()
    finally:
        child.kill()
        child.wait()
    return found, missed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--interrupts", type=int, default=20)
    parser.add_argument("--only", default="", help="run the cases whose name contains this text")
    parser.add_argument("--module-dir", default="")
    args = parser.parse_args()
    random.seed(19)
    print(f"{'case':52s} {'n':>3s} {'median':>8s} {'p90':>8s} {'max':>8s} {'>500ms':>6s}  (ms)")
    for name in CASES:
        if args.only not in name:
            continue
        found, missed = latencies(name, args.interrupts, args.module_dir)
        if not found:
            print(f"{name:52s}   0 (every interrupt came after the call ended: {missed})")
            continue
        ms = sorted(1e3 * x for x in found)
        p90 = ms[min(len(ms) - 1, int(0.9 * len(ms)))]
        over = sum(x > 500 for x in ms)
        note = f"  ({missed} after the call)" if missed else ""
        print(f"{name:52s} {len(ms):3d} {statistics.median(ms):8.1f} {p90:8.1f} {ms[-1]:8.1f} {over:6d}{note}",
              flush=True)


if __name__ == "__main__":
    main()
