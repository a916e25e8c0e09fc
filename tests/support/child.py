"""Fresh interpreters for the tests that need a process of their own (a fault
that ends the interpreter, first use from many threads, fork, sub-interpreters)."""
import os
import subprocess
import sys
import textwrap

import quorvine

MODULE_DIR = os.path.dirname(os.path.abspath(quorvine.__file__))


def run_python(code, *, prologue="", env=None, args=(), timeout=120):
    """Runs `prologue` and then the dedented `code` (e.g. prologue="import
    quorvine") with `python -c` in a fresh interpreter that
    imports the same build of the module as this process (its directory first on
    PYTHONPATH). `env` updates this process's environment (a value of None
    removes the variable); `args` are interpreter options (e.g. "-W", "error").
    Returns the CompletedProcess, text captured."""
    environment = dict(os.environ)
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [MODULE_DIR, environment.get("PYTHONPATH")]))
    source = (prologue + "\n" if prologue else "") + textwrap.dedent(code)
    return subprocess.run([sys.executable, *args, "-c", source], env=environment,
                          capture_output=True, text=True, timeout=timeout)
