"""Nothing leaks: every function on its success path and on each of its error
paths, called 100 000 times in a row, leaves the resident memory within 1 MiB of
where it started and the reference counts of its argument objects as they were.

A leaked result list of one float is about 100 bytes, a leaked exception with
its message a few hundred, a leaked float vector at least 8 bytes plus the
allocator's header: 100 000 calls turn any of them into megabytes. The count of
a reference that one path takes and never drops grows by 100 000.

No input of these functions reaches a kernel error any more: the elliptic
integrals are called through their complements (formed from r - l or u - rho),
which are never 0 or negative for the arguments the kernels hand them, and
everything else that could fail is an internal fault. The kernel-error path of
the function entry therefore has no call here; its conversion to RuntimeError
is the same code for all eight functions and allocates nothing of its own.

A separate, slower group: `pytest -m memory` runs it alone, `-m "not memory"`
leaves it out. Skipped under the sanitizers (their allocator keeps freed memory
in quarantine, so resident memory grows by design).
"""
import gc
import math
import os
import resource
import sys

import numpy as np
import pytest

import quorvine
from support.argument_models import FloatLike, Raiser, Sequence
from support.faults import is_internal_fault, stderr_silenced
from support.functions import NAMES

pytestmark = [
    pytest.mark.memory,
    pytest.mark.skipif(os.environ.get("QUORVINE_SANITIZED") == "1",
                       reason="ASan keeps freed memory in quarantine: resident memory grows by design"),
    pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads /proc/self/statm"),
]

CALLS = 100_000
WARM_UP = 2_000  # first calls: the pool's threads, the InternalFault class, quadrature tables, arenas
GROWTH_LIMIT = 1 << 20  # bytes
PAGE = resource.getpagesize()
NAN = math.nan


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


# A TypeError raised by __float__, caused by one shared exception: the entry
# names the argument and carries the cause over to its own TypeError. Both
# raisers make a new exception at every conversion.
SHARED_CAUSE = KeyError("the shared cause")


def type_error_with_cause():
    return Raiser(lambda: TypeError("not a number"), cause=SHARED_CAUSE)


def value_error_raiser():
    """__float__ raises a new ValueError, which the entry passes on unchanged."""
    return Raiser(lambda: ValueError("no value"))


def iteration_fails(items):
    """Says it holds a million elements, yields `items` and then raises."""
    return Sequence(items, length=1_000_000, error=lambda: ValueError("iteration failed midway"))


def returns(kind):
    def check(result, error):
        assert error is None, error
        assert type(result) is kind
    return check


def raises(cls, text_start=""):
    def check(result, error):
        assert type(error) is cls and str(error).startswith(text_start), error
    return check


def faults(text_start=""):
    def check(result, error):
        assert is_internal_fault(error) and str(error).startswith(text_start), error
    return check


TABLE = ([0.0, 0.5, 1.0], [1.0, 0.8, 0.4])  # a linearly falling brightness
COUNTS = "assertion failed: left == right"


def cases():
    """(function, path, make arguments, expected outcome of a call)."""
    c = pytest.param
    wm, iwm, fwm, batch, hm, ihm, fhm, dfm = NAMES
    # Two separations for the integrated functions: one integrated by quadrature
    # (about 100 us a call), one beyond 8 source radii, where a series in rho^2
    # replaces the quadrature (about 1 us).
    separations = lambda: [FloatLike(2.0), 30.0]  # noqa: E731 - a fresh list for each test
    table = lambda: (tuple(TABLE[0]), np.array(TABLE[1]))  # noqa: E731
    rows = [
        # Every function: success, a matching error, a refused first argument, a
        # refused last argument (after the vectors before it were made), and its
        # internal faults.
        (wm, "success", lambda: ([0.5, FloatLike(1.0), 2.0, 1e3], np.float64(1.0), 0.1), {}, returns(list)),
        (wm, "matching-error", lambda: ([0.5], 1.0, 0.1), {"x": 1.0}, raises(TypeError)),
        (wm, "first-argument-refused", lambda: ([0.5, None], 1.0, 0.1), {}, raises(TypeError, "argument 'l'")),
        (wm, "last-argument-refused", lambda: ([0.5, 2.0], 1.0, "0.1"), {}, raises(TypeError, "argument 'rstar'")),
        (wm, "internal-fault", lambda: ([0.5, NAN], 1.0, 0.1), {}, faults()),
        # The conversion's other paths, shared by all functions: buffers, an
        # untrustworthy length, iteration failing midway, an error passed on
        # unchanged, a named TypeError carrying its cause.
        (wm, "success-buffer", lambda: (np.array([0.5, 2.0]), 1.0, 0.1), {}, returns(list)),
        (wm, "success-strided-array", lambda: (np.arange(8.0)[::2], 1.0, 0.1), {}, returns(list)),
        (wm, "success-memoryview", lambda: (memoryview(np.array([0.5, 2.0])), 1.0, 0.1), {}, returns(list)),
        (wm, "iteration-fails", lambda: (iteration_fails([0.5, 2.0]), 1.0, 0.1), {}, raises(ValueError)),
        (wm, "error-unchanged", lambda: ([0.5, value_error_raiser()], 1.0, 0.1), {}, raises(ValueError)),
        (wm, "cause-carried", lambda: ([0.5, type_error_with_cause()], 1.0, 0.1), {}, raises(TypeError, "argument 'l'")),
        (wm, "not-a-sequence", lambda: ({0: 0.5}, 1.0, 0.1), {}, raises(TypeError, "argument 'l'")),
        (wm, "integer-overflow", lambda: ([0.5], 10**400, 0.1), {}, raises(OverflowError)),

        (iwm, "success", lambda: (separations(), 1.0, 0.1), {}, returns(list)),
        (iwm, "matching-error", lambda: ([0.5], 1.0), {"r": 0.1}, raises(TypeError)),
        (iwm, "first-argument-refused", lambda: ([0.5, "x"], 1.0, 0.1), {}, raises(TypeError, "argument 'l'")),
        (iwm, "last-argument-refused", lambda: ([0.5], 1.0, None), {}, raises(TypeError, "argument 'rstar'")),
        (iwm, "internal-fault", lambda: ([0.5, NAN], 1.0, 0.1), {}, faults()),
        (iwm, "negative-separation", lambda: ([30.0, -0.5], 1.0, 0.1), {}, faults("separation l = -0.5")),

        (fwm, "success", lambda: (separations(), 1.0, 0.1, *table()), {}, returns(list)),
        (fwm, "matching-error", lambda: ([0.5], 1.0, 0.1, *TABLE, 1.0), {}, raises(TypeError)),
        (fwm, "first-argument-refused", lambda: ([None], 1.0, 0.1, *TABLE), {}, raises(TypeError, "argument 'l'")),
        (fwm, "last-argument-refused", lambda: ([0.5], 1.0, 0.1, TABLE[0], "bf"), {},
         raises(TypeError, "argument 'bf'")),
        (fwm, "internal-fault", lambda: ([NAN], 1.0, 0.1, *TABLE), {}, faults()),
        (fwm, "count-mismatch", lambda: ([0.5], 1.0, 0.1, TABLE[0], TABLE[1][:2]), {}, faults(COUNTS)),

        (batch, "success", lambda: ([0.5, FloatLike(2.0)], [1.0, 2.0], (0.1, 0.3, 1.0)), {}, returns(list)),
        (batch, "matching-error", lambda: ([0.5], [1.0]), {"rstar": [0.1], "re": [1.0]}, raises(TypeError)),
        (batch, "first-argument-refused", lambda: ([0.5, None], [1.0], [0.1]), {}, raises(TypeError, "argument 'l'")),
        (batch, "last-argument-refused", lambda: ([0.5], [1.0], 0.1), {}, raises(TypeError, "argument 'rstar'")),
        (batch, "internal-fault", lambda: ([0.5, 2.0], [1.0, 0.0, 2.0], [0.1, 1.0]), {}, faults()),

        (hm, "success", lambda: (0.5, FloatLike(0.3), 1.0, np.float64(1.0)), {}, returns(float)),
        (hm, "matching-error", lambda: (0.5, 0.3, 1.0, 1.0, 1.0), {}, raises(TypeError)),
        (hm, "first-argument-refused", lambda: ([0.5], 0.3, 1.0, 1.0), {}, raises(TypeError, "argument 'l'")),
        (hm, "last-argument-refused", lambda: (0.5, 0.3, 1.0, None), {}, raises(TypeError, "argument 'rstar'")),
        (hm, "internal-fault", lambda: (NAN, 0.3, 1.0, 1.0), {}, faults()),
        (hm, "opposite-signs", lambda: (0.5, -0.3, 1.0, 1.0), {}, faults()),

        (ihm, "success", lambda: (separations(), 1.0, 0.1), {}, returns(list)),
        (ihm, "matching-error", lambda: (), {"l": [0.5], "re": 1.0}, raises(TypeError)),
        (ihm, "first-argument-refused", lambda: (iter([0.5]), 1.0, 0.1), {}, raises(TypeError, "argument 'l'")),
        (ihm, "last-argument-refused", lambda: ([0.5], 1.0, [0.1]), {}, raises(TypeError, "argument 'rstar'")),
        (ihm, "internal-fault", lambda: ([0.5, NAN], 1.0, 0.1), {}, faults("separation l = ")),
        (ihm, "kernel-fault", lambda: ([0.5], 1.0, 0.0), {}, faults()),

        (fhm, "success", lambda: (separations(), 1.0, 0.1, *table()), {}, returns(list)),
        (fhm, "matching-error", lambda: ([0.5], 1.0, 0.1, *TABLE), {"bl": TABLE[0]}, raises(TypeError)),
        (fhm, "first-argument-refused", lambda: ("l", 1.0, 0.1, *TABLE), {}, raises(TypeError, "argument 'l'")),
        (fhm, "last-argument-refused", lambda: ([0.5], 1.0, 0.1, TABLE[0], {1.0}), {},
         raises(TypeError, "argument 'bf'")),
        (fhm, "internal-fault", lambda: ([0.5, -1.0], 1.0, 0.1, *TABLE), {}, faults("separation l = -1")),
        (fhm, "count-mismatch", lambda: ([0.5], 1.0, 0.1, TABLE[0][:1], TABLE[1]), {}, faults(COUNTS)),

        (dfm, "success", lambda: ([0.5, FloatLike(2.0), 30.0], 1.0, 0.1, *table()), {}, returns(list)),
        (dfm, "matching-error", lambda: ([0.5], 1.0, 0.1, *TABLE), {"bf": TABLE[1]}, raises(TypeError)),
        (dfm, "first-argument-refused", lambda: ([0.5, [0.5]], 1.0, 0.1, *TABLE), {}, raises(TypeError, "argument 'l'")),
        (dfm, "last-argument-refused", lambda: ([0.5], 1.0, 0.1, TABLE[0], None), {},
         raises(TypeError, "argument 'bf'")),
        (dfm, "internal-fault", lambda: ([0.5, NAN], 1.0, 0.1, *TABLE), {}, faults()),
        (dfm, "count-mismatch", lambda: ([0.5], 1.0, 0.1, TABLE[0], TABLE[1][1:]), {}, faults(COUNTS)),
    ]
    assert {name for name, *_ in rows} == set(NAMES)  # every function
    return [c(name, make, kwargs, check, id=f"{name}-{path}") for name, path, make, kwargs, check in rows]


def call(function, args, kwargs):
    try:
        return function(*args, **kwargs), None
    except BaseException as error:  # noqa: BLE001 - every path is exercised
        return None, error


def repeat(function, args, kwargs, times):
    """The calls, each result or exception dropped at once (no `as` name, so no
    frame keeps an exception and its traceback alive)."""
    for _ in range(times):
        try:
            function(*args, **kwargs)
        except BaseException:  # noqa: BLE001, S110 - every path is exercised
            pass


def objects_of(args, kwargs):
    """The argument objects and the objects inside them whose reference counts
    the calls must leave alone: containers, their elements, numbers, and the
    shared cause of type_error_with_cause(). Objects that the whole interpreter
    shares (None, booleans, integers, strings) are left out: their counts move
    with whatever else runs."""
    shared = (type(None), bool, int, str)
    objects = [SHARED_CAUSE]
    for arg in (*args, *kwargs.values()):
        objects.append(arg)
        if isinstance(arg, (list, tuple)):
            objects.extend(arg)
        elif isinstance(arg, Sequence):
            objects.extend(arg.items)
    return [o for o in objects if not isinstance(o, shared)]


@pytest.mark.parametrize("name, make, kwargs, check", cases())
def test_repeated_calls_keep_memory_and_references(name, make, kwargs, check):
    function = getattr(quorvine, name)
    args = make()
    with stderr_silenced():
        result, error = call(function, args, kwargs)
        check(result, error)  # the path is the one named
        del result, error

        repeat(function, args, kwargs, WARM_UP)
        objects = objects_of(args, kwargs)
        gc.collect()
        counts = [sys.getrefcount(o) for o in objects]
        before = resident_bytes()
        repeat(function, args, kwargs, CALLS)
        gc.collect()
        growth = resident_bytes() - before
    assert [sys.getrefcount(o) for o in objects] == counts
    assert growth < GROWTH_LIMIT, f"resident memory grew by {growth} bytes over {CALLS} calls"
