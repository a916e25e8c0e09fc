"""Overhead of quorvine_events over the compiled calls it makes.

For 1,000-point curves, quorvine_events.magnification(u, rho[, gamma]) against
the same compiled calls made directly on the same separations in source radii
(an ndarray l = u/rho): witt_mao_magnification for the uniform disk, and
witt_mao_magnification plus integrated_heyrovsky_magnification for the
limb-darkened disk.  What the layer adds is the checks, l = u/rho, the lists
turned into arrays and, with limb darkening, the two-call formula.

Two curves: the event of examples/fit_event.py over t0 +- 2 tE (rho = 0.015,
u0 = 0.008, tE = 20 d; most points far from the source, where the compiled
calls are cheapest and the layer's share largest), and a passage across the
source, u in [0, 3 rho] (the limb-darkened quadrature region).

Each repeat times a block of calls of the raw form and a block of the layer
(processor time), alternating which goes first; the ratio of each repeat is printed as median
and range.  Goals: at most +5 % with limb darkening, +30 % for the uniform disk.

With --accuracy it prints instead the worst relative error of quorvine_events
over each family of the 40-digit table tests/data/events.txt (uniform and
limb-darkened disks by u in Einstein radii, Gamma, the point source, light
curves).

    python3 benchmarks/bench_events.py [--repeats 15] [--accuracy]
"""
import argparse
import os
import statistics
import sys
import time

import numpy as np

import quorvine
import quorvine_events as qe

RHO = 0.015
N = 1000


def curves():
    t = np.linspace(-40.0, 40.0, N)
    event = np.hypot(t / 20.0, 0.008)
    crossing = np.linspace(0.0, 3 * RHO, N)
    return {"event, t0 +- 2 tE": event, "across the source, u in [0, 3 rho]": crossing}


def block(f, calls):
    # Processor time of this process: on a shared machine, the time other
    # processes hold the cores is not counted against either form.
    start = time.process_time()
    for _ in range(calls):
        f()
    return (time.process_time() - start) / calls


def measure(raw, layer, repeats, calls):
    raw(), layer()  # warm up
    ratios, raw_times = [], []
    for i in range(repeats):
        if i % 2:
            b = block(layer, calls)
            a = block(raw, calls)
        else:
            a = block(raw, calls)
            b = block(layer, calls)
        ratios.append(b / a)
        raw_times.append(a)
    return statistics.median(raw_times), ratios


def accuracy():
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
    from support import references
    from support.events import evaluate

    print(f"{'family':12} {'rows':>5} {'worst relative error':>21}  at")
    for family in references.families("events"):
        errors = [(references.relative_error(float(evaluate(row)), row), row)
                  for row in references.rows("events", family)]
        worst, row = max(errors, key=lambda e: e[0])
        print(f"{family:12} {len(errors):5d} {worst:21.2g}  {row.function}{row.args}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=15)
    parser.add_argument("--accuracy", action="store_true", help="errors against the 40-digit table instead")
    args = parser.parse_args()
    if args.accuracy:
        accuracy()
        return
    print(f"{'curve':36} {'source':14} {'raw call(s)':>12} {'overhead: median':>17} {'range':>18}")
    for name, u in curves().items():
        l = u / RHO
        cases = {
            "uniform": (lambda: quorvine.witt_mao_magnification(l, 1.0, RHO),
                        lambda: qe.magnification(u, RHO), 200),
            "Gamma = 0.4": (lambda: (quorvine.witt_mao_magnification(l, 1.0, RHO),
                                     quorvine.integrated_heyrovsky_magnification(l, 1.0, RHO)),
                            lambda: qe.magnification(u, RHO, gamma=0.4), 20),
        }
        for source, (raw, layer, calls) in cases.items():
            raw_time, ratios = measure(raw, layer, args.repeats, calls)
            over = [100 * (r - 1) for r in ratios]
            print(f"{name:36} {source:14} {raw_time * 1e6:9.0f} us {statistics.median(over):+16.1f}% "
                  f"{min(over):+8.1f}% .. {max(over):+.1f}%")


if __name__ == "__main__":
    main()
