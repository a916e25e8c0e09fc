"""examples/distributed_grid.py on a two-process LocalCluster: the grid it
saves equals, value for value, one local multi_witt_mao_magnification call."""
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import quorvine

distributed = pytest.importorskip("distributed")
pytest.importorskip("tqdm")

SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "distributed_grid.py"
# 3 x 5 curves in tiles of 2 x 2: six tasks, the last row and column of tiles
# cut short.  The separations cross the source (l < 1) and leave it.
GRID = ["--re", "0.5", "2", "3", "--rstar", "0.01", "0.3", "5", "--l", "0", "3", "41",
        "--tile", "2", "2"]


@pytest.fixture(scope="module")
def scheduler():
    """An existing cluster of two worker processes, for --scheduler."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        yield cluster.scheduler_address


@pytest.mark.parametrize("cluster", ["own LocalCluster", "--scheduler"])
def test_grid_equals_one_local_batch(cluster, tmp_path, request):
    if cluster == "--scheduler":
        where = ["--scheduler", request.getfixturevalue("scheduler")]
    else:
        where = ["--workers", "2"]
    out = tmp_path / "grid.npy"
    done = subprocess.run(
        [sys.executable, str(SCRIPT), *GRID, *where, "--out", str(out), "--no-progress"],
        cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    summary, written = done.stdout.splitlines()
    assert re.fullmatch(r"3 x 5 curves of 41 points in 6 tasks, \d+\.\d s", summary)
    assert written == f"grid written to {out} (re, rstar, l); axes to {tmp_path / 'grid.axes.npz'}"

    axes = np.load(tmp_path / "grid.axes.npz")
    np.testing.assert_array_equal(axes["re"], np.geomspace(0.5, 2.0, 3))
    np.testing.assert_array_equal(axes["rstar"], np.geomspace(0.01, 0.3, 5))
    np.testing.assert_array_equal(axes["l"], np.linspace(0.0, 3.0, 41))
    local = quorvine.multi_witt_mao_magnification(axes["l"], axes["re"], axes["rstar"])
    grid = np.load(out)
    assert grid.shape == (3, 5, 41)
    assert grid.reshape(15, 41).tolist() == local

