"""examples/fit_event.py as a reader runs it, in a fast mode (300 points, a
short emcee run): the fit finds the simulated event, its printed table and
picture, and its pieces (the fluxes solved linearly, the covariance)."""
import importlib.util
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

pytest.importorskip("scipy")
SCRIPT = Path(__file__).resolve().parents[1] / "examples" / "fit_event.py"
_spec = importlib.util.spec_from_file_location("fit_event", SCRIPT)
fit_event = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fit_event)

TRUTH = {"t0": 0.0, "u0": 0.008, "tE": 20.0, "rho": 0.015, "Fs": 1.0, "Fb": 0.2}
ROW = re.compile(r" *(\w+) +(\S+) +(\S+) +(\S+) +(\S+)")


def run(*args, cwd):
    done = subprocess.run([sys.executable, str(SCRIPT), *args], cwd=cwd, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    return done.stdout.splitlines()


def test_fit_finds_the_event_and_draws_it(tmp_path):
    pytest.importorskip("matplotlib")
    pytest.importorskip("emcee")
    lines = run("--points", "300", "--mcmc", "--walkers", "10", "--steps", "30", cwd=tmp_path)
    assert re.fullmatch(r"300 points, least squares: \d+ light curves in \d+\.\d\d s, "
                        r"chi\^2 = \d+\.\d for 294 degrees of freedom", lines[0])
    chi2 = float(re.search(r"chi\^2 = (\S+)", lines[0]).group(1))
    assert 294 - 4 * 24 < chi2 < 294 + 4 * 24  # chi^2 within 4 sigma of its 294 degrees of freedom
    assert lines[1].split() == ["parameter", "true", "fitted", "error", "(fit", "-", "true)/error"]
    for line, name in zip(lines[2:8], TRUTH):
        got, true, fitted, error, pull = ROW.fullmatch(line).groups()
        assert (got, float(true)) == (name, TRUTH[name])
        assert float(error) > 0 and abs(float(pull)) < 4, line
        assert abs((float(fitted) - TRUTH[name]) / float(error) - float(pull)) < 0.02, line
    assert re.fullmatch(r"emcee: 10 walkers x 30 steps in \d+\.\d s, mean acceptance 0\.\d\d; "
                        r"median and 16-84 % range, first quarter discarded", lines[8])
    assert [line.split()[0] for line in lines[9:13]] == ["t0", "u0", "tE", "rho"]
    assert lines[13:] == ["wrote fit_event.png"]
    assert (tmp_path / "fit_event.png").read_bytes().startswith(b"\x89PNG")


def test_no_plot_writes_nothing(tmp_path):
    lines = run("--points", "300", "--no-plot", cwd=tmp_path)
    assert len(lines) == 8 and list(tmp_path.iterdir()) == []


def test_fluxes_are_the_weighted_linear_fit():
    rng = np.random.default_rng(5)
    a = rng.uniform(1.0, 50.0, 40)
    sigma = rng.uniform(0.01, 0.1, 40)
    flux = 1.7 * a + 0.3 + sigma * rng.standard_normal(40)
    fs, fb = fit_event.fluxes(a, flux, sigma)
    design = np.column_stack([a, np.ones_like(a)]) / sigma[:, None]
    expected, *_ = np.linalg.lstsq(design, flux / sigma, rcond=None)
    np.testing.assert_allclose([fs, fb], expected, rtol=1e-12)


def test_invalid_walker_steps_have_probability_zero():
    t, flux, sigma = fit_event.simulate(60, 0.005, 3)
    good = fit_event.log_probability([0.0, 0.008, 20.0, 0.015], t, flux, sigma, 0.4)
    assert np.isfinite(good)
    for theta in ([0.0, 0.008, 20.0, -0.01], [0.0, 0.008, -20.0, 0.015], [np.nan, 0.008, 20.0, 0.015]):
        assert fit_event.log_probability(theta, t, flux, sigma, 0.4) == -np.inf
