"""A program that embeds Python, finalizes the interpreter and starts a new one
in the same process (Py_FinalizeEx, then Py_Initialize): each new main
interpreter's import gives a working module of its own, and its internal fault
is an InternalFault class of its own, alive and deriving from BaseException.
(The finalized interpreter's module used to be handed out again, its namespace
cleared: every function was None.) The program is built here with the
interpreter's python-config; without a compiler or that script the test is
skipped."""
import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

from support.child import MODULE_DIR

PROGRAM = r"""
#include <Python.h>

static const char round_code[] =
    "import quorvine\n"
    "print(quorvine.witt_mao_magnification([0.5, 3.0], 1.0, 0.1))\n"
    "try:\n"
    "    quorvine.witt_mao_magnification([float('nan')], 1.0, 0.1)\n"
    "except BaseException as error:\n"
    "    kind = type(error)\n"
    "    print(kind.__module__, kind.__qualname__, kind.__mro__[1:] == (BaseException, object), error)\n";

int main(void) {
    for (int round = 0; round < 3; ++round) {
        Py_Initialize();
        if (PyRun_SimpleString(round_code) != 0) return 1;
        if (Py_FinalizeEx() < 0) return 2;
    }
    return 0;
}
"""


def _python_config():
    script = os.path.join(sysconfig.get_config_var("BINDIR") or "", f"python{sysconfig.get_config_var('VERSION')}-config")
    return script if os.access(script, os.X_OK) else shutil.which("python3-config")


def _built_with_a_sanitizer():
    import quorvine
    with open(quorvine.__file__, "rb") as handle:
        image = handle.read()
    return any(marker in image for marker in (b"__asan_init", b"__tsan_init", b"__msan_init"))


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    if _built_with_a_sanitizer():
        pytest.skip("a sanitizer's runtime must be loaded first, not by the embedded interpreter's import")
    compiler = shutil.which(os.environ.get("CC", "cc")) or shutil.which("gcc") or shutil.which("clang")
    config = _python_config()
    if compiler is None or config is None or not sys.platform.startswith("linux"):
        pytest.skip("no C compiler or python-config to build an embedding program")
    flags = subprocess.run([config, "--includes", "--ldflags", "--embed"], capture_output=True, text=True)
    if flags.returncode != 0:
        pytest.skip(f"python-config gives no embedding flags: {flags.stderr.strip()}")
    directory = tmp_path_factory.mktemp("embedding")
    source, binary = directory / "embed.c", directory / "embed"
    source.write_text(PROGRAM)
    libdir = sysconfig.get_config_var("LIBDIR")
    built = subprocess.run([compiler, str(source), "-o", str(binary), *flags.stdout.split(), f"-Wl,-rpath,{libdir}"],
                           capture_output=True, text=True)
    if built.returncode != 0:
        pytest.skip(f"the embedding program does not build here: {built.stderr.strip()[:500]}")
    return binary


def test_new_interpreter_after_finalize_gets_a_working_module(program):
    import quorvine
    values = quorvine.witt_mao_magnification([0.5, 3.0], 1.0, 0.1)
    env = dict(os.environ, PYTHONPATH=MODULE_DIR)
    env.pop("PYTHONHOME", None)
    run = subprocess.run([str(program)], env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    fault = ("quorvine_runtime InternalFault True "
             "ellipe: m = nan is outside the working range of E(m) (-inf < m < 107374182.4)")
    assert run.stdout.splitlines() == [repr(values), fault] * 3
