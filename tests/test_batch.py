"""Batch of uniform-disk curves on the worker pool: order of the curves, equality
with one-at-a-time curves, faults carried from the workers, the pool's size,
and a pool that works again after fork()."""
import multiprocessing
import os
import select
import signal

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


# Pool size as the child's thread count after a batch: its threads are the
# interpreter's main thread (which takes part in the work) and the workers.
THREAD_COUNT = """
    import os, quorvine
    {prelude}
    quorvine.multi_witt_mao_magnification([0.5, 2.0], [1.0, 2.0, 3.0], [0.1, 1.0])
    print(len(os.listdir("/proc/self/task")))
"""
PROCESSORS = len(os.sched_getaffinity(0))


@pytest.mark.parametrize("setting, expected", [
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
def test_pool_size_from_setting_or_available_processors(setting, expected):
    assert int(run_child(THREAD_COUNT.format(prelude=""), setting)) == expected


def test_pool_size_follows_the_affinity_mask_not_the_machine():
    prelude = "os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})"
    assert int(run_child(THREAD_COUNT.format(prelude=prelude))) == 1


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


def batch_in_child():
    """The batch, and the threads that it started. A child that builds a pool
    of its own starts pool_size() - 1 workers (the parent's workers do not
    exist in the child); one that reused the parent's pool would start none."""
    before = len(os.listdir("/proc/self/task"))
    curves = batch(L, RE, RSTAR)
    return curves, len(os.listdir("/proc/self/task")) - before


@forking
def test_batch_in_a_child_made_by_os_fork():
    batch(L, RE, RSTAR)  # the parent's pool exists now
    expected = (batch(L, RE, RSTAR), pool_size() - 1)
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
    expected = (batch(L, RE, RSTAR), pool_size() - 1)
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
