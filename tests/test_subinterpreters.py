"""The module belongs to the first interpreter that initialises it: an import in
any other interpreter of the process raises ImportError, and the owner is
unaffected. Each scenario runs in a fresh process, since ownership lasts for
the process.

Both kinds of sub-interpreter are tried on each version: the legacy kind (the
main interpreter's lock and allocator shared) and the isolated kind (its own
lock and allocator, and CPython's refusal of single-phase modules, "module ...
does not support loading in subinterpreters"). What CPython does around the
module's initialisation differs by version:
- 3.11 has the legacy kind only (its `isolated` flag changes no import rule):
  the module refuses any second interpreter with its own text;
- 3.12 runs the initialisation in the importing interpreter, and refuses the
  module in an isolated one only after it: an isolated sub-interpreter that
  imports first gets CPython's text and yet owns the module, so the main
  interpreter gets the module's refusal from then on;
- 3.13 runs a single-phase module's initialisation with the main interpreter
  active, whichever interpreter imports: the main interpreter owns the module,
  and a sub-interpreter is refused by CPython (isolated) or, as the
  initialisation is run again there, by the module (legacy)."""
import sys

import pytest

from support import child

REFUSAL = ("quorvine is already loaded by another interpreter of this process: compiled modules of "
           "this kind (single-phase initialisation, process-wide state) do not yet support "
           "sub-interpreters")
CPYTHON_REFUSAL = "module quorvine does not support loading in subinterpreters"

KINDS = ["legacy", "isolated"]

# The private sub-interpreter module of each version, behind one interface:
# create(kind) gives a new interpreter, run(sub, code) runs code in its __main__
# and gives None, or "ExceptionName: message" for the exception that ended it.
# 3.11 and 3.12: _xxsubinterpreters, create(isolated=...), a failure raised as
# RunFailedError("<class 'Name'>: message"); 3.13: _interpreters, create(config
# name), exec() returning a description of the failure.
PROLOGUE = """
import sys
SETUP = "import sys; sys.path.insert(0, " + repr(MODULE_DIR) + ")\\n"
try:
    import _interpreters as api

    def create(kind):
        return api.create(kind)

    def run(sub, code):
        failure = api.exec(sub, code)
        return None if failure is None else f"{failure.type.__name__}: {failure.msg}"
except ImportError:
    import _xxsubinterpreters as api

    def create(kind):
        return api.create(isolated=(kind == "isolated"))

    def run(sub, code):
        try:
            api.run_string(sub, code)
        except api.RunFailedError as failure:
            kind, _, message = str(failure).partition(": ")  # "<class 'Name'>: message"
            return kind.split("'")[1] + ": " + message
        return None
""".replace("MODULE_DIR", repr(child.MODULE_DIR), 1)


def cpython_refuses(kind):
    """Whether CPython itself refuses the module in this kind of sub-interpreter."""
    return kind == "isolated" and sys.version_info >= (3, 12)


def sub_interpreter_owns():
    """Whether a sub-interpreter of this kind that imports first owns the module."""
    return sys.version_info < (3, 13)


def run_python(code):
    child_process = child.run_python(code, prologue=PROLOGUE)
    assert child_process.returncode == 0, child_process.stderr
    return child_process.stdout.splitlines()


@pytest.mark.parametrize("kind", KINDS)
def test_main_interpreter_first(kind):
    lines = run_python(f"""
        import quorvine
        before = quorvine.witt_mao_magnification([0.5, 2.0], 1.0, 0.1)
        for attempt in range(2):
            sub = create({kind!r})
            print(run(sub, SETUP + "import quorvine") or "imported")
            api.destroy(sub)
        after = quorvine.witt_mao_magnification([0.5, 2.0], 1.0, 0.1)
        print(after == before, len(after))
        del sys.modules["quorvine"]
        import quorvine as again
        print(again is quorvine)
    """)
    refused = f"ImportError: {CPYTHON_REFUSAL if cpython_refuses(kind) else REFUSAL}"
    assert lines == [refused, refused, "True 2", "True"]


@pytest.mark.parametrize("kind", KINDS)
def test_sub_interpreter_first(kind):
    lines = run_python(f"""
        sub = create({kind!r})
        print(run(sub, SETUP + "import quorvine\\n"
                  "print(len(quorvine.witt_mao_magnification([0.5], 1.0, 0.1)))") or "ran")
        for attempt in range(2):
            try:
                import quorvine
                print("imported", len(quorvine.witt_mao_magnification([0.5], 1.0, 0.1)))
            except ImportError as failure:
                print(type(failure).__name__, failure.args == (str(failure),), failure)
            sys.modules.pop("quorvine", None)
        api.destroy(sub)
        try:
            import quorvine
            print("imported")
        except ImportError as failure:
            print(type(failure).__name__, failure)
    """)
    refused = f"ImportError True {REFUSAL}"
    if sub_interpreter_owns() and not cpython_refuses(kind):
        assert lines == ["1", "ran", refused, refused, f"ImportError {REFUSAL}"]
    elif sub_interpreter_owns():
        assert lines == [f"ImportError: {CPYTHON_REFUSAL}", refused, refused, f"ImportError {REFUSAL}"]
    else:
        # The main interpreter owns the module: it imports and computes.
        first = CPYTHON_REFUSAL if cpython_refuses(kind) else REFUSAL
        assert lines == [f"ImportError: {first}", "imported 1", "imported 1", "imported"]
