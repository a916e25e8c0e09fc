"""Same bits: every public function over at least 1e5 fixed inputs, its values
kept as raw IEEE-754 bits, to show that a change which should not move a value
moves none.

    python3 tools/same_bits.py save BASE.npz     # before the change
    python3 tools/same_bits.py check BASE.npz    # after it: exit 1 on any difference

The inputs are drawn from a fixed seed and cover every route of every function:
the uniform disk on the rim, over the disk (l < 2), beyond it (2 <= l < 8: the
reduced form, then from l = 3 the series) and far from it (l >= 8), for source radii from 1e-300 to 1e300 and
blocks of every length the lanes see; the ring's near-coincidence form, its
centre and its elliptic form; both integrated routes (near field, far-field
series) with the built-in law, with tables (steps, gaps, slopes), and with
discrete rings; and the error and fault texts of inputs the module refuses or
cannot evaluate (exception class and text). Set QUORVINE_LANES to compare one
instruction set against another.
"""
import hashlib
import math
import os
import sys

import numpy as np

import quorvine

SEED = 20
PER_FUNCTION = 100_000


def log_uniform(rng, lo, hi, size):
    return 10.0 ** rng.uniform(math.log10(lo), math.log10(hi), size)


def separations(rng, size):
    """Separations in source radii over every route of the uniform disk."""
    parts = [
        rng.uniform(0.0, 1.0, size // 8),
        1.0 + rng.choice([-1.0, 1.0], size // 8) * log_uniform(rng, 1e-16, 1e-1, size // 8),
        rng.uniform(1.0, 2.0, size // 8),
        rng.uniform(2.0, 8.0, size // 8),
        log_uniform(rng, 8.0, 1e6, size // 8),
        np.array([0.0, 1.0, 2.0, 8.0, 1e300, np.nextafter(2.0, 0.0), np.nextafter(8.0, 0.0),
                  np.nextafter(1.0, 0.0), np.nextafter(1.0, 2.0)]),
    ]
    rest = size - sum(len(p) for p in parts)
    parts.append(log_uniform(rng, 1e-6, 1e3, rest))
    out = np.concatenate(parts)
    rng.shuffle(out)
    return out


def source_radii(rng, count):
    """rho = rstar / re: mostly [1e-8, 1e3], some across the double range."""
    rho = log_uniform(rng, 1e-8, 1e3, count)
    wide = rng.random(count) < 0.15
    rho[wide] = log_uniform(rng, 1e-300, 1e300, int(wide.sum()))
    return rho


def chunks(rng, values, longest):
    """values cut into lists of random lengths 1..longest (every tail length of
    the lane blocks)."""
    i = 0
    while i < len(values):
        n = int(rng.integers(1, longest + 1))
        yield values[i:i + n]
        i += n


def witt_mao(rng):
    out = []
    ls = separations(rng, PER_FUNCTION)
    for piece in chunks(rng, ls, 40):
        rho = float(source_radii(rng, 1)[0])
        out += quorvine.witt_mao_magnification(piece.tolist(), 1.0, rho)
    # negative separations and re, rstar not 1 (the closed form as written)
    for piece in chunks(rng, -log_uniform(rng, 1e-3, 1e3, 2000), 30):
        out += quorvine.witt_mao_magnification(piece.tolist(), 2.5, float(log_uniform(rng, 1e-3, 1e3, 1)[0]))
    return out


def multi_witt_mao(rng):
    out = []
    total = 0
    while total < PER_FUNCTION:
        ls = separations(rng, int(rng.integers(20, 200))).tolist()
        res = log_uniform(rng, 1e-2, 1e2, int(rng.integers(1, 6))).tolist()
        rstars = log_uniform(rng, 1e-6, 1e2, int(rng.integers(1, 6))).tolist()
        for curve in quorvine.multi_witt_mao_magnification(ls, res, rstars):
            out += curve
            total += len(curve)
    return out


def heyrovsky(rng):
    out = []
    n = PER_FUNCTION // 4
    ls = separations(rng, n)
    res = log_uniform(rng, 1e-3, 1e5, n)
    rstars = log_uniform(rng, 1e-1, 1e1, n)
    far = rng.uniform(0.0, 3.0, n) * ls                      # rings anywhere
    near = ls * (1.0 + rng.choice([-1.0, 1.0], n) * log_uniform(rng, 1e-17, 1e-2, n))  # near the lens
    for i in range(n):
        l, re, rs = float(ls[i]), float(res[i]), float(rstars[i])
        out.append(quorvine.heyrovsky_magnification(l, float(far[i]), re, rs))
        out.append(quorvine.heyrovsky_magnification(l, float(near[i]), re, rs))
        out.append(quorvine.heyrovsky_magnification(l, 0.0, re, rs))
        out.append(quorvine.heyrovsky_magnification(0.0, l, re, rs))
    return out


def integrated(function):
    def run(rng):
        out = []
        ls = separations(rng, PER_FUNCTION)
        ls = np.where(ls > 1e4, ls * 1e-3, ls)
        for piece in chunks(rng, ls, 60):
            rho = float(log_uniform(rng, 1e-4, 1e2, 1)[0])
            out += function(piece.tolist(), 1.0, rho)
        return out
    return run


def tables(rng):
    yield [k / 10 for k in range(11)], [1 - 0.6 * (1 - math.sqrt(1 - (k / 10) ** 2)) for k in range(11)]
    yield [0.2, 0.2, 0.8, 0.8], [0.0, 1.0, 1.0, 0.0]
    yield [0.0, 0.5, 0.5, 1.0], [1.0, 0.5, 2.0, 0.25]
    yield [0.0, 1.0], [1.0, 1.0]
    for _ in range(5):
        n = int(rng.integers(2, 40))
        bl = np.sort(rng.uniform(0.0, 1.0, n)).tolist()
        yield bl, rng.uniform(0.0, 2.0, n).tolist()


def flux_map(function, per_call):
    def run(rng):
        out = []
        all_tables = list(tables(rng))
        ls = separations(rng, PER_FUNCTION)
        ls = np.where(ls > 1e4, ls * 1e-3, ls)
        for k, piece in enumerate(chunks(rng, ls, per_call)):
            bl, bf = all_tables[k % len(all_tables)]
            rho = float(log_uniform(rng, 1e-4, 1e2, 1)[0])
            out += function(piece.tolist(), 1.0, rho, bl, bf)
        return out
    return run


def errors(rng):
    """(class, text) of refused or failing calls, as one list of strings."""
    nan, inf = math.nan, math.inf
    calls = [
        (quorvine.witt_mao_magnification, ([nan], 1.0, 1.0)),
        (quorvine.witt_mao_magnification, ([1.0], 0.0, 1.0)),
        (quorvine.witt_mao_magnification, ([-1.0], 1.0, 1.0)),
        (quorvine.witt_mao_magnification, ([inf], 1.0, 1.0)),
        (quorvine.witt_mao_magnification, ([0.9999999698099971], 1.0, 1e6)),
        (quorvine.witt_mao_magnification, ("x", 1.0, 1.0)),
        (quorvine.witt_mao_magnification, ([1.0], "x", 1.0)),
        (quorvine.witt_mao_magnification, ([1.0], 1.0)),
        (quorvine.heyrovsky_magnification, (nan, 1.0, 1.0, 1.0)),
        (quorvine.heyrovsky_magnification, (1.0, -1.0, 1.0, 1.0)),
        (quorvine.heyrovsky_magnification, (1.0, 1.0, 0.0, 1.0)),
        (quorvine.heyrovsky_magnification, (-2.0, 1.0, 1.0, 1.0)),
        (quorvine.integrated_witt_mao_magnification, ([nan], 1.0, 1.0)),
        (quorvine.integrated_heyrovsky_magnification, ([nan], 1.0, 1.0)),
        (quorvine.integrated_witt_mao_magnification, ([1.0], 0.0, 1.0)),
        (quorvine.integrated_flux_map_witt_mao_magnification, ([1.0], 1.0, 1.0, [0.0, 1.0], [1.0])),
        (quorvine.integrated_flux_map_heyrovsky_magnification, ([1.0], 1.0, 1.0, [0.0, 1.0], [1.0])),
        (quorvine.integrated_flux_map_heyrovsky_magnification, ([1.0], 1.0, 1.0, [1.0, 0.0], [1.0, 1.0])),
        (quorvine.discrete_flux_map_heyrovsky_magnification, ([1.0], 1.0, 1.0, [0.5], [1.0, 2.0])),
        (quorvine.discrete_flux_map_heyrovsky_magnification, ([nan], 1.0, 1.0, [0.5], [1.0])),
        (quorvine.multi_witt_mao_magnification, ([1.0], [0.0], [1.0])),
        (quorvine.multi_witt_mao_magnification, ([nan], [1.0], [1.0])),
    ]
    out = []
    saved = os.dup(2)  # internal faults write a report to stderr: silence it
    devnull = os.open(os.devnull, os.O_WRONLY)
    sys.stderr.flush()
    os.dup2(devnull, 2)
    try:
        for function, args in calls:
            try:
                value = function(*args)
                out.append(f"{function.__name__}{args!r} = {value!r}")
            except BaseException as error:  # noqa: BLE001 - InternalFault is a BaseException
                out.append(f"{function.__name__}{args!r} -> {type(error).__name__}: {error}")
    finally:
        os.dup2(saved, 2)
        os.close(saved)
        os.close(devnull)
    return out


FUNCTIONS = {
    "witt_mao_magnification": witt_mao,
    "multi_witt_mao_magnification": multi_witt_mao,
    "heyrovsky_magnification": heyrovsky,
    "integrated_witt_mao_magnification": integrated(quorvine.integrated_witt_mao_magnification),
    "integrated_heyrovsky_magnification": integrated(quorvine.integrated_heyrovsky_magnification),
    "integrated_flux_map_witt_mao_magnification":
        flux_map(quorvine.integrated_flux_map_witt_mao_magnification, 60),
    "integrated_flux_map_heyrovsky_magnification":
        flux_map(quorvine.integrated_flux_map_heyrovsky_magnification, 60),
    "discrete_flux_map_heyrovsky_magnification":
        flux_map(quorvine.discrete_flux_map_heyrovsky_magnification, 60),
}


def evaluate():
    results = {}
    for i, (name, run) in enumerate(FUNCTIONS.items()):
        values = np.asarray(run(np.random.default_rng([SEED, i])), dtype=np.float64)
        assert len(values) >= PER_FUNCTION, (name, len(values))
        results[name] = values.view(np.uint64)
    results["errors"] = np.array(errors(np.random.default_rng([SEED, 99])))
    return results


def digest(array):
    return hashlib.sha256(array.tobytes()).hexdigest()[:16]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("save", "check"):
        sys.exit(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    results = evaluate()
    if mode == "save":
        np.savez_compressed(path, **results)
        for name, bits in results.items():
            print(f"{name:45s} {len(bits):7d} values  {digest(bits)}")
        return
    base = np.load(path)
    failed = False
    for name, bits in results.items():
        old = base[name]
        if old.shape == bits.shape and np.array_equal(old, bits):
            print(f"{name:45s} {len(bits):7d} values  same bits")
            continue
        failed = True
        if name == "errors" or old.shape != bits.shape:
            print(f"{name:45s} DIFFERS ({len(old)} -> {len(bits)})")
            for a, b in zip(old, bits):
                if a != b:
                    print(f"    was: {a}\n    now: {b}")
            continue
        where = np.nonzero(old != bits)[0]
        ulps = np.abs(old[where].astype(np.int64) - bits[where].astype(np.int64))
        print(f"{name:45s} {len(where)} of {len(bits)} differ, up to {ulps.max()} ulp;"
              f" first at {where[:5].tolist()}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
