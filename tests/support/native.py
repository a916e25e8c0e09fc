"""The native test probes (tests/native/*_probe.cpp): small programs linked
against the core library (numerics, kernels, integrated magnifications) that the
tests drive through standard input and output.

They are built by CMake from the project's own CMakeLists.txt (-DQUORVINE_PROBES=ON)
into a build tree of their own, the same flags as the extension:

- QUORVINE_PROBE_DIR names a tree where they are already built (.ci/sanitize
  builds them there with the sanitizers, beside the instrumented extension);
- otherwise they are built, incrementally, in build/probes under the source
  tree (or QUORVINE_PROBE_BUILD), once per test session.
"""
import os
import shutil
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

_built = {}
_configured = []


def probe_path(name):
    """Path of the probe executable `name` (e.g. "elliptic_probe"), building the
    probes first if need be; skips the test when there is no compiler or CMake."""
    ready = os.environ.get("QUORVINE_PROBE_DIR")
    if ready:
        path = os.path.join(ready, name)
        if not os.access(path, os.X_OK):
            pytest.fail(f"QUORVINE_PROBE_DIR={ready} holds no probe {name}")
        return path
    if name not in _built:
        _built[name] = _build(name)
    return _built[name]


def _build(name):
    cmake = shutil.which("cmake")
    if cmake is None or shutil.which(os.environ.get("CXX", "g++")) is None:
        pytest.skip("no CMake or C++ compiler to build the native probes")
    build = os.environ.get("QUORVINE_PROBE_BUILD", os.path.join(ROOT, "build", "probes"))
    os.makedirs(build, exist_ok=True)
    log = os.path.join(build, "probe-build.log")
    with open(log, "a") as out:
        # Configured once a session (quick when nothing changed), so that a
        # probe added since the last build is a target.
        if not _configured:
            configured = subprocess.run(
                [cmake, "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DQUORVINE_PROBES=ON"],
                stdout=out, stderr=subprocess.STDOUT)
            if configured.returncode != 0:
                pytest.fail(f"configuring the native probes failed; see {log}")
            _configured.append(build)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        built = subprocess.run([cmake, "--build", build, "--target", name, "-j", jobs],
                               stdout=out, stderr=subprocess.STDOUT)
    if built.returncode != 0:
        with open(log) as f:
            pytest.fail(f"building {name} failed:\n{f.read()[-4000:]}")
    return os.path.join(build, name)
