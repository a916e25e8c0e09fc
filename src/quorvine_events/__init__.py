"""Magnifications and light curves in the conventions of people who fit events.

A thin NumPy layer over the compiled module :mod:`quorvine`: separations ``u``
in Einstein radii, the source radius ``rho`` in Einstein radii, linear limb
darkening with any coefficient (Γ as MulensModel writes it, or ``u_ld`` as
VBMicrolensing writes ``a1``), arrays in and arrays out with NumPy's
broadcasting, and ``ValueError`` naming the parameter for values that have no
magnification.  Every number comes from the compiled functions; this module
adds no physics of its own beyond the point-source formula.

Functions
---------
magnification
    A(u; rho, Γ or u_ld): uniform or linearly limb-darkened source.
point_source_magnification
    A(u) = (u² + 2) / (u √(u² + 4)).
light_curve
    A(t) on the rectilinear trajectory u(t) = √(u0² + ((t − t0)/tE)²).

Examples
--------
>>> import quorvine_events as qe
>>> round(float(qe.magnification(0.01, 0.015, gamma=0.4)), 6)
119.060336
>>> qe.light_curve([-1.0, 0.0, 1.0], 0.0, 0.008, 20.0, 0.015).round(3)
array([ 19.992, 123.279,  19.992])
"""

from __future__ import annotations

import math
import struct
from importlib.metadata import PackageNotFoundError, version
from typing import Final, cast

import numpy as np
from numpy.typing import ArrayLike, NDArray

import quorvine

__all__ = ["magnification", "point_source_magnification", "light_curve", "__version__"]

try:
    __version__: str = version("quorvine")
except PackageNotFoundError:  # imported from a source tree that was never installed
    __version__ = "0+unknown"

Floats = NDArray[np.float64]

# The flux that quorvine's limb-darkened functions divide by: a quadrature value
# of the flux 4π/5 of their built-in law I(x) = 1 − 0.6 (1 − μ), 1.63e-14 below
# it.  Taking this constant (not 4π/5) in the two-call formula cancels that
# normalisation, so the result is the law divided by its exact flux.
_BUILT_IN_FLUX: Final = 2.5132741228717936
_LARGEST: Final = float(np.finfo(np.float64).max)
# The separations' lean check (magnification): read as unsigned integers, the
# doubles from +0 up are in the order of their values, and every negative one
# (-0 included), inf and NaN lies above them all; one reduction of the bits
# then finds whether every u is in [+0, 2^1000]. With rho >= 2^-20 (about
# 1e-6, smaller than any measured source) l = u/rho <= 2^1020 is then finite.
_BITS: Final = np.dtype(np.uint64)
_U_SAFE_BITS: Final = int(np.array(2.0**1000).view(np.uint64))
_RHO_SAFE: Final = 2.0**-20
_U_SAFE: Final = 2.0**1000
# The light curve's √(u0² + tau²) is taken as written while 1e-150 <= |u0| and
# |u0|, |tau| <= 1e150 (squares between 1e-300 and 1e300), else by hypot.
_SQUARES_LOW: Final = 1e-150
_SQUARES_HIGH: Final = 1e150


# ---- argument checks: every refusal happens here, before any compiled call ----

def _as_floats(name: str, value: ArrayLike) -> Floats:
    """The argument as a float64 array (a 0-d array for a scalar)."""
    if type(value) is np.ndarray and value.dtype == np.float64:
        return value
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be a real number or an array of real numbers, "
                        f"not {type(value).__name__}")
    array = np.asarray(value)
    if array.dtype.kind not in "biufO":
        raise TypeError(f"{name} must be a real number or an array of real numbers, "
                        f"not an array of {array.dtype}")
    try:
        return array.astype(np.float64, copy=False)
    except (TypeError, ValueError) as e:
        raise TypeError(f"{name} must be a real number or an array of real numbers: {e}") from None


# Integers up to this magnitude are exactly floats.
_EXACT_INT: Final = 2**53


def _plain(value: object) -> float | None:
    """value as a float where it is a single number the lean paths take: a
    Python or NumPy float, or an int a float holds exactly; None otherwise."""
    if isinstance(value, float):
        return float(value)
    if type(value) is int and -_EXACT_INT <= value <= _EXACT_INT:
        return float(value)
    return None


def _refuse(name: str, requirement: str, values: Floats, bad: NDArray[np.bool_]) -> ValueError:
    """The ValueError for the first element of values where bad holds."""
    flat = int(np.flatnonzero(bad)[0])
    where = ""
    if values.ndim == 1:
        where = f" at index {flat}"
    elif values.ndim > 1:
        where = f" at index {tuple(int(i) for i in np.unravel_index(flat, values.shape))}"
    return ValueError(f"{name} must be {requirement}, got {float(values.flat[flat])!r}{where}")


# The reductions themselves: ndarray.min() and .max() reach them through a
# Python-level wrapper, a noticeable share of a short call.
_smallest = np.minimum.reduce
_largest = np.maximum.reduce


def _highest(values: NDArray[np.uint64]) -> int:
    """The largest of values (not empty), found by its index: argmax and the
    item cost about a third of the reduction, from one value to thousands
    (the reduction's machinery costs more than its pass)."""
    return values.item(values.argmax())


def _check_separations(name: str, u: Floats) -> float:
    """Refuses NaN and negative separations; returns the largest (0 for none)."""
    if u.size == 0:
        return 0.0
    # The minimum is NaN as soon as one element is NaN, so one reduction covers both faults.
    if not _smallest(u, axis=None) >= 0.0:
        raise _refuse(name, "a number >= 0 (Einstein radii)", u, ~(u >= 0.0))
    return float(_largest(u, axis=None))


_RHO_REQUIREMENT: Final = "a finite number >= 0 (Einstein radii; 0 is a point source)"


def _check_one_rho(rho: float) -> None:
    if not 0.0 <= rho <= _LARGEST:
        raise ValueError(f"rho must be {_RHO_REQUIREMENT}, got {rho!r}")


def _check_rho(rho: Floats) -> None:
    if rho.ndim == 0:
        _check_one_rho(float(rho))
        return
    if rho.size == 0 or (_smallest(rho, axis=None) >= 0.0 and _largest(rho, axis=None) <= _LARGEST):
        return
    raise _refuse("rho", _RHO_REQUIREMENT, rho, ~((rho >= 0.0) & (rho <= _LARGEST)))


def _coefficient(gamma: float | None, u_ld: float | None) -> float:
    """The linear coefficient u of I(μ) = I0 [1 − u (1 − μ)], from whichever
    convention was given (0, the uniform disk, if neither)."""
    if gamma is not None and u_ld is not None:
        raise ValueError(f"give gamma or u_ld, not both (got gamma = {gamma!r}, u_ld = {u_ld!r})")
    if gamma is not None:
        name, value = "gamma", gamma
    elif u_ld is not None:
        name, value = "u_ld", u_ld
    else:
        return 0.0
    if isinstance(value, float):
        c = float(value)
    else:
        array = _as_floats(name, value)
        if array.ndim != 0:
            raise TypeError(f"{name} must be a single number, got an array of shape {array.shape}")
        c = float(array)
    if not 0.0 <= c <= 1.0:
        raise ValueError(f"{name} must be in [0, 1] (limb darkening with I >= 0 at the limb), got {c!r}")
    # Γ (flux-normalised, I ∝ 1 − Γ (1 − 3μ/2)) to u: u = 3Γ / (2 + Γ); Γ in [0, 1] is u in [0, 1].
    return 3.0 * c / (2.0 + c) if name == "gamma" else c


def _finite(name: str, value: ArrayLike, requirement: str = "a finite number") -> Floats:
    array = _as_floats(name, value)
    if array.size and not np.isfinite(array).all():
        raise _refuse(name, requirement, array, ~np.isfinite(array))
    return array


# ---- the magnifications ----------------------------------------------------------

def point_source_magnification(u: ArrayLike) -> Floats:
    """Magnification of a point source by a point lens.

    Parameters
    ----------
    u : array_like
        Lens–source separation in Einstein radii, >= 0 (``inf`` allowed).

    Returns
    -------
    numpy.ndarray
        A(u) = (u² + 2) / (u √(u² + 4)), float64, of the shape of ``u`` (0-d for
        a scalar): ``inf`` at u = 0, 1 at u = ``inf``.

    Raises
    ------
    ValueError
        If an element of ``u`` is negative or NaN (the message names the value
        and its index).
    TypeError
        If ``u`` is not a real number or an array of them.

    Notes
    -----
    Paczyński (1986, ApJ 304, 1).  For u > 1 the form (1 + 2w²)/√(1 + 4w²),
    w = 1/u, is taken, so that u² never overflows; either form is within a
    few units in the last place.

    Examples
    --------
    >>> float(point_source_magnification(1.0))
    1.3416407864998738
    """
    values = _as_floats("u", u)
    _check_separations("u", values)
    return _point_source(values)


def _point_source(u: Floats) -> Floats:
    # Each form is evaluated everywhere and one is picked: the other's overflow,
    # 0/0 or inf/inf where it is not used is no fault.
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        near = (u * u + 2.0) / (u * np.sqrt(u * u + 4.0))
        w = 1.0 / u
        far = (1.0 + 2.0 * w * w) / np.sqrt(1.0 + 4.0 * w * w)
    return np.asarray(np.where(u > 1.0, far, near), dtype=np.float64)


def magnification(u: ArrayLike, rho: ArrayLike, *, gamma: float | None = None,
                  u_ld: float | None = None) -> Floats:
    """Magnification of a finite source by a single point lens.

    Parameters
    ----------
    u : array_like
        Lens–source separation in Einstein radii, >= 0 (``inf`` allowed).
    rho : array_like
        Source radius in Einstein radii, finite and >= 0 (0 for a point
        source; down to the smallest subnormal).  Broadcasts with ``u``.
    gamma : float, optional
        Linear limb-darkening coefficient Γ in [0, 1] in the flux-normalised
        form I(μ) = (F/π) [1 − Γ (1 − 3μ/2)] (MulensModel's ``gamma``).
    u_ld : float, optional
        Linear limb-darkening coefficient in [0, 1] in the form
        I(μ) = I0 [1 − u_ld (1 − μ)] (VBMicrolensing's ``a1``, most tables of
        coefficients).  Give ``gamma`` or ``u_ld``, not both; with neither the
        source is a uniform disk.  u_ld = 3Γ / (2 + Γ).

    Returns
    -------
    numpy.ndarray
        The magnification (1 means none), float64, of the broadcast shape of
        ``u`` and ``rho`` (0-d for scalars); ``inf`` where it passes the
        largest double, 1.8e308 (near sources below about 1e-308 Einstein
        radii, whose magnification at the centre is about 2/rho).

    Raises
    ------
    ValueError
        If an element of ``u`` is negative or NaN; of ``rho`` negative, NaN
        or infinite; if ``gamma`` or ``u_ld`` is outside
        [0, 1] or both are given.  The message names the parameter and echoes
        the value.  Nothing is computed before these checks.
    TypeError
        If an argument is not a real number or an array of them, or ``gamma``
        or ``u_ld`` is an array.

    Notes
    -----
    μ = √(1 − x²), x being the distance from the source centre in source
    radii.  The uniform disk is :func:`quorvine.witt_mao_magnification` at
    l = u/rho source radii (Witt & Mao 1994).  The limb-darkened disk comes
    from two compiled calls, since the magnification is linear in the profile
    and the law is (1 − u_ld) + u_ld μ: with A_U the uniform disk, A_0.6
    :func:`quorvine.integrated_heyrovsky_magnification` (the law with
    u_ld = 0.6, divided by N = 2.5132741228717936),

        A = [(1 − u_ld) A_U + u_ld (N A_0.6 / π − 0.4 A_U) / 0.6] / (1 − u_ld/3),

    the law divided by its exact flux π (1 − u_ld/3).  Elements with
    rho = 0, or whose l = u/rho overflows, take the point-source value.
    Each distinct value of ``rho`` costs one compiled call (two with limb
    darkening), so a scalar ``rho`` with an array ``u`` is the fast form.

    Examples
    --------
    >>> magnification([0.0, 0.01, 0.1], 0.015).round(4)
    array([133.3371, 116.9821,  10.0659])
    >>> magnification([0.0, 0.01, 0.1], 0.015, gamma=0.4).round(4)
    array([142.8354, 119.0603,  10.0636])
    """
    c = 0.0 if gamma is None and u_ld is None else _coefficient(gamma, u_ld)
    one = _plain(rho)
    if type(u) is float and one is not None and 0.0 <= u <= _U_SAFE and _RHO_SAFE <= one <= _LARGEST:
        return _scalar(u, one, c)
    # Short calls (up to _SHORT separations) in Python floats, one by one.
    if one is not None and _RHO_SAFE <= one <= _LARGEST:
        if type(u) is np.float64:  # a fitter's parameter taken from an array
            if 0.0 <= float(u) <= _U_SAFE:
                return _scalar(float(u), one, c)
        elif type(u) is not np.ndarray or u.size <= _SHORT:
            form = _short_form(u, _U_SAFE)
            if form is not None:
                return _short_array(_short_disk([x / one for x in form[0]], one, c), form[1])
    elif one == 0.0 and (type(u) is not np.ndarray or u.size <= _SHORT):
        form = _short_form(u, math.inf)
        if form is not None:
            point = _short_point_source(form[0])
            if point is not None:
                return _short_array(point, form[1])
    u_values = u if type(u) is np.ndarray and u.dtype == np.float64 else _as_floats("u", u)
    if one is not None and _RHO_SAFE <= one <= _LARGEST and u_values.size \
            and _highest(u_values.view(_BITS)) <= _U_SAFE_BITS:
        # The common form, checked in one pass: every u finite, >= +0 and at
        # most 2^1000, so that every l = u/rho is a finite double.
        return _disk_at(u_values, one, c)
    u_max = _check_separations("u", u_values)
    if one is not None:  # a single number, without NumPy's overheads
        _check_one_rho(one)
        return _at_one_rho(u_values, one, c, u_max)
    rho_values = _as_floats("rho", rho)
    _check_rho(rho_values)
    if rho_values.ndim == 0:
        return _at_one_rho(u_values, float(rho_values), c, u_max)
    u_values, rho_values = np.broadcast_arrays(u_values, rho_values)
    out = np.empty(u_values.shape)
    u_flat, rho_flat, out_flat = u_values.ravel(), rho_values.ravel(), out.reshape(-1)
    # One pair of compiled calls per distinct rho.
    order = np.argsort(rho_flat, kind="stable")
    starts = np.flatnonzero(np.diff(rho_flat[order])) + 1
    for group in np.split(order, starts):
        if group.size:
            u_group = u_flat[group]
            out_flat[group] = _at_one_rho(u_group, float(rho_flat[group[0]]), c, float(u_group.max()))
    return out


def _at_one_rho(u: Floats, rho: float, c: float, u_max: float) -> Floats:
    """The magnification at separations u (any shape, largest u_max) for one
    source radius and linear coefficient c, the arguments checked."""
    if rho == 0.0:
        return _point_source(u)
    if u_max / rho <= _LARGEST:  # every l = u/rho a finite double: one call for all
        return _disk_at(u, rho, c)
    # u = inf, or u/rho beyond the largest double: the source is a point there.
    with np.errstate(over="ignore"):
        l = (u / rho).reshape(-1)
    out = _point_source(u).reshape(-1)
    finite = l <= _LARGEST
    if finite.any():
        out[finite] = _disk(l[finite], rho, c)
    return out.reshape(u.shape)


def _scalar(u: float, rho: float, c: float) -> Floats:
    """_disk at one separation u (Einstein radii, checked, l = u/rho finite)
    without NumPy's passes: the same compiled calls on a one-element list and
    the same rounded steps as _disk, so the same bits."""
    l = [u / rho]
    uniform = quorvine.witt_mao_magnification(l, 1.0, rho)[0]
    if c == 0.0:
        return np.array(uniform)
    built_in = quorvine.integrated_heyrovsky_magnification(l, 1.0, rho)[0]
    w_uniform, w_built_in = _weights(c)
    return np.array(uniform * w_uniform + built_in * w_built_in)


# The most values a call takes one by one in Python floats (the short forms
# below): under it NumPy's passes, about 1.3 us each, cost more than the
# arithmetic of every value together.
_SHORT: Final = 16


def _short_form(u: object, upper: float) -> tuple[list[float], tuple[int, ...] | None] | None:
    """u's values as a list of Python floats, with the shape of the result
    (None for 1-D), where u is a short form: up to _SHORT values as a NumPy
    or integer number, a list or tuple of Python floats or a float64 array,
    each in [0, upper]. None for any other form or value, which the general
    path checks and takes."""
    if type(u) is np.ndarray:
        if u.dtype != _FLOAT or not 0 < u.size <= _SHORT:
            return None
        values = u.tolist() if u.ndim == 1 else u.ravel().tolist()
        for x in values:
            if not 0.0 <= x <= upper:
                return None
        return values, None if u.ndim == 1 else u.shape
    if type(u) is list or type(u) is tuple:
        if not 0 < len(u) <= _SHORT:
            return None
        for x in u:
            if type(x) is not float or not 0.0 <= x <= upper:
                return None
        return list(u), None
    one = _plain(u)
    if one is None or not 0.0 <= one <= upper:
        return None
    return [one], ()


def _short_array(values: list[float], shape: tuple[int, ...] | None) -> Floats:
    """The result of a short form: values as a float64 array of that shape
    (1-D for None)."""
    if shape is None:
        return np.array(values)
    if not shape:
        return np.array(values[0])
    return np.array(values).reshape(shape)


def _short_point_source(u: list[float]) -> list[float] | None:
    """_point_source at separations u > 0 (inf included), each value by the
    form it takes there, in the same rounded steps; None where a u is 0
    (whose 2/0 Python refuses)."""
    out = []
    for x in u:
        if x > 1.0:
            w = 1.0 / x
            out.append((1.0 + 2.0 * w * w) / math.sqrt(1.0 + 4.0 * w * w))
        elif x > 0.0:
            out.append((x * x + 2.0) / (x * math.sqrt(x * x + 4.0)))
        else:
            return None
    return out


def _short_disk(l: list[float], rho: float, c: float) -> list[float]:
    """_disk's values as a list, at finite separations l (source radii) for
    rho >= _TINY_RHO: each product by its weight rounded once, then their sum,
    as NumPy rounds them."""
    uniform: list[float] = quorvine.witt_mao_magnification(l, 1.0, rho)
    if c == 0.0:
        return uniform
    built_in: list[float] = quorvine.integrated_heyrovsky_magnification(l, 1.0, rho)
    w_uniform, w_built_in = _weights(c)
    return [a * w_uniform + b * w_built_in for a, b in zip(uniform, built_in)]


def _disk_at(u: Floats, rho: float, c: float) -> Floats:
    """_disk at l = u/rho for u of any shape, every l known to be finite."""
    l = u / rho
    if l.ndim == 1:
        return _disk(l, rho, c)
    return _disk(l.reshape(-1), rho, c).reshape(u.shape)


# struct.Struct("<n>d") by n: packing the compiled functions' lists of floats
# straight into an array's storage costs a third of what numpy.array(list)
# does (which finds the list's type and shape element by element), and
# without it that conversion would cost as much as the uniform disk itself.
_PACKERS: dict[int, struct.Struct] = {}
_FLOAT: Final = np.dtype(np.float64)


def _packer(n: int) -> struct.Struct:
    packer = _PACKERS.get(n)
    if packer is None:
        if len(_PACKERS) >= 64:  # a caller sweeping through lengths: start over
            _PACKERS.clear()
        packer = _PACKERS[n] = struct.Struct(f"{n}d")
    return packer


# Below this source radius the disk's magnification, about 2/rho at its centre,
# may pass the largest double (1.8e308); the two parts of the limb-darkened
# formula are then combined with care (see _disk).
_TINY_RHO: Final = 1e-300


def _disk(l: Floats, rho: float, c: float) -> Floats:
    """Uniform (c = 0) or linearly limb-darkened disk at finite separations l
    (source radii, 1-D) for a source of rho Einstein radii: re = 1, rstar = rho."""
    # Each list is packed into bytes, then owned by a (writable) bytearray the
    # array takes as its storage: about 15 % less than pack_into a new array,
    # whose leading arguments make the call copy the list once more. The first
    # list is packed (and released) before the second is made, while its
    # floats are still in the cache.
    packer = _packer(l.size)
    uniform = np.frombuffer(bytearray(packer.pack(*quorvine.witt_mao_magnification(l, 1.0, rho))), _FLOAT)
    if c == 0.0:
        return uniform
    built_in = np.frombuffer(
        bytearray(packer.pack(*quorvine.integrated_heyrovsky_magnification(l, 1.0, rho))), _FLOAT)
    # The law (1 - c) + c mu from the uniform disk A_U = F[1]/pi and the built-in
    # A_0.6 = F[0.4 + 0.6 mu]/N, F[P] the flux-weighted ring stack:
    #   F[mu] = (N A_0.6 - 0.4 pi A_U) / 0.6, flux of the law pi (1 - c/3), so
    #   A = [(1 - c) A_U + c (N A_0.6 / pi - 0.4 A_U) / 0.6] / (1 - c/3)
    #     = (3 - 5c)/(3 - c) A_U + 5 c N / (pi (3 - c)) A_0.6.
    w_uniform, w_built_in = _weights(c)
    if rho < _TINY_RHO:
        return _tiny_sum(uniform, built_in, w_uniform, w_built_in)
    # Each part by its weight, rounded once, then their sum, in the parts' own
    # storage.
    np.multiply(uniform, w_uniform, out=uniform)
    np.multiply(built_in, w_built_in, out=built_in)
    return cast(Floats, np.add(uniform, built_in, out=uniform))


# The two weights of _disk's formula, by coefficient (a fit keeps one
# coefficient for millions of calls).
_WEIGHTS: dict[float, tuple[float, float]] = {}


def _weights(c: float) -> tuple[float, float]:
    weights = _WEIGHTS.get(c)
    if weights is None:
        if len(_WEIGHTS) >= 64:
            _WEIGHTS.clear()
        weights = _WEIGHTS[c] = ((3.0 - 5.0 * c) / (3.0 - c), 5.0 * c * _BUILT_IN_FLUX / (math.pi * (3.0 - c)))
    return weights


def _tiny_sum(uniform: Floats, built_in: Floats, w_uniform: float, w_built_in: float) -> Floats:
    """The weighted sum of _disk's two parts where either may be infinite (the
    compiled value passed the largest double; 0 inf and inf - inf are NaN) or
    their sum may pass it: inf there, as for the point source at u = 0."""
    infinite = np.isinf(uniform) | np.isinf(built_in)
    with np.errstate(invalid="ignore", over="ignore"):
        out = cast(Floats, np.add(uniform * w_uniform, built_in * w_built_in))
    out[infinite] = math.inf
    return out


def light_curve(t: ArrayLike, t0: ArrayLike, u0: ArrayLike, tE: ArrayLike, rho: ArrayLike, *,
                gamma: float | None = None, u_ld: float | None = None) -> Floats:
    """Magnification along the rectilinear trajectory of a point-lens event.

    Parameters
    ----------
    t : array_like
        Times (any unit, the same as ``t0`` and ``tE``), not NaN.
    t0 : array_like
        Time of closest approach, finite.
    u0 : array_like
        Impact parameter in Einstein radii, finite; its sign does not matter
        for a single lens (only |u0| enters).
    tE : array_like
        Einstein time, finite and > 0.
    rho : array_like
        Source radius in Einstein radii (0 for a point source), as in
        :func:`magnification`.
    gamma, u_ld : float, optional
        Linear limb darkening, as in :func:`magnification`.

    Returns
    -------
    numpy.ndarray
        A(t) = magnification(√(u0² + ((t − t0)/tE)²), rho), float64, of the
        broadcast shape of all the array arguments.

    Raises
    ------
    ValueError
        For a NaN time, a non-finite ``t0`` or ``u0``, ``tE`` <= 0 or not
        finite, and the values :func:`magnification` refuses; the message
        names the parameter and echoes the value.  Nothing is computed before
        these checks.
    TypeError
        If an argument is not a real number or an array of them.

    Examples
    --------
    >>> light_curve([0.0, 10.0, 20.0], 0.0, 0.1, 20.0, 0.0).round(4)
    array([10.0375,  2.1474,  1.3381])
    """
    c = 0.0 if gamma is None and u_ld is None else _coefficient(gamma, u_ld)
    if type(t) is not np.ndarray or t.size <= _SHORT:
        short = _short_light_curve(t, t0, u0, tE, rho, c)
        if short is not None:
            return short
    times = t if type(t) is np.ndarray and t.dtype == np.float64 else _as_floats("t", t)
    t_lo = t_hi = 0.0
    if times.size:
        # The earliest and latest times by their indices, which argmin and
        # argmax give at a third of the reductions' cost (the first NaN's
        # index where there is one).
        t_lo = times.item(times.argmin())
        if math.isnan(t_lo):
            raise _refuse("t", "a number (not NaN)", times, np.isnan(times))
        t_hi = times.item(times.argmax())
    lean = _lean_light_curve(times, t_lo, t_hi, _plain(t0), _plain(u0), _plain(tE), _plain(rho), c)
    if lean is not None:
        return lean
    t0_values = _finite("t0", t0)
    u0_values = _finite("u0", u0)
    te_values = _as_floats("tE", tE)
    _check_tE(te_values)
    rho_values = _as_floats("rho", rho)
    _check_rho(rho_values)
    with np.errstate(over="ignore"):  # |t| = inf or a tiny tE: u = inf, A = 1
        tau = np.asarray((times - t0_values) / te_values, dtype=np.float64)
    size = np.broadcast(tau, u0_values).size
    if size and _SQUARES_LOW <= _smallest(np.abs(u0_values), axis=None) \
            and _largest(np.abs(u0_values), axis=None) <= _SQUARES_HIGH \
            and _largest(np.abs(tau), axis=None) <= _SQUARES_HIGH:
        u = np.sqrt(tau * tau + u0_values * u0_values)  # as the common form takes it
    else:
        u = np.hypot(tau, u0_values)
    if rho_values.ndim == 0:
        return _at_one_rho(u, float(rho_values), c, float(_largest(u, axis=None)) if u.size else 0.0)
    return magnification(u, rho_values, u_ld=c)


def _short_light_curve(t: object, t0: object, u0: object, te: object, rho: object, c: float) -> Floats | None:
    """light_curve for up to _SHORT times (a single number, a list or tuple
    of Python floats, a float64 array), the other parameters single numbers
    with rho 0 or >= 2^-20, in Python floats: the same rounded steps as the general
    path takes for them, so the same bits. None for any other form or value,
    and wherever a step leaves the ranges checked here (NaN times, overflows,
    hypot), for the general path to check and take."""
    # Python floats as they are (the common form), anything else by _plain.
    t0 = t0 if type(t0) is float else _plain(t0)
    u0 = u0 if type(u0) is float else _plain(u0)
    te = te if type(te) is float else _plain(te)
    rho = rho if type(rho) is float else _plain(rho)
    if t0 is None or u0 is None or te is None or rho is None or not (
            math.isfinite(t0) and math.isfinite(u0) and 0.0 < te <= _LARGEST
            and (rho == 0.0 or _RHO_SAFE <= rho <= _LARGEST)):
        return None
    if type(t) is np.ndarray:
        if t.dtype != _FLOAT or not 0 < t.size <= _SHORT:
            return None
        if t.ndim == 0:
            return _short_epoch(t.item(), t0, u0, te, rho, c)
        values = t.tolist() if t.ndim == 1 else t.ravel().tolist()
        for x in values:
            if x != x:
                return None
    elif type(t) is list or type(t) is tuple:
        if not 0 < len(t) <= _SHORT:
            return None
        values = t
        for x in values:
            if type(x) is not float or x != x:
                return None
    else:
        one = t if type(t) is float else _plain(t)
        return None if one is None else _short_epoch(one, t0, u0, te, rho, c)
    # _lean_light_curve's tests, on the same values.
    span = max(max(values) - t0, t0 - min(values))
    if not (span <= 0.5 * _LARGEST * te and _SQUARES_LOW <= abs(u0) <= _SQUARES_HIGH
            and span / te <= _SQUARES_HIGH):
        return None
    u0_squared = u0 * u0
    u = []
    for x in values:
        tau = (x - t0) / te
        u.append(math.sqrt(tau * tau + u0_squared))
    if rho == 0.0:
        out = _short_point_source(u)
        if out is None:
            return None
    elif math.hypot(span / te, u0) <= 2.0**999:
        out = _short_disk([x / rho for x in u], rho, c)
    else:
        return None
    return _short_array(out, None if type(t) is not np.ndarray or t.ndim == 1 else t.shape)


_hypot = np.hypot


def _short_epoch(t: float, t0: float, u0: float, te: float, rho: float, c: float) -> Floats | None:
    """The light curve at one time t, as the general path takes a single
    time: u by NumPy's hypot (whose bits are not those of math.hypot), then
    the point source (rho = 0) or the disk at l = u/rho; None for a NaN time
    or where the short forms do not reach (u = 0 for the point source, l not
    finite)."""
    if t != t:
        return None
    u = float(_hypot((t - t0) / te, u0))
    if rho == 0.0:
        point = _short_point_source([u])
        return None if point is None else np.array(point[0])
    if not u / rho <= _LARGEST:
        return None
    return _scalar(u, rho, c)


def _lean_light_curve(times: Floats, t_lo: float, t_hi: float, t0: float | None, u0: float | None,
                      te: float | None, rho: float | None, c: float) -> Floats | None:
    """The common form of light_curve (times checked, from t_lo to t_hi; the
    other parameters single numbers, checked here without NumPy), or None
    where the general path must look."""
    if t0 is None or u0 is None or te is None or rho is None or not (
            math.isfinite(t0) and math.isfinite(u0) and 0.0 < te <= _LARGEST and 0.0 <= rho <= _LARGEST):
        return None
    span = max(t_hi - t0, t0 - t_lo)
    # Where no step can overflow (|t - t0|/tE and |u0| below half the largest
    # double, so that their hypot is finite too), no floating-point state to set.
    if times.ndim and span <= 0.5 * _LARGEST * te and abs(u0) <= 0.5 * _LARGEST:
        tau = np.subtract(times, t0)
        np.divide(tau, te, out=tau)
        if _SQUARES_LOW <= abs(u0) <= _SQUARES_HIGH and span / te <= _SQUARES_HIGH:
            # √(u0² + tau²) as written, a third of hypot's cost: u0² is a normal
            # double and no square overflows, so each step is rounded once and
            # u is within about an ulp of the exact value.
            np.multiply(tau, tau, out=tau)
            np.add(tau, u0 * u0, out=tau)
            u = np.sqrt(tau, out=tau)
        else:
            u = np.hypot(tau, u0, out=tau)
        # Every u is at most the hypot of the largest |t - t0|/tE and u0 (the
        # same rounded steps, each monotonic): no reduction over u is needed
        # to know that every l = u/rho is finite.
        if rho >= _RHO_SAFE and math.hypot(span / te, u0) <= 2.0**999:
            return _disk_at(u, rho, c)
    else:
        with np.errstate(over="ignore"):  # |t| = inf or a tiny tE: u = inf, A = 1
            u = np.hypot((times - t0) / te, u0)
    return _at_one_rho(u, rho, c, float(_largest(u, axis=None)) if u.size else 0.0)


def _check_tE(te: Floats) -> None:
    if te.size and not (_smallest(te, axis=None) > 0.0 and _largest(te, axis=None) <= _LARGEST):
        raise _refuse("tE", "a finite number > 0", te, ~((te > 0.0) & (te <= _LARGEST)))
