"""A large grid of uniform-disk light curves computed on a Dask cluster.

The grid is Einstein radius x source radius x separation: for every pair
(re[i], rstar[j]) the curve quorvine.witt_mao_magnification(l, re[i], rstar[j]).
The (re, rstar) plane is cut into rectangular tiles; each tile is one Dask task
that calls quorvine.multi_witt_mao_magnification(l, re_tile, rstar_tile) on a
worker and returns the tile as a NumPy array.  The tiles are written into one
array of shape (len(re), len(rstar), len(l)) as they arrive, and the array is
saved with numpy.save; the three axes go beside it in an .npz file.

    pip install "quorvine[distributed]"
    python examples/distributed_grid.py --out grid.npy
    python examples/distributed_grid.py --scheduler tcp://host:8786 --out grid.npy

Without --scheduler the script starts a LocalCluster of worker processes on
this machine and stops it at the end.  With --scheduler it uses an existing
cluster, whose workers must have quorvine installed; set QUORVINE_NUM_THREADS
in the workers' environment to the cores each worker may use (quorvine's
thread pool otherwise takes every processor the worker process may run on).
"""
import argparse
import os
import sys
import time
from pathlib import Path

import numpy as np

import quorvine

try:
    from dask.distributed import Client, LocalCluster, as_completed
    from tqdm import tqdm
except ImportError as missing:
    sys.exit(f"{missing.name} is missing: pip install \"quorvine[distributed]\"")


def compute_tile(l, re, rstar):
    """One task: the curves of every (re, rstar) pair of a tile, as an array
    of shape (len(re), len(rstar), len(l))."""
    curves = quorvine.multi_witt_mao_magnification(l, re, rstar)
    return np.array(curves, dtype=np.float64).reshape(len(re), len(rstar), len(l))


def tiles(n_re, n_rstar, tile_re, tile_rstar):
    """The (re, rstar) plane cut into rectangles of at most tile_re x tile_rstar."""
    for i in range(0, n_re, tile_re):
        for j in range(0, n_rstar, tile_rstar):
            yield slice(i, min(i + tile_re, n_re)), slice(j, min(j + tile_rstar, n_rstar))


def compute_grid(client, l, re, rstar, tile=(8, 8), progress=True):
    """The grid of curves, shape (len(re), len(rstar), len(l)), computed as
    one task per tile on the cluster behind client."""
    re, rstar = np.asarray(re, dtype=np.float64), np.asarray(rstar, dtype=np.float64)
    grid = np.empty((len(re), len(rstar), len(l)))
    l_on_workers = client.scatter(np.asarray(l, dtype=np.float64).tolist(), broadcast=True)
    # Only as_completed holds the futures, so that a worker may drop a tile
    # as soon as it has been copied into the grid.
    pending, place = as_completed(with_results=True), {}
    for rows, cols in tiles(len(re), len(rstar), *tile):
        future = client.submit(compute_tile, l_on_workers, re[rows].tolist(),
                               rstar[cols].tolist(), pure=False)
        pending.add(future)
        place[future.key] = (rows, cols)
    with tqdm(total=len(re) * len(rstar), unit="curve", disable=not progress) as bar:
        for future, block in pending:
            grid[place[future.key]] = block
            bar.update(block.shape[0] * block.shape[1])
    return grid


def spaced(parser, option, values, spacing):
    """The axis of a (MIN, MAX, N) option, N values spaced by spacing."""
    low, high, n = values
    if n < 1 or n != int(n):
        parser.error(f"{option}: N must be a positive integer")
    return spacing(low, high, int(n))


def processors_available():
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--re", nargs=3, type=float, default=[0.5, 2.0, 32],
                        metavar=("MIN", "MAX", "N"),
                        help="Einstein radii, N log-spaced values (default: 0.5 2 32)")
    parser.add_argument("--rstar", nargs=3, type=float, default=[1e-3, 0.1, 64],
                        metavar=("MIN", "MAX", "N"),
                        help="source radii, same unit as --re, N log-spaced values "
                             "(default: 0.001 0.1 64)")
    parser.add_argument("--l", nargs=3, type=float, default=[0.0, 10.0, 2001],
                        metavar=("MIN", "MAX", "N"),
                        help="separations in source radii, N evenly spaced values "
                             "(default: 0 10 2001)")
    parser.add_argument("--tile", nargs=2, type=int, default=[8, 8], metavar=("NRE", "NRSTAR"),
                        help="re and rstar values per task (default: 8 8)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler (default: start a LocalCluster)")
    parser.add_argument("--workers", type=int, default=processors_available(),
                        help="LocalCluster worker processes (default: processors available)")
    parser.add_argument("--threads-per-worker", type=int, default=1,
                        help="quorvine threads in each LocalCluster worker (default: 1)")
    parser.add_argument("--out", type=Path, default=Path("grid.npy"),
                        help="where to save the grid (default: grid.npy)")
    parser.add_argument("--no-progress", action="store_true", help="no progress bar")
    args = parser.parse_args(argv)
    args.re = spaced(parser, "--re", args.re, np.geomspace)
    args.rstar = spaced(parser, "--rstar", args.rstar, np.geomspace)
    args.l = spaced(parser, "--l", args.l, np.linspace)
    if min(args.tile) < 1 or args.workers < 1 or args.threads_per_worker < 1:
        parser.error("--tile, --workers and --threads-per-worker must be positive")
    if args.out.suffix != ".npy":
        parser.error("--out must end in .npy")
    return args


def connect(args):
    """A client of the cluster that args name, and the LocalCluster to close
    afterwards (None for an existing cluster)."""
    if args.scheduler:
        return Client(args.scheduler), None
    # One task at a time per worker process; quorvine's own pool inside each
    # worker gets --threads-per-worker threads, read when the pool is built.
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                           dashboard_address=None,
                           env={"QUORVINE_NUM_THREADS": str(args.threads_per_worker)})
    return Client(cluster), cluster


def main(argv=None):
    args = parse_arguments(argv)
    client, cluster = connect(args)
    try:
        start = time.perf_counter()
        grid = compute_grid(client, args.l, args.re, args.rstar, tuple(args.tile),
                            progress=not args.no_progress)
        seconds = time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    np.save(args.out, grid)
    axes = args.out.with_suffix(".axes.npz")
    np.savez(axes, re=args.re, rstar=args.rstar, l=args.l)
    n_tasks = sum(1 for _ in tiles(len(args.re), len(args.rstar), *args.tile))
    print(f"{grid.shape[0]} x {grid.shape[1]} curves of {grid.shape[2]} points "
          f"in {n_tasks} tasks, {seconds:.1f} s")
    print(f"grid written to {args.out} (re, rstar, l); axes to {axes}")


if __name__ == "__main__":
    main()
