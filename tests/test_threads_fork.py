"""The module under concurrent use: Python threads calling every function at
once, a multiprocessing pool forked after the worker pool has run, and worker
counts from settings that are not positive integers.

(The pool's own size, a batch in a child made by os.fork or by one
multiprocessing.Process, and the independence of the output from 1 or 3 workers
are tested in test_batch.py; sub-interpreters in test_subinterpreters.py.)
"""
import math
import multiprocessing
import sys
import threading
import time

import pytest

import quorvine
from support.child import run_python as run_in_child
from support.faults import stderr_silenced
from support.functions import NAMES

NAN = math.nan
TABLE = ([0.0, 0.5, 1.0], [1.0, 0.8, 0.4])

# Calls of all eight functions, on their success paths and on their error paths
# (conversion errors, internal faults), each with one fixed outcome.
CALLS = [
    ("witt_mao_magnification", ([0.0, 0.5, 1.0, 1.0 + 1e-9, 2.0, 30.0, 1e3], 1.0, 0.1)),
    ("witt_mao_magnification", ([0.5, NAN], 1.0, 1.0)),
    ("witt_mao_magnification", ([0.5, "x"], 1.0, 1.0)),
    ("integrated_witt_mao_magnification", ([0.3, 1.0, 2.0], 1.0, 0.5)),
    ("integrated_witt_mao_magnification", ([-0.5], 1.0, 0.5)),
    ("integrated_flux_map_witt_mao_magnification", ([0.5, 3.0], 1.0, 0.5, *TABLE)),
    ("integrated_flux_map_witt_mao_magnification", ([0.5], 1.0, 0.5, TABLE[0], TABLE[1][:2])),
    ("multi_witt_mao_magnification", ([0.5, 1.0, 2.0, 7.0], [0.5, 1.0, 2.0], [0.01, 0.1, 1.0, 3.0])),
    ("multi_witt_mao_magnification", ([0.5, 2.0], [1.0, 0.0], [0.1, 1.0])),
    ("multi_witt_mao_magnification", ([0.5], 1.0, [0.1])),
    ("heyrovsky_magnification", (0.5, 0.3, 1.0, 1.0)),
    ("heyrovsky_magnification", (0.5, -0.3, 1.0, 1.0)),
    ("integrated_heyrovsky_magnification", ([0.5, 2.0], 1.0, 0.5)),
    ("integrated_heyrovsky_magnification", ([0.5, NAN], 1.0, 0.5)),
    ("integrated_flux_map_heyrovsky_magnification", ([2.0], 1.0, 0.5, *TABLE)),
    ("discrete_flux_map_heyrovsky_magnification", ([0.5, 1.5, 40.0], 1.0, 1.0, [0.2, 0.6, 0.9], [0.3, 0.3, 0.4])),
    ("discrete_flux_map_heyrovsky_magnification", ([0.5], 1.0, 1.0, [0.2, 0.6], [0.3])),
]


def describe(name, args):
    """The outcome of one call as plain data: the repr of the value (exact, NaN
    included), or the exception's class name and text."""
    try:
        return "value", repr(getattr(quorvine, name)(*args))
    except BaseException as error:  # noqa: BLE001 - every outcome is compared
        return type(error).__qualname__, str(error)


@pytest.fixture
def frequent_switches():
    """Threads switch every 10 us instead of 5 ms, so that they interleave
    between (and while converting the arguments of) every call."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    yield
    sys.setswitchinterval(interval)


THREADS = 8
DURATION = 3.0  # seconds of calls on every thread at once


def test_eight_threads_at_once_agree_with_one(frequent_switches):
    expected = [describe(name, args) for name, args in CALLS]
    assert {kind for kind, _ in expected} == {"value", "TypeError", "InternalFault"}
    assert {name for name, _ in CALLS} == set(NAMES)
    start = threading.Barrier(THREADS)
    rounds = [0] * THREADS
    mismatches = []

    def work(index):
        start.wait()
        deadline = time.monotonic() + DURATION
        while time.monotonic() < deadline:
            # Each thread goes through the calls in its own rotation.
            for k in range(len(CALLS)):
                j = (k + index) % len(CALLS)
                got = describe(*CALLS[j])
                if got != expected[j]:
                    mismatches.append((index, CALLS[j][0], got, expected[j]))
            rounds[index] += 1

    threads = [threading.Thread(target=work, args=(i,)) for i in range(THREADS)]
    with stderr_silenced():
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(DURATION + 120)
    assert not any(thread.is_alive() for thread in threads), "a thread did not finish"
    assert not mismatches, mismatches[:5]
    assert all(r > 0 for r in rounds), rounds


def run_python(code, env_threads=None):
    """Runs code in a fresh interpreter with QUORVINE_NUM_THREADS set as given
    (or unset); returns its stdout."""
    child = run_in_child(code, env={"QUORVINE_NUM_THREADS": env_threads})
    assert child.returncode == 0, child.stderr
    return child.stdout


def test_first_use_of_everything_from_eight_threads_at_once():
    # In a fresh process, eight threads make the very first calls together: the
    # first batch builds the worker pool from whichever thread gets there, the
    # first fault makes the InternalFault class, the first quadrature its node
    # tables. Every thread must see the single-threaded outcomes and one class.
    code = f"""
        import sys, threading
        import quorvine
        nan = float("nan")  # as repr() writes it in CALLS
        CALLS = {CALLS!r}
        sys.setswitchinterval(1e-6)
        start = threading.Barrier(8)
        outcomes, classes = {{}}, set()

        def describe(name, args):
            try:
                return "value", repr(getattr(quorvine, name)(*args))
            except BaseException as error:
                if type(error).__qualname__ == "InternalFault":
                    classes.add(type(error))
                return type(error).__qualname__, str(error)

        def work(index):
            start.wait()
            order = CALLS[index % len(CALLS):] + CALLS[:index % len(CALLS)]
            outcomes[index] = sorted((repr(call), describe(*call)) for call in order)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        serial = sorted((repr(call), describe(*call)) for call in CALLS)
        print(all(outcomes[i] == serial for i in range(8)), len(outcomes), len(classes))
    """
    assert run_python(code).split() == ["True", "8", "1"]


# --- Fork -----------------------------------------------------------------------------

FORK_TIMEOUT = 60
# Python 3.12 and later warn that forking a process with threads may deadlock
# the child; that hazard is what this test is about.
forking = pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")

# Batches of several pairs each, so that every worker process uses its own
# worker pool several times; one of them faults.
BATCHES = [
    ([0.0, 0.5, 1.0, 2.0, 10.0], [0.5, 1.0, 2.0], [0.01, 0.1, 1.0, 5.0]),
    ([0.25, 0.999, 1.001, 3.0], [1.0, 7.0], [1e-4, 1.0, 30.0]),
    ([0.5, 2.0], [1.0, 0.0, 2.0], [0.1, 1.0]),
] * 4


def describe_batch(l, re, rstar):
    """multi_witt_mao_magnification in a pool worker, as plain data (an
    InternalFault cannot be pickled back: its class lives in no module)."""
    return describe("multi_witt_mao_magnification", (l, re, rstar))


@forking
def test_multiprocessing_pool_forked_after_the_worker_pool_ran():
    with stderr_silenced():
        expected = [describe_batch(*batch) for batch in BATCHES]  # the worker pool exists now
        assert [kind for kind, _ in expected[:3]] == ["value", "value", "InternalFault"]
        context = multiprocessing.get_context("fork")
        with context.Pool(2) as pool:
            pending = pool.starmap_async(describe_batch, BATCHES, chunksize=1)
            # A worker that deadlocked fails the test here; leaving the block
            # terminates the pool's processes.
            got = pending.get(timeout=FORK_TIMEOUT)
    assert got == expected


# --- Worker counts from settings that are ignored ------------------------------------

BATCH_CODE = """
    import quorvine
    l = [i * 0.037 for i in range(200)] + [1.0, 1 + 1e-9, 3.0]
    re = [0.3 * (k + 1) for k in range(5)]
    rstar = [10.0 ** (k - 4) for k in range(6)]
    print(repr(quorvine.multi_witt_mao_magnification(l, re, rstar)))
    try:
        quorvine.multi_witt_mao_magnification(l, re + [0.0], rstar)
    except BaseException as error:
        print(type(error).__qualname__)
"""


@pytest.mark.parametrize("setting", ["0", "-3", "abc", "99999999999999999999"])
def test_ignored_thread_count_settings_still_give_the_right_curves(setting):
    # Not a positive integer (0, negative, text), or one beyond any count of
    # threads (capped): the batch runs, on the processors' count or the cap.
    lines = run_python(BATCH_CODE, setting).splitlines()
    l = [i * 0.037 for i in range(200)] + [1.0, 1 + 1e-9, 3.0]
    re = [0.3 * (k + 1) for k in range(5)]
    rstar = [10.0 ** (k - 4) for k in range(6)]
    assert lines == [repr(quorvine.multi_witt_mao_magnification(l, re, rstar)), "InternalFault"]
