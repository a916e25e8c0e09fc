"""The examples as a reader runs them: what they print, and where they write."""
import math
import subprocess
import sys
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parents[1] / "examples"


def run(script, *args, cwd):
    done = subprocess.run([sys.executable, str(EXAMPLES / script), *args], cwd=cwd,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_quickstart_time_column_is_in_einstein_times(tmp_path):
    # The first column is t/tE: one Einstein time from the peak the lens is about
    # one Einstein radius away and the magnification is about 1.34.
    lines = run("quickstart.py", cwd=tmp_path).splitlines()
    assert lines[0].split() == ["t/tE", "u", "l", "point", "source", "uniform", "disk"]
    rows = [[float(x) for x in line.split()] for line in lines[1:]]
    assert lines[-1] == "  1.00   1.0002   20.004       1.341498       1.341856"
    for t, u, l, point, _ in rows:
        exact = math.hypot(0.02, t)
        assert (u, l) == (round(exact, 4), round(exact / 0.05, 3))
        assert point == round((exact * exact + 2) / (exact * math.sqrt(exact * exact + 4)), 6)
    assert [t for t, *_ in rows] == sorted(t for t, *_ in rows)
    assert any(l < 1 for _, _, l, _, _ in rows) and any(l > 20 for _, _, l, _, _ in rows)
