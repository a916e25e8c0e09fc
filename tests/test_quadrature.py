"""Tanh-sinh quadrature (src/numeric/quadrature.hpp), tested natively: a small
probe program is compiled against the facility and prints, for each integrand of
a table, the estimate, the level it stopped at, and whether every node it was
given lay strictly inside the interval with positive distances to both ends."""
import math
import os
import shutil
import subprocess

import mpmath as mp
import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = r"""
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>
#include "numeric/quadrature.hpp"

using quorvine::numeric::tanh_sinh;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case { const char* name; double a, b; double (*f)(double, double, double); };

const Case kCases[] = {
    {"exp", 0.0, 1.0, [](double x, double, double) { return std::exp(x); }},
    {"inverse_sqrt_left", 0.0, 1.0, [](double, double xa, double) { return 1.0 / std::sqrt(xa); }},
    {"inverse_sqrt_right", 0.0, 1.0, [](double, double, double xb) { return 1.0 / std::sqrt(xb); }},
    {"log_left", 0.0, 1.0, [](double, double xa, double) { return std::log(xa); }},
    {"quarter_circle", 0.0, 1.0, [](double x, double, double xb) { return std::sqrt(xb * (1.0 + x)); }},
    {"limb_slope", 0.0, 1.0, [](double x, double, double xb) { return x / std::sqrt(xb * (1.0 + x)); }},
    {"log_near_end", 0.0, 1.0, [](double, double, double xb) { return std::log(xb + 1e-6); }},
    {"runge", -1.0, 1.0, [](double x, double, double) { return 1.0 / (1.0 + 25.0 * x * x); }},
    {"square_away_from_0", 2.0, 3.0, [](double x, double, double) { return x * x; }},
    {"narrow", 1.0, 1.0 + 1e-12, [](double x, double, double) { return x; }},
    // No double lies strictly inside: no node at all, and an integral of 0.
    {"denormal_width", 0.0, 5e-324, [](double, double, double) { return 1.0; }},
    // log(x - 1) from the rounded x: -inf where x rounds onto 1, counted as zero.
    {"log_rounded", 1.0, 2.0, [](double x, double, double) { return std::log(x - 1.0); }},
    {"all_nan", 0.0, 1.0, [](double, double, double) { return kNaN; }},
    {"all_inf", 0.0, 1.0, [](double, double, double) { return HUGE_VAL; }},
    {"empty", 0.5, 0.5, [](double, double, double) { return 1.0; }},
    {"reversed", 1.0, 0.0, [](double, double, double) { return 1.0; }},
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "threads") == 0) {
        // First use of the node tables from four threads at once.
        std::vector<double> got(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&got, i] { got[i] = tanh_sinh(kCases[0].f, 0.0, 1.0).value; });
        for (auto& t : threads) t.join();
        for (double v : got) std::printf("%.17g\n", v);
        return 0;
    }
    for (const Case& c : kCases) {
        static double a, b;
        static bool inside;
        static double (*f)(double, double, double);
        a = c.a, b = c.b, f = c.f, inside = true;
        const auto checked = [](double x, double xa, double xb) {
            if (!(xa > 0.0 && xb > 0.0 && x >= a && x <= b)) inside = false;
            return f(x, xa, xb);
        };
        const auto r = tanh_sinh(checked, c.a, c.b);
        std::printf("%s %.17g %d %d %d\n", c.name, r.value, r.level, r.evaluations, inside ? 1 : 0);
    }
}
"""


def exact(name):
    mp.mp.dps = 40
    b_narrow = mp.mpf(1.0 + 1e-12)
    table = {
        "exp": mp.e - 1,
        "inverse_sqrt_left": mp.mpf(2),
        "inverse_sqrt_right": mp.mpf(2),
        "log_left": mp.mpf(-1),
        "quarter_circle": mp.pi / 4,
        "limb_slope": mp.mpf(1),
        "log_near_end": mp.quad(lambda t: mp.log(t + mp.mpf(1e-6)), [0, 1]),
        "runge": 2 * mp.atan(5) / 5,
        "square_away_from_0": mp.mpf(19) / 3,
        "narrow": (b_narrow**2 - 1) / 2,
        "denormal_width": mp.mpf(0),
        "log_rounded": mp.mpf(-1),
        "all_nan": mp.mpf(0),
        "all_inf": mp.mpf(0),
        "empty": mp.mpf(0),
        "reversed": mp.mpf(0),
    }
    return table[name]


# Worst measured: 2.2e-16 (narrow: 4e-16 of the interval's own rounding); the
# integrand whose values near the end are rounded (log_rounded) loses the digits of
# x - 1 there, about 1e-15.
TOLERANCE = {"log_rounded": 1e-14}
DEFAULT_TOLERANCE = 1e-15
MAX_LEVEL = 8


@pytest.fixture(scope="module")
def probe(tmp_path_factory):
    compiler = shutil.which("g++")
    if compiler is None:
        pytest.skip("no C++ compiler to build the native probe")
    d = tmp_path_factory.mktemp("quadrature_probe")
    source = d / "probe.cpp"
    source.write_text(PROBE)
    exe = d / "probe"
    subprocess.run(
        [compiler, "-std=c++23", "-O2", "-ffp-contract=off", "-pthread", "-I", os.path.join(ROOT, "src"),
         str(source), os.path.join(ROOT, "src", "numeric", "quadrature.cpp"), "-o", str(exe)],
        check=True)
    return str(exe)


@pytest.fixture(scope="module")
def results(probe):
    out = subprocess.run([probe], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        name, value, level, evaluations, inside = line.split()
        rows[name] = (float(value), int(level), int(evaluations), inside == "1")
    return rows


CASES = ["exp", "inverse_sqrt_left", "inverse_sqrt_right", "log_left", "quarter_circle", "limb_slope",
         "log_near_end", "runge", "square_away_from_0", "narrow", "denormal_width", "log_rounded", "all_nan", "all_inf",
         "empty", "reversed"]


@pytest.mark.parametrize("name", CASES)
def test_value_against_40_digit_reference(results, name):
    value, level, evaluations, _ = results[name]
    ref = exact(name)
    assert math.isfinite(value)
    err = float(abs(value - ref) / abs(ref)) if ref != 0 else abs(value)
    assert err <= TOLERANCE.get(name, DEFAULT_TOLERANCE), (name, value, float(ref), level, evaluations)


@pytest.mark.parametrize("name", CASES)
def test_nodes_strictly_inside_with_positive_distances(results, name):
    assert results[name][3]


@pytest.mark.parametrize("name", ["exp", "inverse_sqrt_right", "log_left", "limb_slope", "quarter_circle"])
def test_stops_once_two_levels_agree(results, name):
    # These reach full precision by level 3 or 4; the rule must stop there,
    # not refine to the last level.
    _, level, evaluations, _ = results[name]
    assert level <= 5 and evaluations < 300, (level, evaluations)


def test_node_tables_built_once_safely_from_several_threads(probe, results):
    out = subprocess.run([probe, "threads"], check=True, capture_output=True, text=True).stdout.split()
    assert [float(v) for v in out] == [results["exp"][0]] * 4
