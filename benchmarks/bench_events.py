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
source, u in [0, 3 rho] (inside and near the source, where the compiled
calls cost the most).

The raw form is the compiled calls alone on an array l prepared beforehand,
returning their lists (what the layer adds includes the division l = u/rho);
with the event's times, quorvine_events.light_curve against the same raw calls
(the layer then adds the trajectory too). Beside it, for reference, the layer
against what a user of the raw functions writes by hand to get the same array
(the calls, numpy.array of each list, the formula).

Each repeat times a block of calls of each form (processor time), the order
rotated every repeat; the ratio of each repeat is printed as median and range.
Goals: at most +5 % with limb darkening, +30 % for the uniform disk, over the
raw calls.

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


U0, TE = 0.008, 20.0
U_LD = 3 * 0.4 / (2 + 0.4)  # Gamma = 0.4 as the linear coefficient u
BUILT_IN_FLUX = 2.5132741228717936  # what the built-in law divides by


def curves():
    """Separations u of each curve, and its times where it is a light curve."""
    t = np.linspace(-40.0, 40.0, N)
    event = np.sqrt(U0 * U0 + (t / TE) ** 2)
    crossing = np.linspace(0.0, 3 * RHO, N)
    return {"event, t0 +- 2 tE": (event, t), "across the source, u in [0, 3 rho]": (crossing, None)}


def block(f, calls):
    # Processor time of this process: on a shared machine, the time other
    # processes hold the cores is not counted against either form.
    start = time.process_time()
    for _ in range(calls):
        f()
    return (time.process_time() - start) / calls


def measure(forms, repeats, calls):
    """Processor time per call of each form, in blocks interleaved (the order
    rotated every repeat): the list of times of each form, by repeat."""
    for f in forms:
        f()  # warm up
    times = [[] for _ in forms]
    for i in range(repeats):
        for k in range(len(forms)):
            j = (i + k) % len(forms)
            times[j].append(block(forms[j], calls))
    return times


def by_hand(l, c):
    """What a user of the raw functions writes to get the same array: the
    calls, numpy.array of their lists and, with limb darkening, the formula."""
    uniform = np.array(quorvine.witt_mao_magnification(l, 1.0, RHO))
    if c == 0.0:
        return uniform
    built_in = np.array(quorvine.integrated_heyrovsky_magnification(l, 1.0, RHO))
    return (3 - 5 * c) / (3 - c) * uniform + 5 * c * BUILT_IN_FLUX / (np.pi * (3 - c)) * built_in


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
    print(f"{'curve':36} {'source':24} {'raw call(s)':>11} {'overhead: median':>16} {'range':>17}"
          f" {'vs by hand: median':>19} {'range':>17}")
    for name, (u, times) in curves().items():
        l = u / RHO
        cases = {
            "uniform": (lambda: quorvine.witt_mao_magnification(l, 1.0, RHO),
                        lambda: qe.magnification(u, RHO), lambda: by_hand(l, 0.0), 100),
            "Gamma = 0.4": (lambda: (quorvine.witt_mao_magnification(l, 1.0, RHO),
                                     quorvine.integrated_heyrovsky_magnification(l, 1.0, RHO)),
                            lambda: qe.magnification(u, RHO, gamma=0.4), lambda: by_hand(l, U_LD), 20),
        }
        if times is not None:
            cases["light curve, Gamma = 0.4"] = (
                cases["Gamma = 0.4"][0], lambda: qe.light_curve(times, 0.0, U0, TE, RHO, gamma=0.4),
                lambda: by_hand(np.sqrt(U0 * U0 + (times / TE) ** 2) / RHO, U_LD), 20)
        for source, (raw, layer, hand, calls) in cases.items():
            raw_times, layer_times, hand_times = measure([raw, layer, hand], args.repeats, calls)
            over = [100 * (b / a - 1) for a, b in zip(raw_times, layer_times)]
            hand_over = [100 * (b / a - 1) for a, b in zip(hand_times, layer_times)]
            print(f"{name:36} {source:24} {statistics.median(raw_times) * 1e6:8.0f} us "
                  f"{statistics.median(over):+15.1f}% {min(over):+7.1f}% .. {max(over):+.1f}% "
                  f"{statistics.median(hand_over):+18.1f}% {min(hand_over):+7.1f}% .. {max(hand_over):+.1f}%")

if __name__ == "__main__":
    main()
