"""The module belongs to the first interpreter that imports it: an import in any
other interpreter of the process raises ImportError, and the owner is unaffected.
Each scenario runs in a fresh process, since ownership lasts for the process."""
import pytest

from support import child

pytest.importorskip("_xxsubinterpreters", reason="needs the sub-interpreter module of Python 3.11")

REFUSAL = ("quorvine is already loaded by another interpreter of this process: compiled modules of "
           "this kind (single-phase initialisation, process-wide state) do not yet support "
           "sub-interpreters")


def run_python(code):
    """Runs code in a fresh interpreter; SETUP, run first in each sub-interpreter,
    puts the module under test on its path."""
    prologue = ("import sys\nimport _xxsubinterpreters as interpreters\n"
                f'SETUP = "import sys; sys.path.insert(0, {child.MODULE_DIR!r})\\n"')
    child_process = child.run_python(code, prologue=prologue)
    assert child_process.returncode == 0, child_process.stderr
    return child_process.stdout.splitlines()


def test_main_interpreter_first():
    lines = run_python("""
        import quorvine
        before = quorvine.witt_mao_magnification([0.5, 2.0], 1.0, 0.1)
        for attempt in range(2):
            sub = interpreters.create()
            try:
                interpreters.run_string(sub, SETUP + "import quorvine")
                print("imported")
            except interpreters.RunFailedError as failure:
                print(failure)
            interpreters.destroy(sub)
        after = quorvine.witt_mao_magnification([0.5, 2.0], 1.0, 0.1)
        print(after == before, len(after))
        del sys.modules["quorvine"]
        import quorvine as again
        print(again is quorvine)
    """)
    refused = f"<class 'ImportError'>: {REFUSAL}"
    assert lines == [refused, refused, "True 2", "True"]


def test_sub_interpreter_first():
    lines = run_python("""
        sub = interpreters.create()
        interpreters.run_string(sub, SETUP + "import quorvine\\n"
                                "print(len(quorvine.witt_mao_magnification([0.5], 1.0, 0.1)))")
        for attempt in range(2):
            try:
                import quorvine
                print("imported")
            except ImportError as failure:
                print(type(failure).__name__, failure.args == (str(failure),), failure)
        interpreters.destroy(sub)
        try:
            import quorvine
        except ImportError as failure:
            print(type(failure).__name__, failure)
    """)
    refused = f"ImportError True {REFUSAL}"
    assert lines == ["1", refused, refused, f"ImportError {REFUSAL}"]
