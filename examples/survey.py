"""A survey's events fitted on a Dask cluster, one event per task.

Each task simulates one event in which the lens crosses the source, from its
own seed (rho from 0.001 to 0.05 Einstein radii, u0 up to 1.5 rho, tE from 5
to 60 days, linear limb darkening Gamma = 0.4; a survey's cadence over
t0 +- 3 tE and follow-up points over the crossing), fits (t0, u0, tE, rho) with
scipy.optimize.least_squares, the source and blend fluxes solved linearly, and
returns one row: true and fitted parameters with their errors, chi^2, the time
the fit took.  The rows are gathered into a table, summarised on the screen
(the pulls (fit - true)/error of each parameter over all events) and written
to a CSV file.

From a source checkout (quorvine is not on the package index):

    python3 -m pip install ".[distributed]"
    python3 examples/survey.py                                  # 200 events, LocalCluster
    python3 examples/survey.py --events 2000 --scheduler tcp://host:8786
    python3 examples/survey.py --in-process                     # the same fits without Dask

Without --scheduler the script starts a LocalCluster of one single-threaded
worker process per processor and closes it at the end.  With --scheduler it
uses a running cluster; install quorvine the same way on every worker machine
(pip install ".[distributed]" in a checkout, or the wheel that `python3 -m
build` makes).  Each task runs on the worker's calling thread only.
"""
import argparse
import csv
import logging
import os
import sys
import time
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

import quorvine_events as qe

try:
    from dask.distributed import Client, LocalCluster, as_completed
except ImportError as missing:
    sys.exit(f"{missing.name} is missing: python3 -m pip install \".[distributed]\" in the quorvine checkout")

GAMMA = 0.4
NAMES = ["t0", "u0", "tE", "rho"]
FIELDS = (["event"] + [f"{n}_true" for n in NAMES] + [f"{n}_fit" for n in NAMES] + [f"{n}_error" for n in NAMES]
          + ["chi2", "points", "starts", "seconds", "status"])


# ---- one event: simulate, fit ------------------------------------------------------

def simulate(seed, points, noise):
    """The true parameters and the data (t, flux, sigma) of event number seed."""
    rng = np.random.default_rng(seed)
    rho = 10 ** rng.uniform(-3.0, -1.3)
    truth = {"t0": rng.uniform(-10.0, 10.0), "u0": rho * rng.uniform(0.0, 1.5),
             "tE": 10 ** rng.uniform(np.log10(5.0), np.log10(60.0)), "rho": rho}
    t0, u0, te, rho = truth.values()
    # Two thirds of the points from the survey's cadence, the rest from the
    # follow-up that the alert of a high-magnification event brings, over the
    # crossing of the source (it lasts at most 2 rho tE).
    survey = 2 * points // 3
    t = np.sort(np.concatenate([rng.uniform(t0 - 3 * te, t0 + 3 * te, survey),
                                rng.uniform(t0 - 2 * rho * te, t0 + 2 * rho * te, points - survey)]))
    fs, fb = 1.0, rng.uniform(0.0, 1.0)
    flux = fs * qe.light_curve(t, t0, u0, te, rho, gamma=GAMMA) + fb
    sigma = noise * flux
    return truth, t, flux + sigma * rng.standard_normal(points), sigma


def fluxes(a, flux, sigma):
    """Source and blend fluxes minimising chi^2 for the magnifications a."""
    w = 1.0 / sigma**2
    s_aa, s_a, s_1 = (w * a * a).sum(), (w * a).sum(), w.sum()
    s_af, s_f = (w * a * flux).sum(), (w * flux).sum()
    det = s_aa * s_1 - s_a * s_a
    return (s_1 * s_af - s_a * s_f) / det, (s_aa * s_f - s_a * s_af) / det


def residuals(theta, t, flux, sigma):
    a = qe.light_curve(t, *theta, gamma=GAMMA)
    fs, fb = fluxes(a, flux, sigma)
    return (flux - fs * a - fb) / sigma


# Starts tried in turn, as factors of the first guess of (u0, rho), until a fit
# reaches chi^2 < 1.2 per point (1 % noise: chi^2 per point is 1 +- 0.06 for
# 600 points at the true parameters): a finite source has local minima where
# the lens misses the source or crosses it elsewhere.
STARTS = [(1.0, 1.0), (0.5, 0.5), (2.0, 2.0), (0.5, 2.0), (2.0, 0.5)]
GOOD_CHI2_PER_POINT = 1.2
# Bounds keep the steps where the model is defined and the light curve is not
# flat (a source of an Einstein radius or more would smear it out).
BOUNDS = ([-np.inf, 0.0, 1e-3, 0.0], [np.inf, 1.0, np.inf, 1.0])


def best_fit(t, flux, sigma, guess):
    """The least-squares fit of lowest chi^2 over the starts tried, and their number."""
    best = None
    for tried, (f_u0, f_rho) in enumerate(STARTS, 1):
        start = [guess[0], min(guess[1] * f_u0, 1.0), guess[2], min(guess[3] * f_rho, 1.0)]
        result = least_squares(residuals, start, args=(t, flux, sigma), method="trf", x_scale="jac",
                               bounds=BOUNDS)
        if best is None or result.cost < best.cost:
            best = result
        if 2 * best.cost < GOOD_CHI2_PER_POINT * t.size:
            break
    return best, tried


def fit_event(seed, points, noise):
    """One task: the row of event number seed."""
    start_clock = time.perf_counter()
    truth, t, flux, sigma = simulate(seed, points, noise)
    row = {"event": seed, **{f"{n}_true": v for n, v in truth.items()}, "points": points}
    # A first guess as a look at the data gives it: the brightest point for t0,
    # u0, tE and rho a factor of up to 1.5 off.
    rng = np.random.default_rng(10**6 + seed)
    guess = [t[np.argmax(flux)], *(v * 1.5 ** rng.uniform(-1, 1) for v in list(truth.values())[1:])]
    try:
        result, row["starts"] = best_fit(t, flux, sigma, guess)
        # Errors from J^T J of the four parameters (the fluxes solved for at each point).
        errors = np.sqrt(np.diag(np.linalg.inv(result.jac.T @ result.jac)))
        row.update({f"{n}_fit": v for n, v in zip(NAMES, result.x)})
        row.update({f"{n}_error": v for n, v in zip(NAMES, errors)})
        row["chi2"] = 2 * result.cost
        row["status"] = "ok" if result.success else result.message
    except (ValueError, np.linalg.LinAlgError) as e:
        row["status"] = f"failed: {e}"
    row["seconds"] = time.perf_counter() - start_clock
    return row


# ---- the survey on the cluster ---------------------------------------------------------

def run_survey(client, events, points, noise, progress=False):
    """One task per event; the rows in the order of the events."""
    futures = [client.submit(fit_event, seed, points, noise, pure=False) for seed in range(events)]
    rows = []
    for done, future in enumerate(as_completed(futures), 1):
        rows.append(future.result())
        future.release()
        if progress and (done % max(1, events // 10) == 0 or done == events):
            print(f"  {done}/{events} events fitted", file=sys.stderr)
    return sorted(rows, key=lambda row: row["event"])


def summary(rows):
    """The lines printed: pulls of each parameter over the events fitted."""
    fitted = [r for r in rows if r["status"] == "ok"]
    lines = [f"{len(fitted)} of {len(rows)} fits converged; pulls (fit - true)/error over them:",
             f"{'parameter':>9} {'mean':>7} {'std':>6} {'|pull| < 1':>11} {'|pull| < 2':>11}"]
    for n in NAMES:
        pulls = np.array([(r[f"{n}_fit"] - r[f"{n}_true"]) / r[f"{n}_error"] for r in fitted])
        lines.append(f"{n:>9} {pulls.mean():7.2f} {pulls.std():6.2f} {np.mean(abs(pulls) < 1):11.0%} "
                     f"{np.mean(abs(pulls) < 2):11.0%}")
    lines.append(f"{'event':>5} {'u0':>8} {'rho':>8} {'rho fitted':>21} {'chi^2/points':>13}  (first 5 events)")
    for r in rows[:5]:
        fit = (f"{r['rho_fit']:.5f} ± {r['rho_error']:.1g}" if r["status"] == "ok" else r["status"][:21])
        chi2 = f"{r['chi2'] / r['points']:.2f}" if "chi2" in r else "-"
        lines.append(f"{r['event']:5d} {r['u0_true']:8.5f} {r['rho_true']:8.5f} {fit:>21} {chi2:>13}")
    return lines


def write_table(path, rows):
    with open(path, "w", newline="") as out:
        writer = csv.DictWriter(out, fieldnames=FIELDS, restval="")
        writer.writeheader()
        writer.writerows(rows)


def processors_available():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--events", type=int, default=200, help="number of events (default 200)")
    parser.add_argument("--points", type=int, default=600, help="data points per event (default 600)")
    parser.add_argument("--noise", type=float, default=0.01, help="relative flux error (default 0.01)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler (default: start a LocalCluster)")
    parser.add_argument("--workers", type=int, default=processors_available(),
                        help="LocalCluster worker processes (default: processors available)")
    parser.add_argument("--in-process", action="store_true",
                        help="fit the events one after another in this process, without Dask (for comparison)")
    parser.add_argument("--out", type=Path, default=Path("survey.csv"), help="table of results (default survey.csv)")
    parser.add_argument("--progress", action="store_true", help="report progress on standard error")
    args = parser.parse_args(argv)
    if args.events < 1 or args.points < 10 or args.workers < 1 or not args.noise > 0:
        parser.error("--events and --workers must be positive, --points at least 10, --noise > 0")
    return args


def main(argv=None):
    args = parse_arguments(argv)
    start = time.perf_counter()
    if args.in_process:
        rows = [fit_event(seed, args.points, args.noise) for seed in range(args.events)]
        where = "in this process, one after another"
    elif args.scheduler:
        with Client(args.scheduler) as client:
            rows = run_survey(client, args.events, args.points, args.noise, args.progress)
            where = f"on the cluster at {args.scheduler}"
    else:
        # The client closes before the cluster, and the cluster's own messages
        # below errors stay quiet, so that the shutdown prints nothing.
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
                Client(cluster) as client:
            rows = run_survey(client, args.events, args.points, args.noise, args.progress)
        where = f"on a LocalCluster of {args.workers} worker processes"
    seconds = time.perf_counter() - start
    fitting = sum(r["seconds"] for r in rows)
    print(f"{len(rows)} events fitted {where} in {seconds:.1f} s "
          f"({fitting / len(rows):.3f} s of work per event)")
    print("\n".join(summary(rows)))
    write_table(args.out, rows)
    print(f"table of every event written to {args.out}")


if __name__ == "__main__":
    main()
