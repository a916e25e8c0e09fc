"""Ctrl-C during a long call: a child interpreter starts a call of several
seconds, receives SIGINT 0.3 s into it, and must leave the call with the
handler's exception, its input's reference count as before, and then compute a
short call correctly. The bound on the latency is one a loaded machine cannot
miss; the goal itself (0.5 s for every function and shape of input) is
measured by benchmarks/bench_interrupt.py."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from support.child import MODULE_DIR

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="POSIX signals to a child")

# Seconds from SIGINT to the exception in the child: four times the goal, for a
# loaded machine. The slices of work are sized for the normal build; the
# sanitizers' build runs them several times slower (.ci/sanitize sets
# QUORVINE_SANITIZED), so it is allowed five times as long.
LATENCY_LIMIT = 2.0 * (5 if os.environ.get("QUORVINE_SANITIZED") == "1" else 1)
SEND_AFTER = 0.3     # seconds into the long call

# Tables of 100 points of the linear law (u = 0.6) for the flux-map functions.
TABLE = """
bl = [k / 99 for k in range(100)]
bf = [1 - 0.6 * (1 - (1 - x * x) ** 0.5) for x in bl]
"""

# name: (set-up, the long call on `l`, a short call whose value is compared
# before and after). Each long call takes 5 s or more without the signal on
# this machine's processors (sized again as the kernels got faster: a call that
# ends before the signal arrives leaves it to the code after the call, and the
# child dies of it); the separations are one float object repeated, so that the
# input costs 8 bytes an element. The built-in law's long calls take a source
# as large as the Einstein radius and l = 0.75, rho (1 + l) = 1.75: where
# rho (1 + l) <= 1.6 (l <= 0.6 here) they take the small-source series, some
# 80-220 ns a separation, and could end before the signal.
CALLS = {
    "witt_mao_magnification": (
        "l = [0.5] * 30_000_000",
        "quorvine.witt_mao_magnification(l, 1.0, 0.1)",
        "quorvine.witt_mao_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.1)"),
    "multi_witt_mao_magnification": (
        "l = [0.5] * 20_000",
        "quorvine.multi_witt_mao_magnification(l, [1.0 + k for k in range(100)], [0.1] * 100)",
        "quorvine.multi_witt_mao_magnification([0.0, 0.5, 3.0], [1.0, 2.0], [0.1, 1.0, 1.0, 5.0])"),
    # One long curve: the batch's pieces are shared by the threads, and the
    # caller checks between them.
    "multi_witt_mao_magnification, one pair": (
        "l = [0.5] * 20_000_000",
        "quorvine.multi_witt_mao_magnification(l, [1.0], [0.1])",
        "quorvine.multi_witt_mao_magnification([0.0, 0.5, 3.0], [1.0, 2.0], [0.1, 1.0, 1.0, 5.0])"),
    # A NumPy array: read where it lies, a slice at a time.
    "witt_mao_magnification, NumPy array": (
        "import numpy; l = numpy.full(30_000_000, 0.5)",
        "quorvine.witt_mao_magnification(l, 1.0, 0.1)",
        "quorvine.witt_mao_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.1)"),
    # Integers: converted in full before the computing (to_float_vector).
    "witt_mao_magnification, integers": (
        "l = [1] * 30_000_000",
        "quorvine.witt_mao_magnification(l, 1.0, 0.1)",
        "quorvine.witt_mao_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.1)"),
    # Cheap separations (the far field) first, then the costliest ones: the
    # slices must not be sized from the first ones alone.
    "integrated_witt_mao_magnification, far field first": (
        "l = [1000.0] * 32 + [1 - 1e-7] * 1_000_000",
        "quorvine.integrated_witt_mao_magnification(l, 1.0, 1.0)",
        "quorvine.integrated_witt_mao_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.01)"),
    "integrated_witt_mao_magnification": (
        "l = [0.75] * 3_000_000",
        "quorvine.integrated_witt_mao_magnification(l, 1.0, 1.0)",
        "quorvine.integrated_witt_mao_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.01)"),
    "integrated_heyrovsky_magnification": (
        "l = [0.75] * 6_000_000",
        "quorvine.integrated_heyrovsky_magnification(l, 1.0, 1.0)",
        "quorvine.integrated_heyrovsky_magnification([0.0, 0.5, 1.0, 3.0, 30.0], 1.0, 0.01)"),
    "integrated_flux_map_witt_mao_magnification": (
        TABLE + "l = [0.5] * 100_000",
        "quorvine.integrated_flux_map_witt_mao_magnification(l, 1.0, 0.01, bl, bf)",
        "quorvine.integrated_flux_map_witt_mao_magnification([0.0, 0.5, 3.0], 1.0, 0.01, bl, bf)"),
    "integrated_flux_map_heyrovsky_magnification": (
        TABLE + "l = [0.5] * 100_000",
        "quorvine.integrated_flux_map_heyrovsky_magnification(l, 1.0, 0.01, bl, bf)",
        "quorvine.integrated_flux_map_heyrovsky_magnification([0.0, 0.5, 3.0], 1.0, 0.01, bl, bf)"),
    "discrete_flux_map_heyrovsky_magnification": (
        TABLE + "l = [0.5] * 3_000_000",
        "quorvine.discrete_flux_map_heyrovsky_magnification(l, 1.0, 0.01, bl, bf)",
        "quorvine.discrete_flux_map_heyrovsky_magnification([0.0, 0.5, 3.0], 1.0, 0.01, bl, bf)"),
}

CHILD = """
import os, resource, signal, sys, time
import quorvine
# A safety net: a call that ignored the signal and ran to its end must not take
# the machine's memory with it. (Not under the sanitizers, whose runtimes reserve
# address ranges far beyond any such cap.)
if os.environ.get("QUORVINE_SANITIZED") != "1":
    resource.setrlimit(resource.RLIMIT_AS, (6 << 30, resource.RLIM_INFINITY))

class Stop(Exception):
    pass

def own_handler(signum, frame):
    raise Stop("stop")

if {own_handler}:
    signal.signal(signal.SIGINT, own_handler)
{setup}
expected = {short}
references = sys.getrefcount(l)
print("ready", flush=True)
try:
    {long}
    print("finished", time.monotonic())
except (KeyboardInterrupt, Stop) as error:
    print(type(error).__name__, time.monotonic())
print(sys.getrefcount(l) == references, repr({short}) == repr(expected))
"""


def interrupted(name, threads=None, own_handler=False):
    setup, long_call, short_call = CALLS[name]
    code = CHILD.format(setup=textwrap.indent(setup, ""), long=long_call, short=short_call,
                        own_handler=own_handler)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [MODULE_DIR, os.environ.get("PYTHONPATH")])))
    env.pop("QUORVINE_NUM_THREADS", None)
    if threads is not None:
        env["QUORVINE_NUM_THREADS"] = threads
    child = subprocess.Popen([sys.executable, "-c", code], env=env, text=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        time.sleep(SEND_AFTER)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 0, err
    outcome, when, references_kept, next_call_right = out.split()
    return outcome, float(when) - sent, references_kept, next_call_right


@pytest.mark.parametrize("name", sorted(CALLS))
def test_sigint_ends_a_long_call_at_once(name):
    outcome, latency, references_kept, next_call_right = interrupted(name)
    assert (outcome, references_kept, next_call_right) == ("KeyboardInterrupt", "True", "True")
    assert 0.0 < latency < LATENCY_LIMIT, f"{name}: {latency:.3f} s"


@pytest.mark.parametrize("threads", ["1", "2", "5"])
def test_sigint_ends_a_batch_whatever_the_pool_size(threads):
    # One thread: the caller computes the pairs and checks between them; more:
    # the caller watches the workers.
    outcome, latency, references_kept, next_call_right = interrupted("multi_witt_mao_magnification", threads)
    assert (outcome, references_kept, next_call_right) == ("KeyboardInterrupt", "True", "True")
    assert 0.0 < latency < LATENCY_LIMIT, f"{threads} threads: {latency:.3f} s"


@pytest.mark.parametrize("name", ["witt_mao_magnification", "multi_witt_mao_magnification"])
def test_the_programs_own_handler_raises_its_own_exception(name):
    outcome, latency, references_kept, next_call_right = interrupted(name, own_handler=True)
    assert (outcome, references_kept, next_call_right) == ("Stop", "True", "True")
    assert 0.0 < latency < LATENCY_LIMIT, f"{name}: {latency:.3f} s"


def _with_alarm(handler, call):
    """Runs call() with `handler` for SIGALRM, which arrives 0.05 s into it."""
    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        return call()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def test_a_list_shortened_by_a_handler_ends_the_call():
    # The separations are read a slice at a time where they lie; a handler that
    # shortens the list between slices ends the call (1.7 s without it).
    import quorvine
    l = [0.5] * 1_000_000

    def shorten(signum, frame):
        del l[10:]

    with pytest.raises(RuntimeError) as info:
        _with_alarm(shorten, lambda: quorvine.integrated_witt_mao_magnification(l, 1.0, 0.01))
    assert info.value.args == ("list changed size during iteration",)


def test_the_result_being_filled_is_out_of_the_collectors_sight():
    # A handler that runs while the result list is filled and looks through the
    # collector's objects must not meet that list with its empty places.
    import gc
    import quorvine
    n = 1_000_000
    l = [0.5] * n
    met = []

    def look(signum, frame):
        met.extend(x for x in gc.get_objects() if type(x) is list and len(x) == n and x is not l)

    result = _with_alarm(look, lambda: quorvine.integrated_witt_mao_magnification(l, 1.0, 0.01))
    assert met == []
    assert result == quorvine.integrated_witt_mao_magnification([0.5], 1.0, 0.01) * n
