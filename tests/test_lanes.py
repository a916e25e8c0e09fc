"""Vector lanes (src/numeric/lanes/lanes.hpp): every instruction set returns the scalar bits.

The lane routines exist once per instruction set (AVX-512, AVX2, SSE2, scalar).
tests/native/lanes_probe.cpp calls each entry the machine can run on a fixed
sample of general complete integrals (grid over the whole argument range,
non-numbers, 200 000 pseudo-random arguments, every short length at unaligned
addresses) and counts the results whose bits differ from the scalar code's; it
also evaluates batches of rings (the limb-darkened integral's ring batch, whose
common rings run in lanes from the offset to the mean and whose others go back to
the scalar code) through every set and compares each ring with the scalar entry
of one ring. The module is then run once per instruction set (QUORVINE_LANES, read once per
process) on separations through every route of every kernel, and its results
compared bit for bit with the scalar run. tests/native/disk_probe.cpp does the
same for the uniform disk's batch entry (disks of different sizes taken
together), once per instruction set, against its one-element kernel.
"""
import json
import math
import os
import subprocess

import pytest

import quorvine
from support.child import run_python
from support.native import probe_path

ORDER = ["scalar", "sse2", "avx2", "avx512"]


@pytest.fixture(scope="module")
def probe():
    return probe_path("lanes_probe")


def run_probe(probe, mode, lanes=None):
    env = dict(os.environ)
    env.pop("QUORVINE_LANES", None)
    if lanes is not None:
        env["QUORVINE_LANES"] = lanes
    return subprocess.run([probe, mode], capture_output=True, text=True, check=True, env=env).stdout


@pytest.fixture(scope="module")
def machine_sets(probe):
    """The instruction sets this machine offers, narrowest first."""
    _, *sets = run_probe(probe, "chosen").split()
    return ["scalar"] + sets


# ------------------------------------------------------ the lane entries ----

def test_every_lane_entry_returns_the_scalar_bits(probe, machine_sets):
    rows = {}
    for line in run_probe(probe, "compare").splitlines():
        iset, kind, integrals, mismatches, first = line.split(" ", 4)
        rows[iset, kind] = (int(integrals), int(mismatches), first)
    expected = {(s, "cel_pair_many") for s in machine_sets + ["dispatched"]}
    assert set(rows) == expected, rows
    for key, (integrals, mismatches, first) in rows.items():
        assert integrals > 400_000, key
        assert (mismatches, first) == (0, "-"), key


def test_the_ring_batch_returns_the_bits_of_one_ring_on_every_set(probe, machine_sets):
    # Batches mixing rings for the lanes with rings for the scalar code (the near
    # band and its edges, f = 0, r = 0, r < 0, radii needing scaling, subnormal
    # offsets and 1 - n, NaN, Einstein radii from 1e-300 to 1e160 source radii), every
    # length up to 24 at odd offsets and batches across several blocks of 64.
    rows = {}
    run = subprocess.run([probe, "rings"], capture_output=True, text=True, check=True)
    for line in run.stdout.splitlines():
        iset, kind, rings, mismatches, first = line.split(" ", 4)
        assert kind == "rings", line
        rows[iset] = (int(rings), int(mismatches), first)
    assert set(rows) == set(machine_sets + ["dispatched"]), rows
    for iset, (rings, mismatches, first) in rows.items():
        assert rings > 100_000, iset
        assert (mismatches, first) == (0, "-"), iset
    # the faulting batches did fault, with the kernel's text
    assert "is outside the working range of K(m)" in run.stderr


@pytest.mark.parametrize("setting, chosen", [
    (None, "widest"),
    ("avx512", "avx512"),
    ("avx2", "avx2"),
    ("sse2", "sse2"),
    ("scalar", "scalar"),
    ("AVX2", "widest"),      # names are exact: anything else is ignored
    ("", "widest"),
    ("neon", "widest"),
])
def test_the_setting_chooses_a_narrower_set_only(probe, machine_sets, setting, chosen):
    widest = machine_sets[-1]
    if chosen == "widest":
        want = widest
    else:
        want = chosen if ORDER.index(chosen) <= ORDER.index(widest) else widest
    assert run_probe(probe, "chosen", setting).split()[0] == want


# ------------------------------------- the uniform disk's batch entry ----

@pytest.fixture(scope="module")
def disk_probe():
    return probe_path("disk_probe")


def test_disk_batch_returns_the_one_element_bits_on_every_set(disk_probe, machine_sets):
    for lanes in machine_sets:
        iset, disks, mismatches, first = run_probe(disk_probe, "compare", lanes).split()
        assert iset == lanes
        assert int(disks) > 30_000, lanes
        assert (int(mismatches), first) == (0, "-"), lanes


def test_disk_probe_values_are_the_modules_bits(disk_probe):
    # The probe prints every disk of its table with all its bits (hexadecimal),
    # so that .ci/cross_aarch64 compares them across processors; where the
    # module takes the disk (l >= 0, 0 < rho finite, as re = 1, rstar = rho)
    # it returns those bits.
    compared = 0
    for line in run_probe(disk_probe, "values").splitlines():
        l, rho, value = line.split(" ", 2)
        l, rho = float.fromhex(l), float.fromhex(rho)
        if value.startswith(("fault", "error")) or not (l >= 0 and 0 < rho < math.inf):
            continue
        want = float.fromhex(value)
        got = quorvine.witt_mao_magnification([l], 1.0, rho)[0]
        assert got.hex() == want.hex() or (math.isnan(got) and math.isnan(want)), (l, rho, got, want)
        compared += 1
    assert compared > 5000


def test_disk_batch_faults_as_the_one_element_kernel_in_order(disk_probe, machine_sets):
    for lanes in machine_sets:
        one_by_one, batch = run_probe(disk_probe, "fault", lanes).splitlines()
        assert one_by_one == batch == ("ellipe: m = nan is outside the working range of E(m) "
                                       "(-inf < m < 107374182.4)"), lanes


# ------------------------------------------------- the kernels, per set ----

SCRIPT = r"""
import json, math, struct
import quorvine as q

def separations():
    # Every route of the uniform-disk and ring kernels: over the disk, the rim
    # and its neighbourhood, both switches (2 and 8 source radii), the far
    # field, the ring's coincidence r = l and both sides of it.
    ls = [k / 256 for k in range(0, 256 * 12)]
    for centre in (1.0, 2.0, 8.0):
        for e in range(1, 17):
            ls += [centre - 10.0 ** -e, centre + 10.0 ** -e]
    ls += [10.0 ** (k / 16) for k in range(16 * 7)]
    return ls

ls = separations()
out = []
def add(name, f, *args):
    try:
        v = f(*args)
    except BaseException as e:
        out.append((name, type(e).__name__ + ": " + str(e)))
        return
    flat = v if not v or not isinstance(v[0], list) else [x for row in v for x in row]
    # one NaN for all: which payload survives an operation on two NaNs is not
    # part of the arithmetic
    flat = [x if x == x else math.nan for x in flat]
    out.append((name, struct.pack("<%dd" % len(flat), *flat).hex()))
for re_, rstar in [(1.0, 1e-6), (1.0, 0.01), (1.0, 0.1), (1.0, 1.0), (0.5, 7.0), (1.0, 1e3),
                   (1.0, 1e-160), (1.0, 1e160), (1.7e308, 8.0)]:
    add("witt_mao", q.witt_mao_magnification, ls, re_, rstar)
    add("integrated", q.integrated_witt_mao_magnification, ls[::7], re_, rstar)
    add("integrated_heyrovsky", q.integrated_heyrovsky_magnification, ls[::7], re_, rstar)
    add("flux_map", q.integrated_flux_map_witt_mao_magnification, ls[::11], re_, rstar,
        [0.0, 0.5, 1.0], [1.0, 0.8, 0.3])
for l in (0.0, 0.3, 1.0, 1.7, 4.0, 30.0):
    add("heyrovsky", lambda: [q.heyrovsky_magnification(l, r, 1.0, 0.1) for r in ls[1:]])
# The far field's lanes on a light curve's wing: u = rho l crosses 1 at l = 4,
# so groups of eight take the form for u < 1, both forms, and the one for
# u >= 1; 997 separations leave a part group.
far = [3.0 + 27.0 * k / 996 for k in range(997)]
add("far_field", q.integrated_witt_mao_magnification, far, 1.0, 0.25)
add("far_field_heyrovsky", q.integrated_heyrovsky_magnification, far, 1.0, 0.25)
add("far_field_table", q.integrated_flux_map_witt_mao_magnification, far, 1.0, 0.25,
    [0.0, 0.5, 1.0], [1.0, 0.8, 0.3])
add("multi", q.multi_witt_mao_magnification, ls[::5], [1.0, 2.0], [0.1, 0.5])
add("witt_mao nan", q.witt_mao_magnification, [0.5, float("nan")], 1.0, 0.1)
print(json.dumps(out))
"""


def run_module(lanes):
    run = run_python(SCRIPT, env={"QUORVINE_LANES": lanes}, timeout=600)
    assert run.returncode == 0, run.stderr[-2000:]
    return json.loads(run.stdout)


def test_every_kernel_gives_the_same_bits_on_every_set(machine_sets):
    scalar = run_module("scalar")
    assert len(scalar) == 9 * 4 + 6 + 3 + 2
    values = sum(len(text) // 16 for _, text in scalar if ":" not in text)
    assert values > 45_000
    for lanes in machine_sets[1:]:
        other = run_module(lanes)
        for (name, want), (_, got) in zip(scalar, other):
            assert got == want, (lanes, name)
