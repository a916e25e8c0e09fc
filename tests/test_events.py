"""quorvine_events, the NumPy layer in the field's conventions: its values
against the 40-digit table tests/data/events.txt (uniform and limb-darkened
disks by u in Einstein radii, both coefficient conventions, the point source,
light curves), the refusals with their exact texts before any compiled call,
broadcasting and the calls it makes, and its typing."""
import importlib.metadata
import math
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest

import quorvine
import quorvine_events as qe
from support import references
from support.events import evaluate

# Bounds a few times the worst relative errors measured over the table, which
# python3 benchmarks/bench_events.py --accuracy prints (the hardest: the
# limb-darkened u_ld = 1 just outside the limb).
TOLERANCE = {"uniform": 2e-15, "u_ld": 3e-15, "gamma": 3e-15, "point": 4e-16, "light_curve": 1e-15}


@pytest.mark.parametrize("family", references.families("events"))
def test_against_40_digit_references(family):
    errors = []
    for row in references.rows("events", family):
        got = evaluate(row)
        assert isinstance(got, np.ndarray) and got.dtype == np.float64 and got.shape == ()
        errors.append((references.relative_error(float(got), row), row, float(got)))
    references.assert_worst_within(errors, TOLERANCE[family])


@pytest.mark.parametrize("family", ["uniform", "u_ld", "gamma"])
def test_one_call_over_arrays_equals_the_table_row_by_row(family):
    # The table's separations at each rho and coefficient as one array: the same
    # bits as one Python float at a time (a path of its own, without NumPy's
    # passes; the compiled functions do not depend on their neighbours).
    groups = {}
    for r in references.rows("events", family):
        groups.setdefault(r.args[1:], []).append(r)
    for (rho, coefficient), rows in groups.items():
        u = np.array([r.args[0] for r in rows])
        kwargs = {"gamma": coefficient} if family == "gamma" else {"u_ld": coefficient} if coefficient else {}
        together = qe.magnification(u, rho, **kwargs)
        assert together.tolist() == [float(evaluate(r)) for r in rows], (rho, coefficient)
        # In short calls too (up to 16 values, taken one by one in Python floats).
        for start in range(0, u.size, 5):
            piece = slice(start, start + 5)
            for form in (u[piece], u[piece].tolist()):
                assert qe.magnification(form, rho, **kwargs).tolist() == together[piece].tolist(), (rho, coefficient)


@pytest.mark.reference
@pytest.mark.parametrize("u, rho, c", [(0.0, 0.015, 0.5), (0.012, 0.015, 0.5), (0.015, 0.015, 0.3),
                                       (0.02, 0.015, 1.0), (2.0, 1.0, 0.6)])
def test_reference_against_a_2d_integral_about_the_lens(u, rho, c):
    import mpmath as mp
    from support.event_reference import event_disk, lens_centred_mean
    with mp.workdps(25):
        assert abs(event_disk(u, rho, c) / lens_centred_mean(u, rho, c) - 1) < mp.mpf(10) ** -19


# ---- refusals -------------------------------------------------------------------

RHO_TEXT = "rho must be a finite number >= 0 (Einstein radii; 0 is a point source), got "
U_TEXT = "u must be a number >= 0 (Einstein radii), got "
REFUSALS = [
    # (function, args, kwargs, exception, text)
    ("magnification", (-0.1, 0.01), {}, ValueError, U_TEXT + "-0.1"),
    ("magnification", ([0.1, math.nan], 0.01), {}, ValueError, U_TEXT + "nan at index 1"),
    ("magnification", ([[0.1, 0.2], [0.3, -1]], 0.01), {}, ValueError, U_TEXT + "-1.0 at index (1, 1)"),
    ("magnification", (0.1, -0.01), {}, ValueError, RHO_TEXT + "-0.01"),
    ("magnification", (0.1, math.nan), {}, ValueError, RHO_TEXT + "nan"),
    ("magnification", (0.1, math.inf), {}, ValueError, RHO_TEXT + "inf"),
    ("magnification", (0.1, [0.01, -1e-250]), {}, ValueError, RHO_TEXT + "-1e-250 at index 1"),
    ("magnification", (0.1, [[0.01], [math.inf]]), {}, ValueError, RHO_TEXT + "inf at index (1, 0)"),
    ("magnification", (0.1, 0.01), {"gamma": 1.5}, ValueError,
     "gamma must be in [0, 1] (limb darkening with I >= 0 at the limb), got 1.5"),
    ("magnification", (0.1, 0.01), {"gamma": math.nan}, ValueError,
     "gamma must be in [0, 1] (limb darkening with I >= 0 at the limb), got nan"),
    ("magnification", (0.1, 0.01), {"u_ld": -0.2}, ValueError,
     "u_ld must be in [0, 1] (limb darkening with I >= 0 at the limb), got -0.2"),
    ("magnification", (0.1, 0.01), {"gamma": 0.4, "u_ld": 0.5}, ValueError,
     "give gamma or u_ld, not both (got gamma = 0.4, u_ld = 0.5)"),
    ("magnification", ("0.1", 0.01), {}, TypeError, "u must be a real number or an array of real numbers, not str"),
    ("magnification", ([1 + 2j], 0.01), {}, TypeError,
     "u must be a real number or an array of real numbers, not an array of complex128"),
    ("magnification", (0.1, 0.01), {"gamma": [0.4]}, TypeError,
     "gamma must be a single number, got an array of shape (1,)"),
    ("point_source_magnification", (-1e-300,), {}, ValueError, U_TEXT + "-1e-300"),
    ("magnification", (np.float64(-0.1), 0.01), {}, ValueError, U_TEXT + "-0.1"),
    ("magnification", ([0.1, "0.2"], 0.01), {}, TypeError,
     "u must be a real number or an array of real numbers, not an array of <U32"),
    ("light_curve", ([0.0, 1.0, math.nan], 0.0, 0.1, 20.0, 0.01), {}, ValueError,
     "t must be a number (not NaN), got nan at index 2"),
    ("light_curve", (math.nan, 0.0, 0.1, 20.0, 0.01), {}, ValueError, "t must be a number (not NaN), got nan"),
    ("light_curve", (np.array([[0.0], [math.nan]]), 0.0, 0.1, 20.0, 0.01), {}, ValueError,
     "t must be a number (not NaN), got nan at index (1, 0)"),
    ("light_curve", ([0.0, "1"], 0.0, 0.1, 20.0, 0.01), {}, TypeError,
     "t must be a real number or an array of real numbers, not an array of <U32"),
    ("light_curve", (0.0, math.inf, 0.1, 20.0, 0.01), {}, ValueError, "t0 must be a finite number, got inf"),
    ("light_curve", (0.0, 0.0, math.nan, 20.0, 0.01), {}, ValueError, "u0 must be a finite number, got nan"),
    ("light_curve", (0.0, 0.0, 0.1, 0.0, 0.01), {}, ValueError, "tE must be a finite number > 0, got 0.0"),
    ("light_curve", (0.0, 0.0, 0.1, -20, 0.01), {}, ValueError, "tE must be a finite number > 0, got -20.0"),
    ("light_curve", (0.0, 0.0, 0.1, math.inf, 0.01), {}, ValueError, "tE must be a finite number > 0, got inf"),
    ("light_curve", (0.0, 0.0, 0.1, 20.0, -0.01), {}, ValueError, RHO_TEXT + "-0.01"),
    ("light_curve", (0.0, 0.0, 0.1, 20.0, 0.01), {"u_ld": 1.01}, ValueError,
     "u_ld must be in [0, 1] (limb darkening with I >= 0 at the limb), got 1.01"),
]


@pytest.fixture
def compiled_calls(monkeypatch):
    """The compiled functions quorvine_events uses, replaced by recorders that
    call the real ones: the list of (name, len(l), rho) of every call."""
    calls = []
    for name in ("witt_mao_magnification", "integrated_heyrovsky_magnification"):
        real = getattr(quorvine, name)

        def recorder(l, re, rstar, _real=real, _name=name):
            calls.append((_name, len(l), rstar / re))
            return _real(l, re, rstar)

        monkeypatch.setattr(quorvine, name, recorder)
    return calls


@pytest.mark.parametrize("function, args, kwargs, exception, text", REFUSALS,
                         ids=[r[-1][:40] for r in REFUSALS])
def test_refusals_name_the_parameter_before_any_compiled_call(function, args, kwargs, exception, text,
                                                              compiled_calls):
    with pytest.raises(exception) as info:
        getattr(qe, function)(*args, **kwargs)
    assert str(info.value) == text
    assert compiled_calls == []


# The ends of the domain: nothing valid ends in a fault, NaN or a value below 1;
# the magnification is finite wherever it is below the largest double (about
# 2/rho at the centre of the smallest sources, 1/u far from them).
RHOS = [5e-324, 1e-310, 1e-300, 1e-250, 1e-200, 1e-100, 1e-20, 1e-8, 1e-3, 1.0, 1e3, 1e100, 1.7e308]


@pytest.mark.parametrize("rho", RHOS)
@pytest.mark.parametrize("coefficient", [{}, {"u_ld": 0.5}, {"u_ld": 0.6}, {"u_ld": 1.0}, {"gamma": 0.4}],
                         ids=["uniform", "u_ld=0.5", "u_ld=0.6", "u_ld=1", "gamma=0.4"])
def test_ends_of_the_domain_give_magnifications(rho, coefficient):
    multiples = np.array([0.0, 0.5, 1 - 2.0**-52, 1.0, 1 + 2.0**-52, 2.0, 3.0, 1e3, 1e8, 1e300])
    with np.errstate(over="ignore"):
        near_rho = np.minimum(rho * multiples, 1.7976931348623157e308)
    u = np.concatenate([[0.0, 1e-300, 1e-200, 1.0, 1e10, 1e300, 1.7976931348623157e308, math.inf], near_rho])
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no floating-point warning either
        a = qe.magnification(u, rho, **coefficient)
    assert (a >= 1 - 3e-15).all(), (u[~(a >= 1 - 3e-15)], a[~(a >= 1 - 3e-15)])
    # Infinite exactly where the magnification, at least 1/u and about 2/rho at
    # the centre (2.36/rho for u_ld = 1), passes the largest double.
    closest = np.maximum(u, rho)
    assert np.isfinite(a[closest >= 1.5e-308]).all()
    assert np.isinf(a[closest < 1e-308]).all()
    # Far out, the point source: u = inf and u/rho beyond the largest double give 1.
    assert a[u == math.inf].tolist() == [1.0]


def test_point_source_ends():
    u = [0.0, 5e-324, 1e-300, 1e154, 1e300, math.inf]
    assert qe.point_source_magnification(u).tolist() == [math.inf, math.inf, 1 / 1e-300, 1.0, 1.0, 1.0]


# ---- conventions, broadcasting and the calls made ----------------------------------

def test_rho_zero_is_the_point_source():
    u = np.array([0.0, 1e-3, 0.3, 1.0, 40.0])
    point = qe.point_source_magnification(u)
    for coefficient in ({}, {"gamma": 0.4}, {"u_ld": 1.0}):
        assert qe.magnification(u, 0.0, **coefficient).tolist() == point.tolist()
    # Short calls (Python floats, one value at a time) against the long form.
    u = np.concatenate([[5e-324, 1e-300, 1 - 2**-53, 1.0, 1 + 2**-52, 1e300, math.inf], np.linspace(1e-3, 3.0, 40)])
    point = qe.point_source_magnification(u)
    for start in range(0, u.size, 7):
        piece = slice(start, start + 7)
        for form in (u[piece], u[piece].tolist()):
            assert qe.magnification(form, 0.0).tolist() == point[piece].tolist()


def test_coefficient_zero_is_the_uniform_disk_without_the_second_call(compiled_calls):
    u = [0.0, 0.01, 0.1]
    uniform = qe.magnification(u, 0.015)
    assert qe.magnification(u, 0.015, gamma=0.0).tolist() == uniform.tolist()
    assert qe.magnification(u, 0.015, u_ld=0.0).tolist() == uniform.tolist()
    assert [name for name, *_ in compiled_calls] == ["witt_mao_magnification"] * 3


def test_gamma_and_u_ld_are_one_law():
    # u_ld = 3 Gamma / (2 + Gamma): Gamma = 0.5 is u_ld = 0.6, Gamma = 1 is u_ld = 1.
    u = np.array([0.0, 0.01, 0.015, 0.02, 0.1])
    for gamma, u_ld in [(0.5, 0.6), (1.0, 1.0), (0.4, 0.5)]:
        np.testing.assert_allclose(qe.magnification(u, 0.015, gamma=gamma),
                                   qe.magnification(u, 0.015, u_ld=u_ld), rtol=4e-16, atol=0)


def test_limb_darkening_takes_the_ring_route_once_per_distinct_rho(compiled_calls):
    u = np.array([[0.001, 0.01, 0.1]])
    rho = np.array([[0.015], [0.03], [0.015], [0.0]])
    a = qe.magnification(u, rho, gamma=0.4)
    assert a.shape == (4, 3)
    # rho = 0 costs no call; each of the two others one call of each route, for
    # all of their separations together.
    assert sorted(compiled_calls) == [("integrated_heyrovsky_magnification", 3, 0.03),
                                      ("integrated_heyrovsky_magnification", 6, 0.015),
                                      ("witt_mao_magnification", 3, 0.03),
                                      ("witt_mao_magnification", 6, 0.015)]
    for i, j in np.ndindex(a.shape):
        assert a[i, j] == qe.magnification(u[0, j], rho[i, 0], gamma=0.4)


def test_shapes_and_types():
    assert qe.magnification(0.1, 0.01).shape == ()
    assert qe.magnification([], 0.01).shape == (0,)
    assert qe.magnification(np.zeros((2, 0)), [[0.01], [0.02]]).shape == (2, 0)
    assert qe.magnification(np.float32(0.1), 1).dtype == np.float64
    assert qe.magnification(range(3), [0.5]).shape == (3,)
    assert qe.light_curve(np.zeros((2, 3)), 0.0, [0.1, 0.2, 0.3], 20.0, 0.01).shape == (2, 3)
    # The short forms keep the shapes of the general path.
    assert qe.magnification(np.array(0.1), 0.01).shape == ()
    assert qe.magnification(np.float64(0.1), 0.01, gamma=0.4).shape == ()
    assert qe.magnification(np.full((2, 3), 0.1), 0.01).shape == (2, 3)
    assert qe.light_curve(0.5, 0.0, 0.1, 20.0, 0.01).shape == ()
    assert qe.light_curve(np.array(0.5), 0.0, 0.1, 20.0, 0.01).shape == ()
    assert qe.light_curve(np.zeros((2, 3)), 0.0, 0.1, 20.0, 0.01).shape == (2, 3)


@pytest.mark.parametrize("call", [lambda: qe.magnification([0.1, 0.2], 0.01),
                                  lambda: qe.magnification([0.1, 0.2], 0.01, gamma=0.4),
                                  lambda: qe.magnification(np.zeros((2, 2)), 0.01),
                                  lambda: qe.light_curve([0.0, 1.0], 0.0, 0.1, 20.0, 0.01),
                                  lambda: qe.point_source_magnification([0.1, 0.2]),
                                  lambda: qe.magnification(np.linspace(0.0, 0.1, 40), 0.01, gamma=0.4),
                                  lambda: qe.light_curve(np.linspace(-1.0, 1.0, 40), 0.0, 0.1, 20.0, 0.01),
                                  lambda: qe.light_curve(0.5, 0.0, 0.1, 20.0, 0.01, gamma=0.4)],
                         ids=["uniform", "limb-darkened", "2-d", "light curve", "point source",
                              "limb-darkened, long", "light curve, long", "light curve, one time"])
def test_results_are_writable_arrays_of_their_own(call):
    # A fitter scales the result in place (A *= fs); no later call may change it.
    a = call()
    first = a.copy()
    a *= 2.0
    assert a.tolist() == (2.0 * first).tolist()
    call()
    assert a.tolist() == (2.0 * first).tolist()


def test_light_curve_is_the_magnification_on_the_trajectory():
    t = np.linspace(-3.0, 3.0, 61)
    tau = (t - 0.5) / 20.0
    u = np.sqrt(0.008 * 0.008 + tau * tau)
    a = qe.light_curve(t, 0.5, 0.008, 20.0, 0.015, gamma=0.4)
    assert a.tolist() == qe.magnification(u, 0.015, gamma=0.4).tolist()
    # Where the squares would leave the normal doubles, u by hypot: a point
    # lens crossed head-on (u0 = 0) keeps u = |tau| down to the subnormals.
    for u0, times in [(0.0, np.array([-1e-300, 0.0, 5e-324, 1e-10])), (1e-200, np.array([0.0, 1e-190])),
                      (1e160, np.array([0.0, 1e170]))]:
        expected = qe.magnification(np.hypot(times / 20.0, u0), 0.0)
        assert qe.light_curve(times, 0.0, u0, 20.0, 0.0).tolist() == expected.tolist()
    # In short calls (up to 16 times, in Python floats) the same bits; a single
    # time takes u by NumPy's hypot, as the general path does for it.
    # (-0.366, -0.16 and 0.083: where math.hypot, here, rounds otherwise.)
    single = np.array(t[::3].tolist() + [-0.366, -0.16, 0.083])
    for rho, coefficient in [(0.015, {"gamma": 0.4}), (0.015, {}), (0.0, {})]:
        whole = qe.light_curve(t, 0.5, 0.008, 20.0, rho, **coefficient)
        for start in range(0, t.size, 7):
            piece = slice(start, start + 7)
            for form in (t[piece], t[piece].tolist()):
                assert qe.light_curve(form, 0.5, 0.008, 20.0, rho, **coefficient).tolist() == whole[piece].tolist()
        each = qe.magnification(np.hypot((single - 0.5) / 20.0, 0.008), rho, **coefficient)
        assert [float(qe.light_curve(time, 0.5, 0.008, 20.0, rho, **coefficient))
                for time in single.tolist()] == each.tolist(), (rho, coefficient)
    # Parameters given as arrays (another path) give the same bits.
    assert qe.light_curve(t, np.array(0.5), np.array([0.008]), np.float32(20.0), [0.015],
                          gamma=0.4).tolist() == a.tolist()
    # Only |u0| enters; the curve is symmetric about t0; far away it is 1.
    assert qe.light_curve(t, 0.5, -0.008, 20.0, 0.015, gamma=0.4).tolist() == a.tolist()
    assert qe.light_curve(1.0 - t, 0.5, 0.008, 20.0, 0.015, gamma=0.4).tolist() == a.tolist()
    assert qe.light_curve([-math.inf, math.inf], 0.0, 0.1, 20.0, 0.015).tolist() == [1.0, 1.0]


def test_version_is_the_distribution_version():
    assert qe.__version__ == importlib.metadata.version("quorvine")


def test_docstring_examples_run():
    import doctest
    failures, tried = doctest.testmod(qe, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert (failures, tried > 5) == (0, True)


def test_mypy_strict_accepts_the_module_and_its_use(tmp_path):
    pytest.importorskip("mypy")
    where = Path(qe.__file__).resolve().parent
    if not (where / "py.typed").is_file():
        pytest.skip("quorvine_events is imported from a source tree; py.typed comes with `pip install .`")
    (tmp_path / "use.py").write_text(
        "import numpy as np\n"
        "import numpy.typing as npt\n"
        "import quorvine_events as qe\n\n"
        "a: npt.NDArray[np.float64] = qe.magnification(np.linspace(0, 1, 5), 0.01, gamma=0.4)\n"
        "b: npt.NDArray[np.float64] = qe.light_curve([0.0, 1.0], 0, -0.1, 20, 0.0, u_ld=0.5)\n"
        "c: npt.NDArray[np.float64] = qe.point_source_magnification(2)\n"
        "v: str = qe.__version__\n")
    # The module itself (installed code is otherwise not reported on), then a caller.
    for target in (["-p", "quorvine_events"], ["use.py"]):
        done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--no-color-output",
                               "--cache-dir", str(tmp_path / "cache"), *target],
                              cwd=tmp_path, capture_output=True, text=True, timeout=600)
        assert (done.returncode, done.stdout + done.stderr) == (0, ""), target
