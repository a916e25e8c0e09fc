"""The batch under an address-space limit (ulimit -v, common on clusters), with
many worker threads: it completes with the curves of an unlimited process, and
the process can still allocate afterwards. (Each thread that allocates gets a
heap arena of its own, 64 MiB of address space kept for good: eight of them
used to exhaust a 150 MB process, the batch and every later allocation
failing.) Each case runs in a child process whose limit is set before the
module is imported."""
import hashlib
import sys

import pytest

import quorvine
from support.child import run_python


def _built_with_a_sanitizer():
    with open(quorvine.__file__, "rb") as handle:
        image = handle.read()
    return any(marker in image for marker in (b"__asan_init", b"__tsan_init", b"__msan_init"))


pytestmark = [
    pytest.mark.skipif(not sys.platform.startswith("linux"), reason="RLIMIT_AS and /proc are Linux's"),
    pytest.mark.skipif(_built_with_a_sanitizer(), reason="sanitizer runtimes reserve huge address ranges"),
]

L = "[0.001 * k for k in range(20_000)]"
RE = "[1.0 + k for k in range(8)]"
RSTAR = "[0.01 * 2 ** k for k in range(8)]"

CHILD = f"""
    import hashlib, os, resource
    limit = int(os.environ["LIMIT_MB"]) << 20
    resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
    import quorvine
    curves = quorvine.multi_witt_mao_magnification({L}, {RE}, {RSTAR})
    print(hashlib.sha256(repr(curves).encode()).hexdigest())
    room = [0.0] * 10**6
    print(len(room))
    with open("/proc/self/status") as status:
        print(next(int(line.split()[1]) for line in status if line.startswith("Threads:")))
"""


@pytest.mark.parametrize("threads, megabytes", [("8", 150), ("64", 300), ("200", 300)])
def test_batch_completes_and_the_process_stays_usable(threads, megabytes):
    child = run_python(CHILD, env={"QUORVINE_NUM_THREADS": threads, "LIMIT_MB": str(megabytes)})
    assert child.returncode == 0, child.stderr
    curves, room, running = child.stdout.split()
    expected = quorvine.multi_witt_mao_magnification(eval(L), eval(RE), eval(RSTAR))
    assert (curves, int(room)) == (hashlib.sha256(repr(expected).encode()).hexdigest(), 10**6)
    # The workers did start: the calling thread and threads - 1 workers.
    assert int(running) == int(threads)
