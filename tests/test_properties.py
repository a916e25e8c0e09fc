"""Property tests over all eight module functions: whatever arrives, a call
returns a result of the documented shape or raises one of the documented
exceptions with its documented text, and the same call made again gives the
same outcome.

Each drawn call is judged in two steps.
1. Matching and conversion. A model of the function entry (argument matching,
   then each argument converted in parameter order) says whether the call must
   fail there, and with what; the model converts numbers with the interpreter's
   own float conversion (math.copysign reads its argument exactly as the entry
   does), so it predicts values bit for bit. A call that must fail is compared
   with that exact exception (class, text, naming of the argument, identity of
   an exception raised by the caller's own code). A call that converts must
   give exactly the outcome of the same call made with the converted plain
   floats and lists.
2. The routine. The outcome of the plain call is judged against what the
   function's documentation promises for those values: the result's shape,
   magnifications of at least 1 on the physical domain (a mean of the
   point-lens magnification, which is at least 1 everywhere), no RuntimeError
   and no InternalFault there, the internal faults that are documented (NaN
   separations, an infinite ratio of radii, opposite signs of the ring and the
   separation, tables of different lengths, negative separations of the
   integrated functions), and, for the batch and the discrete flux map,
   equality with the elementary functions they are made of.

Runs are derandomised so that a CI run is reproducible; set
QUORVINE_PROPERTY_EXAMPLES (examples per function) and QUORVINE_PROPERTY_SEED
(any text: a random exploration instead) to search further.
"""
import array
import ctypes
import faulthandler
import math
import os
import sys

import numpy as np
import pytest
from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st
from hypothesis.control import currently_in_test_context

import quorvine
from support import argument_texts as texts
from support.argument_models import (FloatLike, FloatSubclass, Generator, IndexOnly, Raiser, Sequence, StrSubclass,
                                     TypeErrorSubclass)
from support.faults import stderr_silenced
from support.functions import FUNCTIONS, NAMES

# --- The functions and what their documentation promises ----------------------

# The routines behind these two return no kernel errors: they fail only with
# conversion errors and internal faults.
NO_KERNEL_ERRORS = {"integrated_heyrovsky_magnification", "integrated_flux_map_heyrovsky_magnification"}

# Every text that a kernel error can carry (the elliptic integrals' messages).
KERNEL_TEXTS = {
    "ellipe: m must be less than 1.",
    "ellipk: m must be less than 1.",
    "ellippi: m must be less than 1.",
    "ellippi: n cannot be 1.",
    "elliprj: p must be non-zero",
    "elliprj: Fail to converge",
}


# The physical domain on which every function must return finite
# magnifications of at least 1 and never fail: separations and ring radii 0 or
# in [1e-100, 1e100] source radii, radii re and rstar in [1e-30, 1e30] (their
# ratio within 1e+-60). Inside it no intermediate of the closed forms over- or
# underflows and the point-lens magnification at the smallest separation (1e-160
# Einstein radii) is still a double.
SEPARATION_RANGE = (1e-100, 1e100)
RADIUS_RANGE = (1e-30, 1e30)
# A magnification is a mean of values >= 1; rounding may leave it a few ulps below.
AT_LEAST_ONE = 1.0 - 1e-12
# The integrated ones carry the quadrature's and the normalisation's errors too.
AT_LEAST_ONE_INTEGRATED = 1.0 - 1e-9


def is_separation(x):
    return x == 0.0 or SEPARATION_RANGE[0] <= x <= SEPARATION_RANGE[1]


def is_radius(x):
    return RADIUS_RANGE[0] <= x <= RADIUS_RANGE[1]


def is_ratio(x):
    """rstar / re (or re / rstar) of two radii in RADIUS_RANGE."""
    return RADIUS_RANGE[0] ** 2 <= x <= RADIUS_RANGE[1] ** 2


def is_good_table(bl, bf):
    """A brightness table whose flux on the disk is well away from 0: positions
    ascending in [0, 1] at least 1e-3 apart, brightnesses in [0.1, 10]."""
    if not bl or len(bl) != len(bf):
        return False
    if not all(0.0 <= x <= 1.0 for x in bl) or not all(0.1 <= y <= 10.0 for y in bf):
        return False
    if len(bl) == 1:
        return True
    return all(b - a >= 1e-3 for a, b in zip(bl, bl[1:])) and bl[0] == 0.0 and bl[-1] == 1.0


def ratio(a, b):
    """a / b in IEEE arithmetic, as the kernels form it (no ZeroDivisionError)."""
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def count(what):
    """Counted in the statistics (--hypothesis-show-statistics) of a property
    run; a no-op for the explicit cases."""
    if currently_in_test_context():
        event(what)


# --- Outcomes -------------------------------------------------------------------

class Value:
    def __init__(self, value):
        self.value = value

    def __repr__(self):
        return f"Value({self.value!r})"


class Raised:
    def __init__(self, error):
        self.error = error
        self.cls = type(error)
        self.text = str(error)

    def __repr__(self):
        return f"Raised({self.cls.__qualname__}: {self.text!r})"


def outcome(function, args, kwargs=None):
    try:
        return Value(function(*args, **(kwargs or {})))
    except BaseException as error:  # noqa: BLE001 - every outcome is judged
        return Raised(error)


def is_internal_fault(result):
    return (isinstance(result, Raised) and result.cls.__qualname__ == "InternalFault"
            and result.cls.__module__ == "quorvine_runtime" and not issubclass(result.cls, Exception))


def same_float(a, b):
    if type(a) is not float or type(b) is not float:
        return False
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def same_value(a, b):
    """Equal, NaN equal to NaN, zeros of equal sign, lists of exactly float (or
    of lists of floats) on both sides."""
    if type(a) is list and type(b) is list:
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    return same_float(a, b)


def same_outcome(a, b):
    if isinstance(a, Value) and isinstance(b, Value):
        return same_value(a.value, b.value)
    if isinstance(a, Raised) and isinstance(b, Raised):
        return a.cls is b.cls and a.text == b.text
    return False


# --- Model of the function entry: matching and conversion ------------------------

MISSING = object()

_sequence_check = ctypes.pythonapi.PySequence_Check
_sequence_check.argtypes = [ctypes.py_object]
_sequence_check.restype = ctypes.c_int


class Refusal:
    """The conversion's own error: `error` itself when the caller's code raised
    it, else its class and text (made by the interpreter afresh at each call)."""

    def __init__(self, error, own):
        self.error, self.own = error, own


def float_conversion(obj):
    """(value, None) or (None, Refusal), as the entry converts obj to a double."""
    if type(obj) is float:
        return obj, None
    try:
        magnitude = math.copysign(obj, 1.0)
    except Exception as error:  # noqa: BLE001 - whatever the conversion raises
        return None, Refusal(error, own=isinstance(obj, Raiser))
    return math.copysign(magnitude, math.copysign(1.0, obj)), None


def vector_conversion(obj):
    """(list of floats, None) or (None, Refusal), as the entry converts obj to a
    float vector: a str refused first, then a non-sequence, then iteration."""
    if isinstance(obj, str):
        return None, Refusal(TypeError(texts.STRING_REFUSAL), own=False)
    if not _sequence_check(obj):
        return None, Refusal(TypeError(f"'{type(obj).__qualname__}' object cannot be converted to 'Sequence'"),
                             own=False)
    try:
        iterator = iter(obj)
    except Exception as error:  # noqa: BLE001
        return None, Refusal(error, own=isinstance(obj, Sequence))
    values = []
    while True:
        try:
            item = next(iterator)
        except StopIteration:
            return values, None
        except Exception as error:  # noqa: BLE001
            return None, Refusal(error, own=isinstance(obj, Sequence))
        value, refusal = float_conversion(item)
        if refusal is not None:
            return None, refusal
        values.append(value)


def match(name, args, kwargs):
    """The argument of each parameter, or the TypeError text of the matching."""
    parameters = [p for p, _ in FUNCTIONS[name]]
    n = len(parameters)
    if len(args) > n:
        return None, texts.too_many_positional(name, n, len(args))
    slots = list(args) + [MISSING] * (n - len(args))
    for keyword, value in kwargs.items():
        if keyword not in parameters:
            return None, texts.unexpected_keyword(name, keyword)
        index = parameters.index(keyword)
        if slots[index] is not MISSING:
            return None, texts.multiple_values(name, keyword)
        slots[index] = value
    missing = [p for p, s in zip(parameters, slots) if s is MISSING]
    if missing:
        return None, texts.missing(name, missing)
    return slots, None


def check_refusal(result, parameter, refusal):
    """The entry's error for a failed conversion: an exact TypeError named after
    the argument, carrying the original's cause and not chained to it; any other
    class unchanged (the very object when the caller's code raised it)."""
    assert isinstance(result, Raised), result
    error = refusal.error
    if type(error) is TypeError:
        assert result.cls is TypeError
        assert result.error.args == (texts.named(parameter, error),)
        assert result.error.__cause__ is error.__cause__
        assert result.error.__suppress_context__ is True
        return
    if refusal.own:
        assert result.error is error
    else:
        assert result.cls is type(error) and result.text == str(error)


# --- Judging the routine's outcome for plain values ---------------------------------

def check_raised(name, result):
    """A routine may end in a kernel error with one of the facility's texts (not
    for the two ring-stack functions) or in an internal fault with a text."""
    if is_internal_fault(result):
        assert result.text
        return
    assert result.cls is RuntimeError, result
    assert name not in NO_KERNEL_ERRORS, result
    assert result.text in KERNEL_TEXTS, result


def check_float_list(value, length):
    assert type(value) is list and len(value) == length, value
    assert all(type(x) is float for x in value), value


def check_at_least_one(values, bound=AT_LEAST_ONE):
    count("physical domain")
    assert all(math.isfinite(a) and a >= bound for a in values), values


def count_fault_text(bl, bf):
    return f"assertion failed: left == right\n  left: {len(bl)}\n right: {len(bf)}"


def separation_fault_text(l):
    text = f"separation l = {l:.17g} is not a non-negative number"
    return {text, text.replace("nan", "-nan")}


def must_fault(result, text=None):
    assert is_internal_fault(result), result
    if text is not None:
        assert result.text in ({text} if isinstance(text, str) else text), result


def judge_uniform_disk(result, l, re, rstar, integrated, lit=True):
    """witt_mao_magnification, and what the two routes by parts share with it:
    the whole disk is computed first, so its faults come first. `lit`: the
    profile has a flux well away from 0 on the disk."""
    rho = ratio(rstar, re)
    if not l:
        assert isinstance(result, Value) and result.value == []
        return
    sized = 0.0 < re < math.inf and 0.0 < rstar < math.inf
    if sized and (rho == 0.0 or rho == math.inf):
        # finite, positive radii whose ratio leaves the doubles: a value >= 1 (or
        # +inf) for every separation >= 0; others go through the formula
        if all(0.0 <= x < math.inf for x in l):
            assert isinstance(result, Value) and all(a >= 1.0 for a in result.value), result
        return
    if not math.isfinite(rho):  # re = 0, an infinite rstar or a NaN: m is NaN
        must_fault(result)
        return
    finite = all(math.isfinite(x) for x in l)
    if rho == 0.0 and finite and (not integrated or all(x >= 0.0 for x in l)):
        assert isinstance(result, Value) and all(math.isnan(a) for a in result.value), result
        return
    if is_ratio(rho) and not finite and all(is_separation(x) for x in l if math.isfinite(x)):
        must_fault(result)  # a NaN or infinite separation
        return
    if integrated and any(not x >= 0.0 for x in l):
        assert isinstance(result, Raised), result  # no value for a negative separation
    if isinstance(result, Raised):
        check_raised("witt_mao_magnification", result)
        assert not (all(map(is_separation, l)) and is_radius(re) and is_radius(rstar)), result
        return
    check_float_list(result.value, len(l))
    if lit and all(map(is_separation, l)) and is_radius(re) and is_radius(rstar):
        check_at_least_one(result.value, AT_LEAST_ONE_INTEGRATED if integrated else AT_LEAST_ONE)


def judge_witt_mao(result, l, re, rstar):
    judge_uniform_disk(result, l, re, rstar, integrated=False)


def judge_integrated_witt_mao(result, l, re, rstar):
    judge_uniform_disk(result, l, re, rstar, integrated=True)


def ascending_fault_text(bl):
    """The fault text for positions that do not ascend, or None."""
    for j in range(len(bl) - 1):
        if not bl[j] <= bl[j + 1]:
            return (f"table positions bl must ascend: bl[{j + 1}] = {c_double(bl[j + 1])} "
                    f"does not follow bl[{j}] = {c_double(bl[j])}")
    return None


def c_double(x):
    """x as C's %.17g writes it."""
    return "nan" if math.isnan(x) else ("inf" if x > 0 else "-inf") if math.isinf(x) else "%.17g" % x


def judge_flux_map_witt_mao(result, l, re, rstar, bl, bf):
    if len(bl) != len(bf):
        must_fault(result, count_fault_text(bl, bf))
        return
    if ascending_fault_text(bl):
        must_fault(result, ascending_fault_text(bl))
        return
    judge_uniform_disk(result, l, re, rstar, integrated=True, lit=is_good_table(bl, bf))
    if isinstance(result, Value) and not bl:
        assert all(math.isnan(a) for a in result.value)  # no flux: 0 / 0


def judge_batch(result, l, re, rstar):
    """Every pair's curve as witt_mao_magnification gives it, re outer and rstar
    inner; any fault ends the call with a fault, else the first kernel error."""
    pairs = [outcome(quorvine.witt_mao_magnification, (l, a, b)) for a in re for b in rstar]
    faults = [p for p in pairs if is_internal_fault(p)]
    errors = [p for p in pairs if isinstance(p, Raised) and not is_internal_fault(p)]
    if faults:
        must_fault(result, {p.text for p in faults})
    elif errors:
        assert isinstance(result, Raised) and result.cls is RuntimeError and result.text == errors[0].text
    else:
        assert isinstance(result, Value) and same_value(result.value, [p.value for p in pairs]), result


def judge_ring(result, l, r, re, rstar):
    if math.isnan(l) or math.isnan(r):
        must_fault(result)
        return
    physical = is_separation(l) and is_separation(r) and is_radius(re) and is_radius(rstar)
    apart = (l < 0.0 < r) or (r < 0.0 < l)
    if apart and all(SEPARATION_RANGE[0] <= abs(x) <= SEPARATION_RANGE[1] for x in (l, r)) \
            and is_radius(re) and is_radius(rstar):
        must_fault(result)  # a ring on the far side of the lens: m is not a number
        return
    if isinstance(result, Raised):
        check_raised("heyrovsky_magnification", result)
        assert not physical, result
        return
    assert type(result.value) is float, result
    if physical:
        if l == r:  # the ring through the lens, or a point source on it
            assert result.value == math.inf
        else:
            check_at_least_one([result.value])


def judge_ring_stack(result, l, re, rstar, bl=None, bf=None):
    """The two ring-stack functions; bl, bf None for the built-in profile."""
    table = bl is not None
    if table and len(bl) != len(bf):
        must_fault(result, count_fault_text(bl, bf))
        return
    if table and ascending_fault_text(bl):
        must_fault(result, ascending_fault_text(bl))
        return
    negative = [x for x in l if not x >= 0.0]
    if negative:  # every separation is checked before anything is integrated
        must_fault(result, separation_fault_text(negative[0]))
        return
    if not l:
        assert isinstance(result, Value) and result.value == []
        return
    if table and not bl:  # T = 0: no kernel call at all, and N = 0
        assert isinstance(result, Value) and all(math.isnan(a) for a in result.value), result
        return
    lit = not table or is_good_table(bl, bf)
    if lit and (rstar == 0.0 or math.isinf(re) or math.isnan(re) or math.isnan(rstar)):
        must_fault(result)  # re / rstar infinite or NaN: the ring kernel's m is not a number
        return
    if lit and any(math.isinf(x) for x in l):
        must_fault(result)
        return
    if isinstance(result, Raised):
        check_raised("integrated_heyrovsky_magnification", result)
        assert not (all(map(is_separation, l)) and is_radius(re) and is_radius(rstar)), result
        return
    check_float_list(result.value, len(l))
    if lit and all(map(is_separation, l)) and is_radius(re) and is_radius(rstar):
        check_at_least_one(result.value, AT_LEAST_ONE_INTEGRATED)


def judge_discrete(result, l, re, rstar, bl, bf):
    """The weighted sum of ring magnifications, ring by ring in order, each
    product rounded and then added: exactly what Python's floats give. A ring
    of weight 0 adds nothing; a ring whose mean is +inf (radii finite and
    positive) is taken with rstar 2^64 times larger (or re smaller) and its
    weighted mean multiplied back by 2^64."""
    if len(bl) != len(bf):
        must_fault(result, count_fault_text(bl, bf))
        return
    sized = 0.0 < re < math.inf and 0.0 < rstar < math.inf
    expected = []
    for li in l:
        total = 0.0
        for r, w in zip(bl, bf):
            if w == 0.0:
                continue
            ring = outcome(quorvine.heyrovsky_magnification, (li, r, re, rstar))
            if isinstance(ring, Raised):
                assert isinstance(result, Raised) and result.cls is ring.cls and result.text == ring.text
                return
            if ring.value == math.inf and sized:
                up = rstar <= 2.0**900
                scaled = quorvine.heyrovsky_magnification(li, r, re if up else re * 2.0**-64,
                                                          rstar * 2.0**64 if up else rstar)
                total = total + (scaled * w) * 2.0**64
            else:
                total = total + ring.value * w
        expected.append(total)
    assert isinstance(result, Value) and same_value(result.value, expected), (result, expected)


JUDGES = {
    "witt_mao_magnification": judge_witt_mao,
    "integrated_witt_mao_magnification": judge_integrated_witt_mao,
    "integrated_flux_map_witt_mao_magnification": judge_flux_map_witt_mao,
    "multi_witt_mao_magnification": judge_batch,
    "heyrovsky_magnification": judge_ring,
    "integrated_heyrovsky_magnification": judge_ring_stack,
    "integrated_flux_map_heyrovsky_magnification": judge_ring_stack,
    "discrete_flux_map_heyrovsky_magnification": judge_discrete,
}


# --- Objects that arrive in place of numbers and lists --------------------------------

class Reentrant(FloatLike):
    """__float__ first calls the module itself (a batch and a fault), then
    returns `value`: a call made while another call converts its arguments."""

    def __float__(self):
        quorvine.multi_witt_mao_magnification([0.5, 2.0], [1.0, 2.0], [0.1, 1.0])
        try:
            quorvine.witt_mao_magnification([math.nan], 1.0, 1.0)
        except BaseException:  # noqa: BLE001, S110 - the fault is expected
            pass
        return self.value

    def __repr__(self):
        return f"Reentrant({self.value!r})"


# --- Strategies --------------------------------------------------------------------

SPECIAL_FLOATS = [0.0, -0.0, math.nan, -math.nan, math.inf, -math.inf, 5e-324, -5e-324,
                  2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
                  1.0, -1.0, 1.0 - 2**-53, 1.0 + 2**-52, 2.0, 8.0, 1e-5, 1e5, 1e300, 1e-300]

any_float = st.one_of(st.floats(), st.sampled_from(SPECIAL_FLOATS))
separation = st.one_of(st.just(0.0), st.floats(0.0, 3.0), st.floats(0.999, 1.001),
                       st.floats(*SEPARATION_RANGE), st.sampled_from([1.0, 2.0, 8.0, 1e-8]))
radius = st.one_of(st.floats(0.01, 100.0), st.floats(*RADIUS_RANGE), st.just(1.0))
position = st.one_of(st.floats(0.0, 1.0), st.sampled_from([0.0, 0.5, 1.0]))
brightness = st.floats(0.1, 10.0)


def mostly(good, bad):
    """Draws from `good` three times out of four."""
    return st.one_of(good, good, good, bad)


def element_form(x):
    """Objects that convert to exactly the double x (or, for an integral x, to it)."""
    forms = [st.just(x), st.just(np.float64(x)), st.just(FloatLike(x)), st.just(FloatSubclass(x)),
             st.just(Reentrant(x))]
    if math.isfinite(x) and x == int(x) and abs(x) < 2**53:
        forms += [st.just(int(x)), st.just(IndexOnly(int(x))), st.just(np.int64(int(x)))]
    if x in (0.0, 1.0):
        forms.append(st.just(bool(x)))
    return st.one_of(forms)


refused_numbers = st.one_of(
    st.sampled_from([None, "1.0", b"1", (), complex(1.0, 2.0)]),
    st.sampled_from([list, object, lambda: np.ones(2)]).map(lambda make: make()),
    st.sampled_from([10**400, -10**400]).flatmap(lambda n: st.sampled_from([n, IndexOnly(n)])),
    st.sampled_from([FloatLike("2"), FloatLike(2), IndexOnly("3")]),
    # A new exception (and cause) for every draw, so that no traceback or cause
    # is carried from one example to the next.
    st.builds(Raiser,
              st.sampled_from([ValueError, TypeError, ArithmeticError, TypeErrorSubclass, ZeroDivisionError]).map(
                  lambda cls: cls("not a number")),
              st.sampled_from([None, KeyError]).map(lambda cls: cls and cls("the cause"))),
)


def float_argument(values):
    """A float parameter: a number drawn from `values` in some accepted form,
    sometimes as a 0-d array or numpy scalar of another type, or a refused object."""
    accepted = values.flatmap(lambda x: st.one_of(element_form(x), st.builds(lambda: np.array(x)),
                                                  st.just(np.float32(x)) if abs(x) < 1e30 else st.just(x)))
    return st.one_of(accepted, accepted, accepted, accepted, accepted, refused_numbers)


def float32_array(values):
    with np.errstate(over="ignore"):  # huge values become infinities, as intended
        return np.array(values, dtype=np.float32)


def vector_forms(values):
    """Containers that iterate `values` (a list of floats), in the ways a caller
    might hand them over; each made afresh at every draw."""
    n = len(values)

    def strided():
        spaced = np.empty(2 * n)
        spaced[::2] = values
        return spaced[::2]

    forms = [
        st.builds(lambda: list(values)), st.builds(lambda: tuple(values)),
        st.builds(lambda: np.array(values, dtype=np.float64)), st.builds(strided),
        st.builds(lambda: np.array(values, dtype=">f8")), st.builds(lambda: array.array("d", values)),
        st.builds(lambda: memoryview(array.array("d", values))), st.builds(lambda: float32_array(values)),
        st.sampled_from([n, 0, 10**6, 2**62, 2**70, -1, "no length"]).map(
            lambda length: Sequence(values, RuntimeError(length) if isinstance(length, str) else length)),
        st.tuples(*[element_form(x) for x in values]).map(list),
    ]
    if all(math.isfinite(x) and x == int(x) and abs(x) < 2**53 for x in values):
        forms.append(st.builds(lambda: np.array([int(x) for x in values], dtype=np.int64)))
    if all(math.isfinite(x) and x == int(x) and 0 <= x < 256 for x in values):
        forms.append(st.builds(lambda: bytes(int(x) for x in values)))
    return st.one_of(forms)


def refused_vectors(values):
    """Objects refused where a float list is expected, in four equally likely
    groups: strings, objects without the sequence protocol, sequences whose
    iteration fails, and sequences with an element that is not a number."""
    strings = st.sampled_from(["0.5", "", "[0.5]"]).flatmap(lambda text: st.sampled_from([text, StrSubclass(text)]))
    not_sequences = st.one_of(
        st.sampled_from(["None", "0.5", "3", "{0: 0.5}", "{0.5}", "frozenset([0.5])", "np.float64(0.5)",
                         "range", "print"]).map(lambda text: eval(text)),  # noqa: S307 - fixed texts, made afresh
        st.builds(lambda: Generator(values)), st.builds(lambda: iter(list(values))))
    failing = st.one_of(
        st.builds(lambda: np.array(0.5)),
        st.sampled_from([ValueError, TypeError, TypeErrorSubclass]).map(
            lambda cls: Sequence(values, len(values), error=cls("midway"))))
    bad_element = st.one_of(
        st.builds(lambda: np.ones((2, 2))),
        st.tuples(st.integers(0, len(values)), refused_numbers).map(
            lambda t: list(values[:t[0]]) + [t[1]] + list(values[t[0]:])))
    return st.one_of(strings, not_sequences, failing, bad_element)


def table_argument():
    """(bl, bf) as plain lists: a good table, or anything (lengths may differ)."""
    good = st.integers(1, 5).flatmap(lambda n: st.tuples(
        st.lists(st.floats(0.0, 1.0), min_size=max(n - 2, 0), max_size=max(n - 2, 0)),
        st.lists(brightness, min_size=n, max_size=n)))

    def ascending(pair):
        inner, bf = pair
        if len(bf) == 1:
            return [0.5], bf
        bl = [0.0]
        for x in sorted({*inner, 1.0}):
            if x - bl[-1] >= 1e-3:
                bl.append(x)
        bl[-1] = 1.0  # the last kept position is 1, or one within 1e-3 of it moved there
        return bl, list(bf[:len(bl)]) + [1.0] * (len(bl) - len(bf))

    anything = st.tuples(st.lists(mostly(position, any_float), max_size=5),
                         st.lists(mostly(brightness, any_float), max_size=5))
    equal = st.integers(0, 5).flatmap(lambda n: st.tuples(
        st.lists(mostly(position, any_float), min_size=n, max_size=n),
        st.lists(mostly(brightness, any_float), min_size=n, max_size=n)))
    return st.one_of(good.map(ascending), good.map(ascending), equal, anything)


@st.composite
def plain_arguments(draw, name):
    """One plain value per parameter (floats, lists of floats)."""
    sep = mostly(separation, any_float)
    rad = mostly(radius, any_float)
    integrated = name.startswith("integrated")
    values = {}
    for parameter, kind in FUNCTIONS[name]:
        if parameter in ("bl", "bf"):
            continue
        if kind == "v":
            size = 3 if integrated or name.startswith("discrete") else 5
            values[parameter] = draw(st.lists(sep if parameter == "l" else rad, max_size=size))
        else:
            values[parameter] = draw(sep if parameter in ("l", "r") else rad)
    if "bl" in dict(FUNCTIONS[name]):
        values["bl"], values["bf"] = draw(table_argument())
    return values


@st.composite
def argument_objects(draw, name, values):
    """The objects actually passed: each plain value in some form, accepted or not."""
    objects = {}
    for parameter, kind in FUNCTIONS[name]:
        plain = values[parameter]
        if kind == "f":
            objects[parameter] = draw(st.one_of(element_form(plain), element_form(plain),
                                                float_argument(st.just(plain))))
        else:
            objects[parameter] = draw(st.one_of(vector_forms(plain), vector_forms(plain), vector_forms(plain),
                                                refused_vectors(plain)))
    return objects


def fresh(obj):
    return obj.make() if isinstance(obj, Generator) else obj


@st.composite
def call_shapes(draw, name, objects):
    """(args, kwargs): the parameters positional up to some point and by keyword
    after it in any order; now and then an extra positional argument, an unknown
    or repeated keyword, or a parameter left out."""
    parameters = [p for p, _ in FUNCTIONS[name]]
    split = draw(st.integers(0, len(parameters)))
    args = [objects[p] for p in parameters[:split]]
    keywords = draw(st.permutations(parameters[split:]))
    kwargs = {k: objects[k] for k in keywords}
    mischief = draw(st.sampled_from(["none"] * 6 + ["extra", "unknown", "repeated", "missing"]))
    if mischief == "extra" and split == len(parameters):
        args += draw(st.lists(any_float, min_size=1, max_size=2))
    elif mischief == "unknown":
        position_ = draw(st.integers(0, len(kwargs)))
        items = list(kwargs.items())
        items.insert(position_, (draw(st.sampled_from(["x", "L", "rStar", "re "])), 1.0))
        kwargs = dict(items)
    elif mischief == "repeated" and split > 0:
        kwargs[draw(st.sampled_from(parameters[:split]))] = 1.0
    elif mischief == "missing" and kwargs:
        del kwargs[draw(st.sampled_from(list(kwargs)))]
    return tuple(args), kwargs


@st.composite
def calls(draw, name):
    values = draw(plain_arguments(name))
    objects = draw(argument_objects(name, values))
    return draw(call_shapes(name, objects))


# --- The property ------------------------------------------------------------------

EXAMPLES = int(os.environ.get("QUORVINE_PROPERTY_EXAMPLES", "150"))
EXPLORE = os.environ.get("QUORVINE_PROPERTY_SEED")
PROPERTY_SETTINGS = settings(max_examples=EXAMPLES, deadline=None, database=None, derandomize=EXPLORE is None,
                             suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large,
                                                    HealthCheck.filter_too_much,
                                                    HealthCheck.function_scoped_fixture])
# A call that hangs ends the process (with every thread's traceback) instead of
# the whole run: the slowest example takes well under a second.
HANG_LIMIT = 600


def terminal_fd(config):
    """The file descriptor of the stderr that pytest's own fault handler writes
    to (the terminal, not the capture); the captured stderr if there is none."""
    try:
        from _pytest.faulthandler import fault_handler_stderr_fd_key  # noqa: PLC0415
        return config.stash[fault_handler_stderr_fd_key]
    except (ImportError, KeyError):
        return sys.__stderr__.fileno()


@pytest.fixture(autouse=True)
def hang_ends_the_process(request):
    faulthandler.dump_traceback_later(HANG_LIMIT, exit=True, file=terminal_fd(request.config))
    yield
    faulthandler.cancel_dump_traceback_later()


def check_call(name, args, kwargs):
    function = getattr(quorvine, name)
    call_args = tuple(fresh(a) for a in args)
    call_kwargs = {k: fresh(v) for k, v in kwargs.items()}
    first = outcome(function, call_args, call_kwargs)
    again = outcome(function, tuple(fresh(a) for a in args), {k: fresh(v) for k, v in kwargs.items()})
    assert same_outcome(first, again), (first, again)
    assert not (isinstance(first, Raised) and first.cls is SystemError), first

    slots, matching_error = match(name, call_args, call_kwargs)
    if matching_error is not None:
        count("matching error")
        assert isinstance(first, Raised) and first.cls is TypeError and first.error.args == (matching_error,), \
            (first, matching_error)
        return
    plain = {}
    for (parameter, kind), obj in zip(FUNCTIONS[name], slots):
        converted, refusal = (vector_conversion if kind == "v" else float_conversion)(fresh(obj))
        if refusal is not None:
            count("conversion error")
            check_refusal(first, parameter, refusal)
            return
        plain[parameter] = converted
    # Converted: exactly what the same call with plain values gives, and that
    # outcome is what the documentation allows for those values.
    reference = outcome(function, tuple(plain.values()))
    assert same_outcome(first, reference), (first, reference)
    count("converted: " + ("value" if isinstance(reference, Value) else reference.cls.__qualname__))
    JUDGES[name](reference, **plain)


@pytest.mark.parametrize("name", NAMES)
@PROPERTY_SETTINGS
@given(data=st.data())
def test_any_call_gives_a_documented_outcome(name, data):
    call = data.draw(calls(name), label="call")
    with stderr_silenced():
        check_call(name, *call)


# --- Cases kept explicitly ----------------------------------------------------------

# (name, args, kwargs): inputs at the edges of the documented behaviour, judged
# by the same model; a crash or a wrong outcome found by the search above is
# kept here.
EDGE_CALLS = [
    ("witt_mao_magnification", ([1.0, 1.0 + 2**-52, 1.0 - 2**-53], 1.0, 1.0), {}),
    ("witt_mao_magnification", ([0.9999999698099971], 1.0, 1e6), {}),  # formerly "n cannot be 1"
    ("witt_mao_magnification", ([-1.0, 0.5], 1.0, 1.0), {}),           # u + rho = 0
    ("witt_mao_magnification", ([5e-324, 1e100], 1e-30, 1e30), {}),
    ("witt_mao_magnification", ([0.5], 0.0, 0.0), {}),
    ("integrated_witt_mao_magnification", ([0.0, 1.0, 1e-300], 1e30, 1e-30), {}),
    ("integrated_witt_mao_magnification", ([-0.0, 2.0], 1.0, 0.0), {}),
    ("integrated_flux_map_witt_mao_magnification", ([0.5], 1.0, 1.0, [0.0, 0.0, 1.0, 1.0], [0.0, 1.0, 1.0, 0.0]),
     {}),
    ("integrated_flux_map_witt_mao_magnification", ([0.5], 1.0, 1.0, [math.nan, math.inf], [1.0, -math.inf]), {}),
    ("multi_witt_mao_magnification", ([0.5, math.nan], [1.0, 0.0], [math.inf]), {}),
    ("multi_witt_mao_magnification", ([], [0.0, math.nan], [1.0]), {}),
    ("heyrovsky_magnification", (700.0, 700.000010001, 1.0, 1.0), {}),  # formerly "n cannot be 1"
    ("heyrovsky_magnification", (5e-324, -5e-324, 1.0, 1.0), {}),
    ("heyrovsky_magnification", (1e100, 1e100 * (1 + 2**-52), 1e-30, 1e30), {}),
    ("heyrovsky_magnification", (1e-100, 0.0, 1e30, 1e-30), {}),
    ("integrated_heyrovsky_magnification", ([0.5, -math.nan], 1.0, 1.0), {}),
    ("integrated_heyrovsky_magnification", ([1e100, 1e-100], 1e-30, 1e30), {}),
    # re / rstar overflows to +inf although neither radius is 0 or infinite: far
    # from the source (the series in rho^2, no ring kernel) a value, not a fault.
    ("integrated_flux_map_heyrovsky_magnification", ([8.0], 1.0, 5e-324, [0.5], [1.0]), {}),
    ("integrated_flux_map_heyrovsky_magnification", ([math.inf], math.nan, 0.0, [], []), {}),
    ("discrete_flux_map_heyrovsky_magnification", ([math.nan], 1.0, 1.0, [], []), {}),
    ("discrete_flux_map_heyrovsky_magnification", ([0.5, 0.5], 1.0, 1.0, [0.5, 0.2], [0.0, 1.0]), {}),
    ("discrete_flux_map_heyrovsky_magnification", ([], 1.0, 1.0, [0.5], []), {}),
]


@pytest.mark.parametrize("name, args, kwargs", EDGE_CALLS,
                         ids=[f"{name}-{i}" for i, (name, _, _) in enumerate(EDGE_CALLS)])
def test_edge_call_gives_a_documented_outcome(name, args, kwargs):
    with stderr_silenced():
        check_call(name, args, kwargs)
