"""The type stubs installed beside the extension (site-packages/quorvine-stubs):
mypy accepts every function called as documented and refuses a str where a
list of numbers is expected; the stubs name the same functions and parameters as
the module itself."""
import ast
import inspect
import re
import site
import subprocess
import sys
from pathlib import Path

import pytest

import quorvine
from support import child
from support import functions as table
from support.functions import FUNCTIONS, NAMES

STUB_PACKAGE = "quorvine-stubs"

# Every function used as a caller would: lists, tuples, ranges, bytes, NumPy
# arrays and scalars, ints and bools, positional and keyword arguments.  The
# result types are checked with assert_type, so a stub returning Any fails too.
GOOD_USE = """\
import numpy as np
import quorvine
from typing_extensions import assert_type

l = np.linspace(0.0, 3.0, 7)
bl = [0.0, 0.5, 1.0]
bf = (1.0, 0.8, np.float64(0.4))
assert_type(quorvine.witt_mao_magnification(l, 1.0, 0.1), list[float])
assert_type(quorvine.witt_mao_magnification(b"\\x01\\x02", np.int64(2), True), list[float])
assert_type(quorvine.integrated_witt_mao_magnification(range(3), 1, 0.1), list[float])
assert_type(
    quorvine.integrated_flux_map_witt_mao_magnification(l, 1.0, 0.1, bl, bf), list[float])
assert_type(
    quorvine.multi_witt_mao_magnification(l=[0.5, 2.0], re=(1.0, 2.0), rstar=np.array([0.1])),
    list[list[float]])
assert_type(quorvine.heyrovsky_magnification(1.5, np.float32(0.5), 1.0, rstar=0.1), float)
assert_type(quorvine.integrated_heyrovsky_magnification([0.5, 2.0], 1.0, 0.1), list[float])
assert_type(
    quorvine.integrated_flux_map_heyrovsky_magnification(
        l=l, re=1.0, rstar=0.1, bl=np.array(bl), bf=bf),
    list[float])
assert_type(
    quorvine.discrete_flux_map_heyrovsky_magnification(l, 1.0, 0.1, [0.3], [1]), list[float])
"""

# A str for l, once per function, the other parameters of their kinds (the
# table of support/functions.py), one call a line (the line number is the
# function's place in __all__ plus 2).
SAMPLE = {"v": "[0.5]", "f": "0.5"}
STR_FOR_L = {name: ", ".join(['"0.5"'] + [SAMPLE[kind] for _, kind in params[1:]])
             for name, params in FUNCTIONS.items()}
BAD_USE = "import quorvine\n\n" + "".join(
    f"quorvine.{name}({args})\n" for name, args in STR_FOR_L.items())


def installed_from_site_packages():
    here = Path(quorvine.__file__).resolve().parent
    sites = site.getsitepackages() + [site.getusersitepackages()]
    return any(here == Path(s).resolve() for s in sites)


def stub_file():
    """The stub that a type checker would read: the installed one, else the
    source tree's."""
    for entry in sys.path:
        candidate = Path(entry or ".") / STUB_PACKAGE / "__init__.pyi"
        if candidate.is_file():
            return candidate
    return Path(__file__).resolve().parents[1] / "stubs" / STUB_PACKAGE / "__init__.pyi"


@pytest.fixture(scope="module")
def run_mypy(tmp_path_factory):
    """Runs mypy --strict on a snippet in an empty directory (no project
    configuration applies), with the interpreter running the tests, so that
    mypy looks for the stubs where that interpreter's packages are installed."""
    pytest.importorskip("mypy")
    if not installed_from_site_packages():
        pytest.skip("quorvine is imported from a build tree; its stubs come with `pip install .`")
    work = tmp_path_factory.mktemp("mypy")

    def run(name, source):
        (work / name).write_text(source)
        done = subprocess.run(
            [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--no-pretty",
             "--no-color-output", "--hide-error-context", "--show-error-codes",
             "--cache-dir", str(work / "cache"), name],
            cwd=work, capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout + done.stderr

    return run


def test_mypy_accepts_documented_use(run_mypy):
    assert run_mypy("good.py", GOOD_USE) == (0, "")


def test_mypy_refuses_str_for_l(run_mypy):
    status, output = run_mypy("bad.py", BAD_USE)
    assert status == 1, output
    # Each error line, up to the "; expected ..." part; notes are not errors.
    errors = re.findall(r"^bad\.py:(\d+): error: ([^;]*).*  \[([a-z-]+)\]$", output, re.M)
    assert len(errors) == output.count(": error:"), output
    assert errors == [
        (str(i + 3), f'Argument 1 to "{name}" has incompatible type "str"', "arg-type")
        for i, name in enumerate(STR_FOR_L)]


def stub_signatures():
    tree = ast.parse(stub_file().read_text())
    names = next(ast.literal_eval(node.value) for node in tree.body
                 if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    functions = {node.name: [a.arg for a in node.args.args]
                 for node in tree.body if isinstance(node, ast.FunctionDef)}
    return names, functions


def fresh_module_all():
    """__all__ of the module as a new interpreter imports it (other tests may
    change this process's module object)."""
    done = child.run_python("import quorvine; print(*quorvine.__all__)")
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def test_stubs_name_the_module_functions_and_parameters():
    names, functions = stub_signatures()
    assert names == fresh_module_all() == NAMES
    assert functions == {name: table.parameters(name) for name in NAMES}
    assert list(functions) == names
    for name, parameters in functions.items():
        runtime = inspect.signature(getattr(quorvine, name)).parameters.values()
        assert [(p.name, p.kind) for p in runtime] == [
            (p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in parameters], name


def test_every_stub_function_documents_itself():
    tree = ast.parse(stub_file().read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            doc = ast.get_docstring(node)
            assert doc and "source radii" in doc, node.name
