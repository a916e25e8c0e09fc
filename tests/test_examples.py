"""The examples as a reader runs them: what they print, and where they write."""
import math
import subprocess
import sys
from pathlib import Path

import pytest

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


def test_light_curve_writes_to_the_working_directory_by_default(tmp_path):
    pytest.importorskip("matplotlib")
    docs_picture = EXAMPLES.parent / "docs" / "light_curve.png"
    before = docs_picture.stat().st_mtime_ns if docs_picture.exists() else None
    out = run("light_curve.py", "--points", "101", cwd=tmp_path)
    assert (tmp_path / "light_curve.png").read_bytes().startswith(b"\x89PNG")
    assert (docs_picture.stat().st_mtime_ns if docs_picture.exists() else None) == before
    assert out.splitlines()[0] == "wrote light_curve.png"
    peaks = {line[:58].strip(): float(line[58:]) for line in out.splitlines()[2:]}
    # The peaks docs/numerics.md quotes: 333 (point source), 195 (uniform), 210 (limb-darkened).
    assert [round(a) for a in peaks.values()] == [333, 195, 210, 210]
    assert list(peaks) == ["point source", "uniform disk", "limb-darkened u = 0.6 (Γ = 0.5), disk route",
                           "limb-darkened u = 0.6 (Γ = 0.5), ring route (reference)"]


def test_light_curve_output_option(tmp_path):
    pytest.importorskip("matplotlib")
    out = run("light_curve.py", "--points", "51", "--output", "pictures/curve.png", cwd=tmp_path)
    assert out.splitlines()[0] == "wrote pictures/curve.png"
    assert (tmp_path / "pictures" / "curve.png").is_file()
    assert not (tmp_path / "light_curve.png").exists()
