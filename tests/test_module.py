"""The module as the interpreter sees it: its functions, their text signatures,
__all__, re-import, and the symbols that the shared object exports."""
import importlib.machinery
import inspect
import shutil
import subprocess
import sys
import types

import pytest

import quorvine
from support import child
from support.functions import NAMES, text_signature

# The registration order, which is the order of __all__ (support/functions.py).
# Functions are added to the table in this order as they are built, so the
# module registers a leading part of this list.
REGISTRATION_ORDER = NAMES


def run_python(code):
    """Runs code in a fresh interpreter, warnings as errors."""
    return child.run_python(code, prologue="import sys", args=("-W", "error"))


def test_all_lists_the_functions_in_registration_order():
    assert type(quorvine.__all__) is list
    assert quorvine.__all__ == REGISTRATION_ORDER[:len(quorvine.__all__)]
    assert quorvine.__all__[0] == "witt_mao_magnification"


def test_module_attributes_are_the_functions_and_dunders_only():
    public = {name for name in vars(quorvine) if not (name.startswith("__") and name.endswith("__"))}
    assert public == set(quorvine.__all__)
    assert not any(isinstance(value, type) for value in vars(quorvine).values())


def test_module_identity():
    assert quorvine.__name__ == "quorvine"
    assert isinstance(quorvine.__doc__, str) and quorvine.__doc__.strip()
    assert quorvine.__doc__.count(". ") == 0 and quorvine.__doc__.endswith(".")  # one sentence
    assert quorvine.__file__.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES))


@pytest.mark.parametrize("name", quorvine.__all__)
def test_function_object(name):
    function = getattr(quorvine, name)
    assert type(function) is types.BuiltinFunctionType
    assert function.__name__ == name and function.__qualname__ == name
    assert function.__text_signature__ == text_signature(name)
    assert function.__doc__ is None
    assert function.__module__ == "quorvine"
    assert function.__self__ is quorvine
    parameters = inspect.signature(function).parameters.values()
    assert [p.name for p in parameters] == text_signature(name)[1:-1].split(", ")
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD and p.default is p.empty for p in parameters)


@pytest.fixture
def restored_module():
    """Undoes what a test does to the module object and to sys.modules."""
    saved = dict(vars(quorvine))
    saved_all = list(quorvine.__all__)  # the list itself is changed in place
    yield quorvine
    quorvine.__all__[:] = saved_all
    sys.modules["quorvine"] = quorvine
    for name in set(vars(quorvine)) - set(saved):
        delattr(quorvine, name)
    for name, value in saved.items():
        setattr(quorvine, name, value)


def test_reimport_gives_the_same_module_with_callers_changes(restored_module):
    original_function = quorvine.witt_mao_magnification
    quorvine.added_by_caller = added = object()
    quorvine.witt_mao_magnification = replaced = lambda *args: "replaced"
    quorvine.__all__.append("added_by_caller")
    del sys.modules["quorvine"]

    import quorvine as again  # noqa: PLC0415 - the re-import is the test

    assert again is restored_module
    assert again.added_by_caller is added
    assert again.witt_mao_magnification is replaced
    assert again.__all__[-1] == "added_by_caller"
    assert original_function([], 1.0, 0.1) == []


def test_import_is_silent_and_warning_free():
    # -W error: a C API version mismatch would be a RuntimeWarning at creation,
    # and an error left set by a successful initialisation a SystemError.
    child = run_python("""
        import quorvine
        print(quorvine.__all__[0], quorvine.witt_mao_magnification([], 1.0, 0.1))
    """)
    assert (child.returncode, child.stdout, child.stderr) == (0, "witt_mao_magnification []\n", "")


def test_removed_attribute_is_not_restored_by_a_reimport():
    child = run_python("""
        import quorvine
        del quorvine.witt_mao_magnification
        del sys.modules["quorvine"]
        import quorvine as again
        print(again is sys.modules["quorvine"], hasattr(again, "witt_mao_magnification"))
    """)
    assert (child.returncode, child.stdout, child.stderr) == (0, "True False\n", "")


def defined_dynamic_symbols(path):
    """Names of the symbols that the shared object defines in its dynamic table."""
    if shutil.which("nm"):
        listing = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True,
                                 check=True).stdout
        return {line.split()[-1] for line in listing.splitlines() if line.strip()}
    if shutil.which("readelf"):
        listing = subprocess.run(["readelf", "--dyn-syms", "-W", path], capture_output=True, text=True,
                                 check=True).stdout
        names = set()
        for line in listing.splitlines():
            fields = line.split()
            # Num: Value Size Type Bind Vis Ndx Name; undefined symbols have Ndx UND.
            if len(fields) >= 8 and fields[0].endswith(":") and fields[6] != "UND" and fields[3] != "SECTION":
                names.add(fields[7].split("@")[0])
        return names
    pytest.skip("neither nm nor readelf is available")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ELF shared objects")
def test_only_the_initialisation_function_is_exported():
    assert defined_dynamic_symbols(quorvine.__file__) == {"PyInit_quorvine"}
