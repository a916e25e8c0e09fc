"""examples/survey.py on a two-process LocalCluster (its own, and one reached
by --scheduler) with a few events: the table it writes equals, value for value,
the same fits made in this process; the shutdown prints nothing."""
import csv
import importlib.util
import re
import subprocess
import sys
from pathlib import Path

import pytest

distributed = pytest.importorskip("distributed")
pytest.importorskip("scipy")

SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "survey.py"
EVENTS, POINTS = 4, 150
_spec = importlib.util.spec_from_file_location("survey", SCRIPT)
survey = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(survey)


@pytest.fixture(scope="module")
def scheduler():
    """A running cluster of two worker processes, for --scheduler."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        yield cluster.scheduler_address


@pytest.fixture(scope="module")
def in_process():
    """The rows of the same events fitted here, as the CSV writes them."""
    rows = [survey.fit_event(seed, POINTS, 0.01) for seed in range(EVENTS)]
    return [{k: ("" if k not in row else str(row[k])) for k in survey.FIELDS if k != "seconds"} for row in rows]


@pytest.mark.parametrize("cluster", ["own LocalCluster", "--scheduler"])
def test_survey_table_equals_the_fits_made_in_process(cluster, tmp_path, request, in_process):
    if cluster == "--scheduler":
        address = request.getfixturevalue("scheduler")
        where, said = ["--scheduler", address], f"on the cluster at {address}"
    else:
        where, said = ["--workers", "2"], "on a LocalCluster of 2 worker processes"
    out = tmp_path / "events.csv"
    done = subprocess.run(
        [sys.executable, str(SCRIPT), "--events", str(EVENTS), "--points", str(POINTS), *where, "--out", str(out)],
        cwd=tmp_path, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""  # no traceback or warning at shutdown
    lines = done.stdout.splitlines()
    assert re.fullmatch(rf"{EVENTS} events fitted {re.escape(said)} in \d+\.\d s \(\d\.\d\d\d s of work per event\)",
                        lines[0])
    assert re.fullmatch(rf"\d of {EVENTS} fits converged; pulls \(fit - true\)/error over them:", lines[1])
    assert [line.split()[0] for line in lines[3:7]] == ["t0", "u0", "tE", "rho"]
    assert lines[-1] == f"table of every event written to {out}"
    with open(out, newline="") as f:
        table = list(csv.DictReader(f))
    assert [float(row.pop("seconds")) > 0 for row in table] == [True] * EVENTS
    assert table == in_process


def test_fits_find_the_crossing_events():
    # Each event's fit is good (chi^2 per point near 1) and rho within 4 errors.
    for seed in range(3):
        row = survey.fit_event(seed, 300, 0.01)
        assert row["status"] == "ok" and row["chi2"] / 300 < survey.GOOD_CHI2_PER_POINT, row
        assert abs(row["rho_fit"] - row["rho_true"]) < 4 * row["rho_error"], row
