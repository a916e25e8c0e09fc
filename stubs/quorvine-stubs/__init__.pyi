"""Magnification of an extended source star by a single point lens.

Conventions shared by every function:

* ``l`` (and ``r``, ``bl``) are distances on the source plane in units of the
  source radius: ``l = 0`` puts the lens in front of the source centre, ``l = 1``
  on its rim.
* ``re`` (Einstein radius) and ``rstar`` (source radius) are given in any one
  common unit; only their ratio rho = rstar / re enters.  In Einstein radii the
  lens-source separation is u = rho * l.
* A float argument accepts anything with ``__float__`` or ``__index__`` (floats,
  ints, bools, NumPy scalars).  A sequence argument accepts any sequence of such
  numbers: lists, tuples, ranges, bytes, one-dimensional NumPy arrays.  A ``str``
  is refused.
* Magnifications are plain ratios: 1 means no magnification.

Errors: ``TypeError`` for arguments of the wrong kind (with the interpreter's
usual texts, prefixed by ``argument 'name':`` for a conversion failure);
``RuntimeError`` when a complete elliptic integral cannot be evaluated (the
text names the integral); and ``InternalFault``, which derives from
``BaseException`` (so ``except Exception`` does not catch it), for internal
faults such as ``bl`` and ``bf`` of different lengths or a separation that is
not a finite number.
"""

from collections.abc import Iterator
from typing import Protocol, SupportsFloat, SupportsIndex, TypeAlias

__all__ = [
    "witt_mao_magnification",
    "integrated_witt_mao_magnification",
    "integrated_flux_map_witt_mao_magnification",
    "multi_witt_mao_magnification",
    "heyrovsky_magnification",
    "integrated_heyrovsky_magnification",
    "integrated_flux_map_heyrovsky_magnification",
    "discrete_flux_map_heyrovsky_magnification",
]

# A number as the extension converts it: through __float__, or failing that
# __index__ (ints, bools, NumPy scalars).
_Float: TypeAlias = SupportsFloat | SupportsIndex

class _FloatSequence(Protocol):
    """What the extension accepts as a list of numbers.

    A structural type rather than ``Sequence[...]`` so that NumPy arrays, which
    are not registered as ``collections.abc.Sequence``, type-check too.  A
    ``str`` does not match: its items are ``str``, which has neither
    ``__float__`` nor ``__index__``; neither do sets, dicts with ``str`` keys
    or iterators, which lack ``__getitem__``.
    """

    def __getitem__(self, index: int, /) -> _Float: ...
    def __iter__(self) -> Iterator[_Float]: ...

def witt_mao_magnification(l: _FloatSequence, re: _Float, rstar: _Float) -> list[float]:
    """Magnification of a uniformly bright source disk, one value per separation.

    The closed form of Witt & Mao (1994, ApJ 430, 505) in complete elliptic
    integrals: the point-lens magnification averaged over a disk of radius
    ``rstar``.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    Returns a list with one magnification per element of ``l``.
    """

def integrated_witt_mao_magnification(
    l: _FloatSequence, re: _Float, rstar: _Float
) -> list[float]:
    """Magnification of a linearly limb-darkened source disk, one value per separation.

    The surface brightness is I(x) = 1 - 0.6 (1 - sqrt(1 - x**2)) at a distance
    x (in source radii) from the source centre.  The disk is built from
    concentric uniform disks: the uniform-disk magnification is integrated over
    the source radius, weighted by the brightness profile, and divided by the
    total flux N = 2.5132741228717936 (a quadrature value 1.63e-14 below the
    exact 4 pi/5).  ``integrated_heyrovsky_magnification`` gives the same
    values faster.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    Returns a list with one magnification per element of ``l``.
    """

def integrated_flux_map_witt_mao_magnification(
    l: _FloatSequence, re: _Float, rstar: _Float, bl: _FloatSequence, bf: _FloatSequence
) -> list[float]:
    """Magnification of a source with a tabulated radial brightness profile
    (uniform-disk route), one value per separation.

    As ``integrated_witt_mao_magnification``, with the profile through the
    points (bl[j], bf[j]), interpolated linearly between them and zero outside
    the table.  The result is normalised by the profile's own flux, so the scale
    of ``bf`` does not matter; a profile that is zero on [0, 1] gives NaN or
    infinite values.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    bl: radii of the table, in source radii, in ascending order.
    bf: surface brightness at each radius of ``bl`` (same length as ``bl``).
    Returns a list with one magnification per element of ``l``.
    """

def multi_witt_mao_magnification(
    l: _FloatSequence, re: _FloatSequence, rstar: _FloatSequence
) -> list[list[float]]:
    """Uniform-disk magnification curves for a grid of Einstein and source radii.

    One curve, as ``witt_mao_magnification(l, re[i], rstar[j])`` would return
    it, for every combination of an ``re`` value with an ``rstar`` value, with
    ``re`` as the outer index: curve ``i * len(rstar) + j`` belongs to
    (re[i], rstar[j]).  The curves are computed on a pool of worker threads,
    one per processor available to the process unless the environment variable
    QUORVINE_NUM_THREADS, read when the pool is first built, names another count.

    l: lens-source separations, in source radii, shared by every curve.
    re: Einstein radii; rstar: source radii, in one common unit.
    Returns len(re) * len(rstar) lists, each with one magnification per
    element of ``l``.
    """

def heyrovsky_magnification(l: _Float, r: _Float, re: _Float, rstar: _Float) -> float:
    """Magnification of a thin uniform ring of the source.

    The point-lens magnification averaged over the circle of radius ``r``
    about the source centre, with the lens at separation ``l`` from that
    centre (a closed form in complete elliptic integrals after Heyrovsky 2003,
    ApJ 594, 464).  A ring passing through the lens (r == l > 0) gives +inf.

    l: lens-source separation, in source radii.
    r: radius of the ring, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    Returns the ring's magnification.
    """

def integrated_heyrovsky_magnification(
    l: _FloatSequence, re: _Float, rstar: _Float
) -> list[float]:
    """Magnification of a linearly limb-darkened source disk, built from rings,
    one value per separation.

    The same limb darkening, I(x) = 1 - 0.6 (1 - sqrt(1 - x**2)), as
    ``integrated_witt_mao_magnification``, integrated from ring magnifications
    instead of uniform disks: the faster of the two routes (about 1.5 times,
    ``benchmarks/bench_integrated.py``), equal to the other to rounding.

    Any other linear coefficient u follows exactly from two calls, this one
    and ``witt_mao_magnification`` at the same arguments (A_U):
    A_u = [(1 - u) A_U + (u/0.6) (N A/pi - 0.4 A_U)] / (1 - u/3) with
    N = 2.5132741228717936, the flux this function divides by;
    ``quorvine_events.magnification(u, rho, u_ld=...)`` does it with u in
    Einstein radii.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    Returns a list with one magnification per element of ``l``.
    """

def integrated_flux_map_heyrovsky_magnification(
    l: _FloatSequence, re: _Float, rstar: _Float, bl: _FloatSequence, bf: _FloatSequence
) -> list[float]:
    """Magnification of a source with a tabulated radial brightness profile
    (ring route), one value per separation.

    As ``integrated_heyrovsky_magnification``, with the profile through the
    points (bl[j], bf[j]), interpolated linearly between them and zero outside
    the table.  The result is normalised by the profile's own flux.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    bl: radii of the table, in source radii, in ascending order.
    bf: surface brightness at each radius of ``bl`` (same length as ``bl``).
    Returns a list with one magnification per element of ``l``.
    """

def discrete_flux_map_heyrovsky_magnification(
    l: _FloatSequence, re: _Float, rstar: _Float, bl: _FloatSequence, bf: _FloatSequence
) -> list[float]:
    """Magnification of a source made of discrete thin rings, one value per separation.

    The weighted sum over j of bf[j] * heyrovsky_magnification(l[i], bl[j], re,
    rstar).  The weights are used as given, not normalised: weights summing to
    1 give the flux-weighted mean magnification.

    l: lens-source separations, in source radii.
    re, rstar: Einstein radius and source radius, in one common unit.
    bl: ring radii, in source radii.
    bf: ring weights (same length as ``bl``).
    Returns a list with one magnification per element of ``l``.
    """
