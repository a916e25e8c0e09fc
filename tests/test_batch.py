"""Batch of uniform-disk curves on the worker pool: order of the curves, equality
with one-at-a-time curves, faults carried from the workers, the pool's size,
and a pool that works again after fork()."""
import math
import multiprocessing
import os
import select
import signal
import sys

import pytest

import quorvine
from support.child import run_python
from support.faults import internal_fault

batch = quorvine.multi_witt_mao_magnification
wm = quorvine.witt_mao_magnification

L = [0.0, 1e-3, 0.5, 0.999, 1.0, 1.001, 2.0, 2.999, 3.0, 10.0, 1e3]
RE = [0.5, 1.0, 7.0]
RSTAR = [1e-4, 0.01, 1.0, 1.0, 30.0]


def one_at_a_time(l, re, rstar):
    return [wm(l, a, b) for a in re for b in rstar]


def test_one_curve_per_pair_re_outer_rstar_inner():
    got = batch(L, [1.0, 2.0], [0.1, 0.2, 0.3])
    assert got == [wm(L, a, b) for a, b in
                   [(1.0, 0.1), (1.0, 0.2), (1.0, 0.3), (2.0, 0.1), (2.0, 0.2), (2.0, 0.3)]]


def test_equal_to_the_curves_one_at_a_time():
    assert batch(L, RE, RSTAR) == one_at_a_time(L, RE, RSTAR)


def test_single_pair():
    assert batch(L, [1.0], [0.1]) == [wm(L, 1.0, 0.1)]


def test_repeated_values_give_repeated_curves():
    got = batch(L, [2.0, 2.0], [0.5])
    assert got[0] == got[1] == wm(L, 2.0, 0.5)
    assert got[0] is not got[1]


@pytest.mark.parametrize("re, rstar, expected", [
    ([], [1.0, 2.0], []),
    ([1.0, 2.0], [], []),
    ([], [], []),
])
def test_no_pairs_give_an_empty_list(re, rstar, expected):
    assert batch(L, re, rstar) == expected


def test_empty_separations_give_empty_curves_even_for_re_zero():
    assert batch([], [0.0, 1.0], [1.0, 2.0, 3.0]) == [[]] * 6


# A short batch given plainly (by position, exact lists of exact floats, at
# most 64 values and 64 pairs) is computed from its lists as they lie; every
# other form, or one value or pair more, takes the general path. Both give
# the bits of the curves one at a time, and fail alike.
class Half(float):
    pass


SHORT_FORMS = {
    "plain": lambda l, re, rs: ((list(l), list(re), list(rs)), {}),
    "tuple l": lambda l, re, rs: ((tuple(l), list(re), list(rs)), {}),
    "int in re": lambda l, re, rs: ((list(l), [int(x) if x == int(x) else x for x in re], list(rs)), {}),
    "float subclass in rstar": lambda l, re, rs: ((list(l), list(re), [Half(x) for x in rs]), {}),
    "keywords": lambda l, re, rs: ((), {"l": list(l), "re": list(re), "rstar": list(rs)}),
    "last by keyword": lambda l, re, rs: ((list(l), list(re)), {"rstar": list(rs)}),
}
SHORT_SHAPES = {  # (separations, re, rstar)
    "one value": ([0.3], [1.0], [0.01]),
    "no separations": ([], [1.0, 2.0], [0.5]),
    "no pairs": ([0.3, 1.7], [], [0.5]),
    "64 values": ([0.0, 0.3, 1.0, 1.7, 2.5, 40.0, 1e6, 0.99], [1.0, 2.0, 3.0, 7.0], [0.01, 0.5]),
    "65 values": ([0.3] * 13, [1.0], [0.01, 0.1, 0.5, 1.0, 30.0]),
    "64 pairs": ([2.0], [0.5 * (k + 1) for k in range(8)], [10.0 ** (k - 4) for k in range(8)]),
    "65 pairs": ([2.0], [0.5 * (k + 1) for k in range(13)], [10.0 ** (k - 4) for k in range(5)]),
    "65 separations": ([0.01 * k for k in range(65)], [1.0], [0.1]),
}


@pytest.mark.parametrize("form", SHORT_FORMS)
@pytest.mark.parametrize("shape", SHORT_SHAPES)
def test_every_form_of_a_short_batch_gives_the_curves_one_at_a_time(form, shape):
    l, re, rstar = SHORT_SHAPES[shape]
    args, kwargs = SHORT_FORMS[form](l, re, rstar)
    got = batch(*args, **kwargs)
    assert [[v.hex() for v in curve] for curve in got] == \
        [[v.hex() for v in curve] for curve in one_at_a_time(l, re, rstar)]
    assert len({id(curve) for curve in got}) == len(got)


def outcome(call):
    try:
        return ("value", repr(call()))
    except BaseException as e:  # noqa: BLE001 - the type and text are what is compared (faults too)
        return (type(e).__name__, str(e))


@pytest.mark.parametrize("l, re, rstar", [
    ([0.5, -1.0], [1.0], [0.1]),            # a negative separation faults
    ([0.5, math.nan], [1.0, 2.0], [0.1]),   # so does NaN, in the first pair
    ([0.5], [1.0, 0.0], [0.1]),             # the second pair faults (re = 0)
    ([0.5], [1.0], [math.inf, -0.1, 0.0]),  # the first of three pairs
    ([0.5], [-1.0, 1.0], [0.1]),            # negative radii give values
])
def test_short_batches_fail_alike_on_either_path(l, re, rstar):
    plain = outcome(lambda: batch(list(l), list(re), list(rstar)))
    general = outcome(lambda: batch(tuple(l), list(re), list(rstar)))
    assert plain == general
    assert plain[0] in ("value", "InternalFault")


def test_single_float_for_re_is_an_argument_error():
    with pytest.raises(TypeError) as info:
        batch(L, 1.0, [1.0])
    assert str(info.value) == "argument 're': 'float' object cannot be converted to 'Sequence'"


@pytest.mark.parametrize("re", [
    [1.0, 0.0, 2.0],          # pair 1 faults (re = 0: infinite rho)
    [0.0] * 9,                # every pair faults
    [1.0] * 7 + [0.0],        # the last pair faults
])
def test_fault_in_a_worker_reaches_the_caller(re):
    l = [0.5, 2.0]
    fault = internal_fault(lambda: batch(l, re, [1.0, 3.0]))
    assert str(fault) == str(internal_fault(lambda: wm(l, 0.0, 1.0)))
    # The pool is intact afterwards.
    assert batch(l, RE, RSTAR) == one_at_a_time(l, RE, RSTAR)


def test_fault_from_a_nan_separation_shared_by_every_pair():
    fault = internal_fault(lambda: batch([0.5, float("nan")], RE, RSTAR))
    assert str(fault) == str(internal_fault(lambda: wm([0.5, float("nan")], 1.0, 1.0)))


def run_child(code, env_threads=None, timeout=60):
    done = run_python(code, env={"QUORVINE_NUM_THREADS": env_threads}, timeout=timeout)
    assert done.returncode == 0, done.stderr
    return done.stdout


# The pool's size seen through the child's thread count after a batch of
# `pairs` pairs: the interpreter's main thread, which computes pairs and turns
# the finished curves into lists, and one worker per further pair up to the
# pool's size less one; a pool of size 1, or a single pair, needs no workers.
# 80 separations: more values than a short batch, which the calling thread
# computes alone, may have.
THREAD_COUNT = """
    import os, quorvine
    {prelude}
    for pairs in {pairs}:
        quorvine.multi_witt_mao_magnification({l}, [1.0] * pairs, [0.1])
        print(len(os.listdir("/proc/self/task")))
"""
PROCESSORS = len(os.sched_getaffinity(0))


def threads_after(pairs, size):
    return min(pairs, size)


def thread_counts(setting, pairs, prelude="", l=(0.5, 2.0) * 40):
    out = run_child(THREAD_COUNT.format(prelude=prelude, pairs=list(pairs), l=list(l)), setting)
    return [int(line) for line in out.split()]


@pytest.mark.parametrize("setting, size", [
    (None, PROCESSORS),
    ("1", 1),
    ("3", 3),
    ("12", 12),
    ("0", PROCESSORS),        # not positive: ignored
    ("-2", PROCESSORS),
    ("abc", PROCESSORS),
    ("2.5", PROCESSORS),
    (" 3", PROCESSORS),       # digits only
    ("", PROCESSORS),
    ("100000", max(256, PROCESSORS)),     # capped
    ("9" * 30, max(256, PROCESSORS)),
])
def test_pool_size_from_setting_or_available_processors(setting, size):
    assert thread_counts(setting, [300]) == [threads_after(300, size)]


def test_short_batches_start_no_workers():
    # At most 64 values and 64 pairs given as plain lists: the calling thread
    # computes them alone; the next longer batch starts the workers.
    assert thread_counts("12", [32, 1, 64, 65], l=[0.5]) == [1, 1, 1, 12]
    assert thread_counts("12", [32, 33], l=[0.5, 2.0]) == [1, 12]


def test_pool_size_follows_the_affinity_mask_not_the_machine():
    prelude = "os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})"
    assert thread_counts(None, [300], prelude) == [1]


def test_workers_start_as_batches_need_them_and_stay():
    # Never more workers than pairs less the caller's one; a larger batch adds
    # workers, a smaller one keeps them.
    pairs = [1, 2, 5, 3, 12, 40, 2]
    expected, started = [], 0
    for n in pairs:
        started = max(started, min(n, 12) - 1)
        expected.append(1 + started)
    assert thread_counts("12", pairs) == expected


# A child whose address space is capped. The values are compared with the
# one-at-a-time curves computed before the cap.
CAPPED_BATCH = """
    import os, resource, quorvine
    l, re, rstar = {l!r}, {re!r}, {rstar!r}
    expected = [quorvine.witt_mao_magnification(l, a, b) for a in re for b in rstar]
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize"))
    limit = {limit}
    resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
    got = quorvine.multi_witt_mao_magnification(l, re, rstar)
    threads = len(os.listdir("/proc/self/task"))
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY,) * 2)
    print(got == expected, threads, len(got))
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="address-space limit and /proc are Linux's")
@pytest.mark.skipif(os.environ.get("QUORVINE_SANITIZED") == "1",
                    reason="the sanitizer runtimes reserve huge address ranges: a capped address space stops them")
def test_many_workers_in_a_capped_address_space_give_the_curves():
    # 256 threads asked for, 1.25 GB of address space: workers with the
    # default 8 MiB stacks, or with thread-local storage made at their first
    # use, ended this process (glibc: "cannot allocate memory for thread-local
    # data: ABORT").
    code = CAPPED_BATCH.format(l=[0.5] * 1000, re=[1.0] * 64, rstar=[0.1, 0.2], limit=int(1.25e9))
    assert run_child(code, "256").split() == ["True", str(1 + 127), "128"]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="address-space limit and /proc are Linux's")
def test_workers_that_cannot_start_leave_the_work_to_the_caller():
    # 128 KiB of address space left: not one worker's stack fits, so every
    # pair runs on the calling thread.
    code = CAPPED_BATCH.format(l=[0.25 * i for i in range(40)], re=[1.0 + k for k in range(8)],
                               rstar=[0.1 * (k + 1) for k in range(8)], limit="size + (128 << 10)")
    assert run_child(code, "64").split() == ["True", "1", "64"]


def test_output_does_not_depend_on_the_number_of_workers():
    code = """
        import quorvine
        l = [i * 0.037 for i in range(300)] + [1.0, 1 + 1e-9, 3.0]
        re = [0.3 * (k + 1) for k in range(6)]
        rstar = [10.0 ** (k - 4) for k in range(7)]
        print(repr(quorvine.multi_witt_mao_magnification(l, re, rstar)))
    """
    one, three = run_child(code, "1"), run_child(code, "3")
    assert one == three
    l = [i * 0.037 for i in range(300)] + [1.0, 1 + 1e-9, 3.0]
    assert one.strip() == repr(one_at_a_time(l, [0.3 * (k + 1) for k in range(6)],
                                             [10.0 ** (k - 4) for k in range(7)]))


FORK_TIMEOUT = 60
# Python 3.12 and later warn that forking a process with threads may deadlock
# the child; that hazard is what these tests are about.
forking = pytest.mark.filterwarnings("ignore:This process .* is multi-threaded:DeprecationWarning")


def pool_size():
    """The pool size that this process's environment asks for."""
    setting = os.environ.get("QUORVINE_NUM_THREADS", "")
    if setting.isascii() and setting.isdigit() and int(setting) > 0:
        return min(int(setting), max(256, PROCESSORS))
    return PROCESSORS


def workers_for(pairs):
    # The caller computes too: one worker per further pair, up to the size less one.
    return min(pairs, pool_size()) - 1


def batch_in_child():
    """The batch, and the threads that it started. A child that builds a pool
    of its own starts workers_for(pairs) workers (the parent's workers do not
    exist in the child); one that reused the parent's pool would start none."""
    before = len(os.listdir("/proc/self/task"))
    curves = batch(L, RE, RSTAR)
    return curves, len(os.listdir("/proc/self/task")) - before


@forking
def test_batch_in_a_child_made_by_os_fork():
    batch(L, RE, RSTAR)  # the parent's pool exists now
    expected = (batch(L, RE, RSTAR), workers_for(len(RE) * len(RSTAR)))
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # child
        try:
            os.close(read_end)
            os.write(write_end, repr(batch_in_child()).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    try:
        ready, _, _ = select.select([read_end], [], [], FORK_TIMEOUT)
        if not ready:
            os.kill(pid, signal.SIGKILL)
            pytest.fail("the batch in the forked child did not finish")
        chunks = []
        while chunk := os.read(read_end, 1 << 16):
            chunks.append(chunk)
    finally:
        os.close(read_end)
        os.waitpid(pid, 0)
    assert b"".join(chunks).decode() == repr(expected)


def send_batch(connection):
    connection.send(batch_in_child())
    connection.close()


@forking
def test_batch_in_a_child_made_by_multiprocessing_fork():
    batch(L, RE, RSTAR)
    expected = (batch(L, RE, RSTAR), workers_for(len(RE) * len(RSTAR)))
    context = multiprocessing.get_context("fork")
    receiver, sender = context.Pipe(duplex=False)
    child = context.Process(target=send_batch, args=(sender,))
    child.start()
    sender.close()
    try:
        assert receiver.poll(FORK_TIMEOUT), "the batch in the forked child did not finish"
        assert receiver.recv() == expected
    finally:
        child.join(FORK_TIMEOUT)
        if child.is_alive():
            child.kill()
    assert child.exitcode == 0
