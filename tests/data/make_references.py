#!/usr/bin/env python3
"""Writes the 40-digit reference tables of tests/data, computed with mpmath.

    python3 tests/data/make_references.py            # every table
    python3 tests/data/make_references.py NAME ...   # the named tables

Each table is a text file, tests/data/NAME.txt, one case a line:

    family function argument ... -> value

- family: the group of cases the line belongs to (a region of the domain, a
  family of hard cases); tests select rows by it and report per family;
- function: the name of the reference function in REFERENCES below;
- arguments: exact doubles, as Python's repr writes them (inf, nan included);
- value: the reference at those exact arguments, rounded to 40 significant
  digits (inf, -inf, nan where the function has no finite value).

Lines starting with '#' are comments; the first ones name the table and the
command that regenerates it. tests/support/references.py reads the tables, and
tests/test_reference_tables.py recomputes a random sample of their rows.

To add a table: write a generator of (family, function, arguments) rows, give
any new reference function a name in REFERENCES, and register the generator
with @table("NAME", "one-line description"); then run this script with NAME.
"""
import math
import os
import random
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # tests/: the reference modules in support/

from support.elliptic_reference import ENTRIES as ELLIPTIC_ENTRIES, ref_cel  # noqa: E402
from support.event_reference import event_disk, event_gamma, event_light_curve, event_point  # noqa: E402
from support.kernel_reference import point_lens, ring_magnification, uniform_disk  # noqa: E402
from support.ring_reference import KNOT_TABLES, LINEAR_LAW_FLUX, PROFILE_TABLES, Table, limb_darkened, mu_power  # noqa: E402

DIGITS = 40

# --- reference functions, by the name a row gives ------------------------------

def profile_table(name):
    def magnification(l, rho):
        return Table(*PROFILE_TABLES[name]).magnification(l, rho)
    return magnification


REFERENCES = {
    # Uniform disk, lens l source radii from the centre (witt_mao_magnification).
    "witt_mao": lambda l, re, rstar: uniform_disk(l, mp.mpf(rstar) / mp.mpf(re)),
    # The same far away (l >= 1e10 source radii), where the closed form would
    # cancel l^2 times its result: A(u) at u = l rstar/re, whose relative
    # distance from the mean over the disk is O(1/l^2) < 1e-19.
    "witt_mao_far": lambda l, re, rstar: point_lens(mp.mpf(l) * mp.mpf(rstar) / mp.mpf(re)),
    # Mean over the ring of radius r about a centre l from the lens (heyrovsky_magnification).
    "heyrovsky": ring_magnification,
    # The built-in linear law (integrated_*_magnification), rho = rstar/re.
    "limb_darkened": limb_darkened,
    # The same given (l, re, rstar), rho = rstar/re exact (it may leave the doubles).
    "limb_darkened_sizes": lambda l, re, rstar: limb_darkened(l, mp.mpf(rstar) / mp.mpf(re)),
    # The same far away (l >= 1e10): A(u) at u = l rstar/re times the law's flux
    # 4 pi/5 over the built-in normalisation; the other terms are O(1/l^2) < 1e-19.
    "limb_darkened_far": lambda l, re, rstar: (point_lens(mp.mpf(l) * mp.mpf(rstar) / mp.mpf(re))
                                               * (4 * mp.pi / 5) / mp.mpf(LINEAR_LAW_FLUX)),
    # A source of brightness mu^p (p, l, rho), normalised by its own flux: the
    # pieces of any law that is a sum of powers of mu (tests/test_limb_darkening.py).
    "mu_power": mu_power,
    **{f"table_{name}": profile_table(name) for name in PROFILE_TABLES},
    **ELLIPTIC_ENTRIES,
    # Bulirsch's general complete integral cel(kc, p, a, b), p > 0 (numeric/elliptic/cel.hpp).
    "cel": ref_cel,
    # quorvine_events, in Einstein radii: (u, rho, c) for the linear law with
    # coefficient c (0: uniform), (u, rho, Gamma), (u) and (t, t0, u0, tE, rho, Gamma).
    "event_disk": event_disk,
    "event_gamma": event_gamma,
    "event_point": event_point,
    "event_light_curve": event_light_curve,
}

# --- the tables -----------------------------------------------------------------

TABLES = {}


def table(name, title):
    def register(rows):
        TABLES[name] = (title, rows)
        return rows
    return register


def logspace(a, b, count):
    return [10.0 ** (a + (b - a) * i / (count - 1)) for i in range(count)]


@table("witt_mao", "uniform-disk magnification over the light curve, by region of l (source radii)")
def witt_mao_rows():
    rhos = [1e-5, 3e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.5, 1.0, 2.0, 10.0, 100.0]
    near_rim = [1 + s * 10.0**-k for k in range(2, 10) for s in (-1, 1)]
    separations = sorted([0.0, 1e-3, 0.3, 0.9, 1.0, 1.5, 1.999, 2.0, 3.0, 5.0, 7.999, 8.0, 10.0, 1e2, 1e3, 1e4,
                          1e5, 1e6] + near_rim)

    def region(l):
        if l in near_rim or l == 1.0:
            return "rim"
        if l < 1.0:
            return "inside"
        return "closed_form" if l < 2.0 else "reduced" if l < 3.0 else "series"

    for rho in rhos:
        for l in separations:
            yield region(l), "witt_mao", (l, 1.0, rho)
    # Beyond the disk, where the reduced form once ran up to l = 8 with errors of
    # about l ulps: l uniform in [2, 8], rho log-uniform in [1e-8, 1e3], and each
    # side of the switches at 2 and 3.
    rng = random.Random(20261216)
    for _ in range(240):
        yield "beyond", "witt_mao", (rng.uniform(2.0, 8.0), 1.0, 10 ** rng.uniform(-8, 3))
    for switch in (2.0, 3.0):
        for l in (math.nextafter(switch, 0.0), switch, math.nextafter(switch, 9.0)):
            for rho in (1e-8, 1e-3, 0.5, 20.0):
                yield "switch", "witt_mao", (l, 1.0, rho)
    # Former trouble spots: far field of small sources (terms of size 1/rho^2
    # used to cancel), a value once below 1, the former +-1e-5 Einstein-radii
    # band, and a point that once failed with "ellippi: n cannot be 1.".
    for re, rstar, l in [(1.0, 1e-5, 1e5), (1.0, 1e-5, 1e6), (1.0, 1e-4, 1e4), (1.0, 1.0, 1000.0),
                         (1.0, 1e-5, 1.5), (1.0, 1e-5, 0.3), (1.0, 1e-4, 0.95), (1.0, 1e-3, 0.999),
                         (1.0, 1.0, 1 + 1e-5), (1.0, 1e6, 0.9999999698099971),
                         # the reduced form's worst, 5.7e-15 and 5.6e-15, when it ran to l = 8
                         (1.0, 1e-8, 7.864016452266968), (1.0, 1e-4, 7.673164900304309)]:
        yield "trouble", "witt_mao", (l, re, rstar)
    # Finite, positive re and rstar whose ratio rho leaves the normal doubles
    # (overflows, underflows to a subnormal or to 0) or nears their ends; A is
    # +inf where it exceeds the largest double.
    for re, rstar in [(1.0, 1e-200), (1.0, 2e-181), (2.0, 1e-308), (1.0, 1e-310), (1e10, 1e-300),
                      (1e300, 1e-300), (1.7e308, 1e-20), (1.0, 5e-324), (1e-310, 1.0), (1e-300, 1e300),
                      (1.0, 1e300), (1.0, 1.7e308)]:
        for l in [0.0, 0.5, 1.0, 1 + 1e-9, 1.5, 2.0, 2.5, 2.999, 3.0, 7.9, 10.0, 1e3]:
            yield "extreme_radius", "witt_mao", (l, re, rstar)
        for l in [1e10, 1e100, 1e200, 1e300, 1.7e308]:
            yield "extreme_radius", "witt_mao_far", (l, re, rstar)


def in_near_band(l, r, c):
    f = r - l
    return f == 0 or abs(f) < 1e-8 * min(l, c)


@table("heyrovsky", "ring magnification (l, r, re, rstar), dense near r = l, by region")
def heyrovsky_rows():
    # re/rstar in [1e-3, 1e5], l and r in [0, 1e4], dense near r = l (|r - l|/l
    # from 1e-16 to 1, either side), r = 0 and l = 0.
    rng = random.Random(20260315)
    points = []
    for c in (1e-3, 0.037, 1.0, 6.5, 1e3, 1e5):
        for l in (1e-12, 1e-6, 1e-3, 0.2, 1.0, 2.5, 100.0, 700.0, 5e3, 1e4):
            for k in range(-16, 1):
                for sign in (1, -1):
                    r = l + sign * 10.0**k * l * rng.uniform(1, 9.99)
                    if 0 <= r <= 1e4 and r != l:
                        points.append((l, r, c, 1.0))
            points += [(l, 0.0, c, 1.0), (0.0, l, c, 1.0)]
            # Either side of the kernel's near-coincidence band's edge.
            for edge in (1 - 1e-6, 1 + 1e-6):
                r = l + edge * 1e-8 * min(l, c)
                if r != l:
                    points.append((l, r, c, 1.0))
    for _ in range(200):  # re and rstar both away from 1
        re, rstar = 10 ** rng.uniform(-2, 4), 10 ** rng.uniform(-1, 1)
        l = 10 ** rng.uniform(-6, 4)
        r = min(l * (1 + rng.choice((1, -1)) * 10 ** rng.uniform(-15, 0)), 1e4)
        points.append((l, r, re, rstar))
    for l, r, re, rstar in points:
        if l == r:
            continue  # the divergent ring: no value
        if in_near_band(l, r, re / rstar):
            family = "near_band"
        elif l == 0 or r == 0:
            family = "endpoint"
        else:
            family = "close" if abs(r - l) < 1e-5 else "elsewhere"
        yield family, "heyrovsky", (l, r, re, rstar)
    # Former trouble spots and magnitudes far from 1.
    for point in [
        (700.0, 700.000010001, 1.0, 1.0),      # once raised "ellippi: n cannot be 1."
        (700.0, 700.00001001, 1.0, 1.0),       # once returned 0.485
        (1.0, 1.00002, 1.0, 1.0),              # once 1.7e-7 off
        (1.0, 1.00002, 0.001, 1.0),            # once 1.2e-6 off
        (1.0, 1.000005, 1.0, 1.0),
        (5e3, 5e3 + 1.0001e-5, 1e5, 1.0),      # large c as well
        (1e4, 1e4 - 2e-12, 1e5, 1.0),
        (1e-300, 3e-300, 1.0, 1.0),            # magnitudes far from 1
        (1e300, 0.5e300, 1.0, 1.0),
        (1e200, 1e200 * (1 + 2**-40), 1e200, 1.0),
        (1.0, 1.5, 1e-200, 1.0),
    ]:
        yield "trouble", "heyrovsky", point
    # Means near and beyond the largest double: the near-lens form once
    # overflowed before its division (inf for 6.7e307), a point source on the
    # lens was NaN (+inf), and rings beyond the doubles are weighted by the
    # discrete flux map back into them.
    for point in [
        (3.0, 3.0 * (1 + 1e-12), 1.0, 4.7e-308),
        (3.0, 3.0 * (1 - 1e-12), 1.0, 4.7e-308),
        (1.0, 1.0 + 2e-16 * 3, 1.0, 1e-307),
        (0.0, 0.0, 1.0, 1.0),
        (0.0, 0.0, 1e-300, 1e300),
        (0.0, 0.1, 1.0, 4.7e-308),
        (0.0, 1e-10, 1.0, 1e-300),
        (0.0, 2e-10, 1.0, 1e-300),
        (3e-10, 1e-10, 1.0, 1e-300),
        (3e-10, 2e-10, 1.0, 1e-300),
        (0.3, 0.2, 1.0, 4.7e-308),
        (0.3, 0.1, 1.0, 4.7e-308),
        (1e-10, 1e-10 * (1 - 1e-9), 1.0, 1e-300),  # c / l overflows: was NaN
        (1e-10, 1e-10 * (1 + 1e-9), 1.0, 1e-300),
    ]:
        yield "extreme_size", "heyrovsky", point


@table("integrated", "linear limb darkening (coefficient 0.6), magnification by (l, rho)")
def integrated_rows():
    for rho in [1e-4, 1e-2, 1.0, 10.0]:
        for l in [0.0, 1e-3, 0.3, 0.9, 1.0, 1.7, 2.999, 3.0, 8.0, 30.0, 1e3]:
            yield ("series" if l >= 3.0 else "quadrature"), "limb_darkened", (l, rho)
    for rho in (1e-2, 1.0):
        for l in [1 - 1e-6, 1 + 1e-6, 1 - 1e-3]:
            yield "near_limb", "limb_darkened", (l, rho)


@table("integrated_sizes", "linear limb darkening (coefficient 0.6) for source radii at the ends of the doubles, by (l, re, rstar)")
def integrated_size_rows():
    # Sources whose radius rstar/re nears or leaves the doubles (rings and disks
    # of the routes once overflowed and were dropped, rho l lost its digits, the
    # far field gave NaN, an infinite rho faulted); +inf where the magnification
    # exceeds the largest double.
    tiny = [(1.0, 4.7e-308), (1.0, 1e-306), (1.7e308, 1.0), (1.0, 1e-300), (1.0, 1e-200), (1.0, 1e-160),
            (1.0, 1e-310), (1e10, 1e-300), (2.0, 1e-308)]
    for re, rstar in tiny:
        for l in [0.0, 1e-10, 0.5, 1.0, 1.5, 2.0, 2.999, 3.0, 10.0]:
            yield "tiny", "limb_darkened_sizes", (l, re, rstar)
        for l in [1e10, 1e100, 1e300, 1.7e308]:
            yield "tiny_far", "limb_darkened_far", (l, re, rstar)
    for re, rstar in [(1e-310, 1.0), (1e-300, 1e300), (1.0, 1e300), (1.0, 1e200)]:
        for l in [0.0, 0.5, 1.0, 2.0, 10.0]:
            yield "huge", "limb_darkened_sizes", (l, re, rstar)
    # Ordinary sources so far out that rho l leaves the doubles: the disks of the
    # quadrature by parts lost those where l/x overflowed (0.76 at l = 1.7e308,
    # rho = 100); A is 1 to a relative 2^-2000 there.
    for re, rstar in [(1.0, 2.0), (1.0, 100.0), (1.0, 1e3)]:
        for l in [1e307, 1e308, 1.7e308, 1.7976931348623157e308]:
            yield "huge_far", "limb_darkened_far", (l, re, rstar)


@table("flux_maps", "profiles given as tables (PROFILE_TABLES of tests/support/ring_reference.py), by (l, rho)")
def flux_map_rows():
    points = [(l, 1.0) for l in (0.1, 0.2, 0.5, 0.8, 1.0, 2.0)] + [(l, 1e-2) for l in (0.2, 0.5, 3.0)]
    for name in ("steps", "partial", "slope_and_step"):
        for point in points:
            yield name, f"table_{name}", point
    for l in (0.5, 2.0):
        yield "linear_200", "table_linear_200", (l, 1.0)
        yield "linear_law", "limb_darkened", (l, 1.0)


@table("limb", "linear limb darkening (coefficient 0.6) at the limb and the centre, by (l, rho)")
def limb_rows():
    # l = 1 -+ 10^-k (k = 1 .. 15), l = 1, l = 10^-k and l = 0; rho from 1e-6 to 1e3.
    for rho in [1e-6, 1e-4, 1e-2, 0.1, 1.0, 10.0, 1e3]:
        for l in [1 - 10.0**-k for k in range(1, 16)]:
            yield "below_limb", "limb_darkened", (l, rho)
        yield "at_limb", "limb_darkened", (1.0, rho)
        for l in [1 + 10.0**-k for k in range(1, 16)]:
            yield "above_limb", "limb_darkened", (l, rho)
        for l in [0.0] + [10.0**-k for k in range(1, 16)]:
            yield "centre", "limb_darkened", (l, rho)


@table("limb_laws", "sources of brightness mu^p (p = 0, 1/2, 1, 2), the pieces of the linear, quadratic and square-root laws, by (l, rho)")
def limb_law_rows():
    # The points of tests/test_limb_darkening.py: the linear law at every
    # separation and radius of its two-call recipe (and l = 0.5, rho = 1e-2), the
    # quadratic and square-root laws where their graded tables are checked.
    linear = {(l, rho) for rho in (1e-4, 1e-2, 1.0, 10.0)
              for l in (0.0, 1e-3, 0.3, 0.9, 1 - 1e-6, 1.0, 1 + 1e-6, 1.7, 2.999, 3.0, 8.0, 30.0, 1e3)}
    linear.add((0.5, 1e-2))
    graded = {(l, rho) for rho in (1e-2, 1.0) for l in (0.0, 0.3, 0.9, 0.99, 1.0, 1.01, 1.5, 3.0, 10.0)}
    for p in (0.0, 0.5, 1.0, 2.0):
        for l, rho in sorted(linear | graded if p in (0.0, 1.0) else graded, key=lambda q: (q[1], q[0])):
            yield f"mu^{p:g}", "mu_power", (p, l, rho)
@table("limb_series", "linear limb darkening where the small-source series applies (rho (1 + l) <= 1, l < 3; inside the source to rho (1 + l) = 1.6), by (l, rho)")
def limb_series_rows():
    # Inside the source, at the limb, beyond it in the closed form (l < 1.5) and in
    # the expansion in 1/l^2 (1.5 <= l < 3), and beside the series' edge
    # rho (1 + l) = 1; separations off any round grid (steps of 1/7 from 1/29).
    for rho in [1e-6, 1e-3, 1e-2, 0.1, 0.2, 0.25]:
        for i in range(21):
            l = 1 / 29 + i / 7
            if rho * (1 + l) <= 1:
                family = "inside" if l <= 1 else "closed" if l < 1.5 else "expansion"
                yield family, "limb_darkened", (l, rho)
        for k in (1, 4, 8, 12, 15):
            for l in (1 - 10.0**-k, 1 + 10.0**-k):
                yield "limb", "limb_darkened", (l, rho)
        for l in (1.5 - 2**-40, 1.5, 2.999999):
            if rho * (1 + l) <= 1:
                yield "switch", "limb_darkened", (l, rho)
    for rho in (0.3, 0.5, 0.9):
        yield "edge", "limb_darkened", (1 / rho - 1, rho)
    # The larger sources, inside the source up to rho (1 + l) = 1.6: the grid
    # above, the limb, and the edge itself.
    for rho in (0.6, 0.8, 1.0, 1.2, 1.5):
        for i in range(8):
            l = 1 / 29 + i / 7
            if l <= 1 and 1 < rho * (1 + l) <= 1.6:
                yield "wide", "limb_darkened", (l, rho)
        yield "wide", "limb_darkened", (min(1.0, 1.6 / rho - 1), rho)
        if rho * 2 <= 1.6:
            for k in (4, 8, 12, 15):
                yield "wide", "limb_darkened", (1 - 10.0**-k, rho)


@table("far_field", "linear limb darkening from 3 source radii on, where the small-source series does not apply (rho (1 + l) > 1), by (l, rho)")
def far_field_rows():
    # The far-field series in every number of terms it takes (16 at l = 3 down
    # to 4 beyond l = 300): separations off any round grid (a geometric sweep
    # from 3 to 1e4), l = 3 and its neighbours, for sources from 0.05 to 1e3
    # Einstein radii, by band of l.
    sweep = [3.0 * (10000 / 3.0) ** (i / 40) for i in range(41)]
    for rho in [0.05, 0.1, 0.3, 1.0, 3.0, 1e3]:
        for l in [3.0, math.nextafter(3.0, 4.0)] + sweep[1:]:
            if rho * (1 + l) > 1:
                yield ("near" if l < 30.0 else "far"), "limb_darkened", (l, rho)


@table("flux_maps_limb", "the tables of flux_maps at the limb, at their steps and near them, by (l, rho)")
def flux_map_limb_rows():
    separations = sorted({1 + s * 10.0**-k for s in (-1, 1) for k in (1, 3, 6, 9, 12, 15)} | {1.0}
                         | {b + s * 10.0**-k for b in (0.2, 0.5, 0.8) for s in (-1, 1) for k in (3, 9, 15)}
                         | {0.2, 0.5, 0.8})
    for name in ("steps", "partial", "slope_and_step"):
        for rho in (1e-2, 1.0):
            for l in separations:
                yield name, f"table_{name}", (l, rho)


@table("events", "quorvine_events: magnifications in Einstein radii (u, rho, coefficient) and light curves")
def event_rows():
    # Separations as multiples of rho: the centre, inside, the limb and 1e-6 either
    # side, outside, the far-field series (l >= 3 for the limb-darkened route).
    multiples = [0.0, 0.3, 0.9, 1 - 1e-6, 1.0, 1 + 1e-6, 1.5, 3.0, 10.0, 1e3]
    for rho in [1e-4, 0.015, 0.1, 1.0, 10.0]:
        for k in multiples:
            u = rho * k
            yield "uniform", "event_disk", (u, rho, 0.0)
            for c in (0.3, 1.0):
                yield "u_ld", "event_disk", (u, rho, c)
            yield "gamma", "event_gamma", (u, rho, 0.4)
    # The smallest sources, down to the least subnormal: near the source where
    # the magnification (about 2/rho there) is below the largest double, and
    # only far from it (l = u/rho from 1e5 to 2e23, where the references hold
    # their digits) where it is not.
    smallest = [(rho, rho * k) for rho in (1e-250, 1e-300) for k in (0.0, 0.3, 1.0, 1 + 1e-6, 1.5, 3.0, 1e3)]
    smallest += [(1e-310, u) for u in (1e-305, 1e-300)] + [(5e-324, u) for u in (1e-307, 1e-300)]
    for rho, u in smallest:
        yield "uniform", "event_disk", (u, rho, 0.0)
        for c in (0.3, 1.0):
            yield "u_ld", "event_disk", (u, rho, c)
        yield "gamma", "event_gamma", (u, rho, 0.4)
    for u in [0.0, 1e-300, 1e-10, 1e-3, 0.1, 0.5, 1.0, 1.0 + 2.0 ** -52, 2.0, 10.0, 1e3, 1e10, 1e154, 1e200, 1e300]:
        yield "point", "event_point", (u,)
    # The event of examples/fit_event.py, and the same event 2459000.5 days later.
    times = [-60.0, -20.0, -5.0, -1.0, -0.35, -0.3, -0.2, -0.1, -0.05, 0.0, 0.1, 0.3, 0.4, 2.0, 40.0]
    for t0 in (0.0, 2459000.5):
        for t in times:
            yield "light_curve", "event_light_curve", (t0 + t, t0, 0.008, 20.0, 0.015, 0.4)
@table("flux_map_knots", "tables at the edges of the interpolation (KNOT_TABLES of tests/support/ring_reference.py), by (l, rho)")
def flux_map_knot_rows():
    # At and one ulp either side of every knot, and at the limb; the family is
    # the table's name. The graded table (200 segments, slow to integrate at 45
    # digits) at its last knots only, where the segments are shortest.
    for name, (bl, bf) in KNOT_TABLES.items():
        knots = sorted({x for x in bl if 0.0 < x <= 1.0})
        if len(knots) > 8:
            for l in (0.3, math.nextafter(1.0, 0.0), math.nextafter(knots[-2], 0.0), knots[-2]):
                yield name, f"table_{name}", (l, 1.0)
            continue
        separations = {0.0, 0.3, 2.0}
        for x in knots:
            separations |= {x, math.nextafter(x, 0.0), math.nextafter(x, 2.0)}
        for rho in (1e-2, 1.0):
            for l in sorted(separations):
                yield name, f"table_{name}", (l, rho)


# Elliptic-integral grids (the probe's operations; tests/test_elliptic.py).
B_HIGH = 107374182.4    # 2^31/20: E and K fault at and above
B_LOW = -107374182.45   # -(2^31 + 1)/20: K faults at and below
EPS = 2.0 ** -52


def above(x):
    return math.nextafter(x, math.inf)


@table("elliptic", "complete elliptic integrals (probe operations), families of hard cases")
def elliptic_rows():
    # Complements mc = 1 - m: m -> 1 (mc down to 1e-300), m in (0, 1), m -> 0
    # from both sides, m down to -1e6.
    mc_families = {
        "mc_to_0": logspace(-300, -1, 24) + [3e-17, 2.0 ** -52, 0.0625],
        "mc_in_0_1": [(i + 0.5) / 16 for i in range(16)],
        "mc_to_1_below": [1.0 - x for x in logspace(-16, -1, 10)],
        "mc_to_1_above": [1.0 + x for x in logspace(-16, -1, 10)],
        "mc_above_1": [1.0 + x for x in logspace(0, 6, 14)],
    }
    for family, mcs in mc_families.items():
        for mc in mcs:
            yield family, "ellipk_c", (mc,)
            yield family, "ellipe_c", (mc,)
    # Plain m, exact as given.
    m_families = {
        "m_to_1": [1.0 - 2.0 ** -k for k in (1, 3, 8, 17, 26, 35, 44, 50, 52, 53)],
        "m_small": [s * x for s in (1, -1) for x in logspace(-300, -1, 8)],
        "m_negative": [-x for x in logspace(0, 6, 10)] + [above(B_LOW)],
        "m_in_0_1": [0.05 + 0.9 * i / 9 for i in range(10)],
    }
    for family, ms in m_families.items():
        for m in ms:
            yield family, "ellipk", (m,)
            yield family, "ellipe", (m,)
    # E for m beyond the range of K.
    for m in [B_LOW, -1e12, -1e100, -1e300, -1.7976931348623157e308]:
        yield "e_beyond_k", "ellipe", (m,)
    # (nc, mc) for Pi: n -> 1 (nc down to 1e-300), n in (0, 1), n -> 0 from both
    # sides, n -> -inf (nc up to 1e300), against the m families.
    nc_list = [1e-300, 1e-200, 1e-100, 1e-30, 1e-16, 1e-8, 1e-3, 0.1, 0.5, 0.9, 1.0 - 1e-10, 1.0 + 1e-12,
               1.0 + 1e-3, 2.0, 11.0, 1e4, 1e10, 1e50, 1e150, 1e300]
    mc_list = [1e-300, 1e-150, 1e-40, 1e-12, 1e-4, 0.03, 0.3, 0.7, 0.999, 1.0 - 1e-9, 1.0 + 1e-9, 1.5, 10.0, 1e3,
               1e6 + 1.0]
    for nc in nc_list:
        for mc in mc_list:
            yield "pi_complement", "ellippi_c", (nc, mc)
    n_list = [-1e300, -1e10, -1e3, -2.0, -0.3, -1e-12, 1e-12, 0.25, 0.75, 1.0 - 2.0 ** -30, 1.0 - 2.0 ** -52]
    m_list = [-1e6, -10.0, -0.5, -1e-15, 0.0, 1e-15, 0.5, 0.9, 1.0 - 2.0 ** -20, 1.0 - 2.0 ** -52]
    for n in n_list:
        for m in m_list:
            yield "pi_plain", "ellippi", (n, m)
    # Principal values, n > 1.
    for n in (1.0 + EPS, 1.0 + 1e-9, 1.5, 3.0, 1e3, 1e100, 1e300):
        for m in (-1e3, -0.5, 0.1, 0.5, 0.99, 1.0 - 2.0 ** -40):
            yield "principal_value", "ellippi", (n, m)
    # Subnormal complements.
    for op, *args in [("ellipk_c", 5e-324), ("ellipe_c", 5e-324), ("ellipk_c", 1e-310), ("ellippi_c", 5e-324, 0.5),
                      ("ellippi_c", 1e-310, 0.3), ("ellippi_c", 0.5, 5e-324), ("ellippi_c", 2e-320, 1e-5),
                      ("ellippi_c", 3.0, 5e-324)]:
        yield "subnormal", op, tuple(args)
    # Arguments at the ends of the double range (found by fuzzing: a hang, NaNs
    # from overflowing intermediate quotients).
    for op, *args in [("ellippi_c", 5e-324, 1e300),
                      ("ellippi_c", 5e-324, 1.7e308), ("ellippi_c", -1e-300, 1e-300),
                      ("ellippi", 1.7976931348623157e308, -1e300), ("ellippi", 1e300, -1.7976931348623157e308),
                      ("ellippi", -1.7976931348623157e308, 0.5)]:
        yield "extreme", op, tuple(args)


@table("cel", "general complete elliptic integral cel(kc, p, a, b) where the kernels call it, by family")
def cel_rows():
    # Where the kernels call cel (numeric::ordinary_complements holds): p = 1 with
    # kc = sqrt(1 - m) from 1e-150 (1 - m >= 1 - n >= 1e-300 in the uniform-disk
    # kernel) to 1e3 (m = -1e6); p = 1 - n with p <= min(1, kc^2) (both kernels
    # form 1 - m = (1 - n) times a factor >= 1, and 1 - n <= 1), p >= 1e-300
    # (the uniform-disk kernel) and p >= 1e-33 with kc >= 5e-9 (the ring kernel,
    # outside its near-coincidence band).
    kcs = [1e-150] + logspace(-100, 3, 16)
    for kc in kcs:
        yield "k", "cel", (kc, 1.0, 1.0, 1.0)                  # K(m)
        yield "e", "cel", (kc, 1.0, 1.0, kc * kc)              # E(m), b = 1 - m as rounded
        yield "d", "cel", (kc, 1.0, 0.0, 1.0)                  # D(m) = (K - E)/m
    # Pi and R_J/3: p = 1 - n from 1e-300 (n -> 1) up to min(1, kc^2).
    ps = logspace(-300, 0, 16) + [0.5, 0.9, 1.0 - 1e-9]
    for kc in [1e-150, 1e-100, 1e-30, 1e-8, 0.3, 1.0, 3.0, 1e3]:
        for p in ps:
            if p <= min(1.0, kc * kc):
                yield "pi", "cel", (kc, p, 1.0, 1.0)
                yield "rj", "cel", (kc, p, 0.0, 1.0)
    # The ring kernel's a_p Pi + a_k K = cel(kc, 1 - n, a_p + a_k, a_p + a_k (1 - n)).
    rng = random.Random(20261216)
    for _ in range(60):
        kc = 10 ** rng.uniform(math.log10(5e-9), 0)
        p = 10 ** rng.uniform(-33, 2 * math.log10(kc))
        a_p, a_k = 10 ** rng.uniform(-8, 8), 10 ** rng.uniform(-8, 8)
        yield "ring_kernel", "cel", (kc, p, a_p + a_k, a_p + a_k * p)
    # General positive weights over the whole domain of the callers.
    for _ in range(60):
        kc = 10 ** rng.uniform(-150, 3)
        p = 10 ** rng.uniform(-300, min(0.0, 2 * math.log10(kc)))
        yield "general", "cel", (kc, p, 10 ** rng.uniform(-5, 5), 10 ** rng.uniform(-5, 5))


# --- writing ----------------------------------------------------------------------

def format_value(v):
    if mp.isnan(v):
        return "nan"
    if mp.isinf(v):
        return "inf" if v > 0 else "-inf"
    return mp.nstr(v, DIGITS, strip_zeros=False, min_fixed=-4, max_fixed=6)


def evaluate(function, args):
    """The reference value of one row, as mpmath computes it at 40 digits or more."""
    with mp.workdps(DIGITS + 10):
        return +REFERENCES[function](*args)


def write(name):
    title, rows = TABLES[name]
    path = os.path.join(HERE, name + ".txt")
    lines = [f"# {title}",
             f"# Regenerate: python3 tests/data/make_references.py {name}",
             "# family function argument... -> value (arguments exact doubles, value to 40 digits;",
             "# format: tests/data/make_references.py)"]
    for family, function, args in rows():
        value = evaluate(function, args)
        lines.append(" ".join([family, function, *map(repr, map(float, args)), "->", format_value(value)]))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{path}: {len(lines) - 4} rows")


if __name__ == "__main__":
    for name in sys.argv[1:] or list(TABLES):
        if name not in TABLES:
            sys.exit(f"no table {name!r}; tables: {', '.join(TABLES)}")
        write(name)
