"""Internal faults as the tests see them.

An internal fault (a broken invariant inside the module, or an argument the
module documents as one) is raised as quorvine_runtime.InternalFault, a direct
subclass of BaseException, and writes a report to stderr (fd 2)."""
import contextlib
import os
import sys

import pytest


def is_internal_fault(error):
    """Whether `error` is an InternalFault, by the class's name and its place
    beside Exception (not under it)."""
    return type(error).__qualname__ == "InternalFault" and not isinstance(error, Exception)


def internal_fault(call):
    """Calls call(), asserts that it ends in an InternalFault and returns it."""
    with pytest.raises(BaseException) as info:
        call()
    error = info.value
    cls = type(error)
    assert (cls.__module__, cls.__qualname__, cls.__bases__) == ("quorvine_runtime", "InternalFault",
                                                                  (BaseException,)), repr(error)
    return error


@contextlib.contextmanager
def stderr_silenced():
    """Every internal fault writes its report to stderr: thousands of them would
    flood the log, so fd 2 points at /dev/null meanwhile. (Use it inside the test
    body: pytest points fd 2 back at its capture between the phases of a test,
    so a fixture's redirection would not last into the call.)"""
    sys.stderr.flush()
    saved = os.dup(2)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 2)
    try:
        yield
    finally:
        os.dup2(saved, 2)
        os.close(saved)
        os.close(devnull)
