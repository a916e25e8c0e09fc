"""Argument matching, argument conversion and error mapping of the module functions.

Every accepted input must convert exactly as the equivalent plain floats do (the
call is compared with the call on those floats, so the kernel's numerics do not
enter); every refused input must raise the exact exception class and text. The
interpreter's own texts are taken from the interpreter itself: math.copysign
converts its arguments with the same float conversion (an exact float read
directly, anything else through PyFloat_AsDouble).
"""
import array
import collections
import functools
import math
import os
import sys
import types

import numpy as np
import pytest

import quorvine
from support import argument_texts as texts
from support import child
from support.argument_texts import named
from support.argument_models import (FloatLike, FloatSubclass, GetItemOnly, IndexOnly, IndexRaiser, LenOnly,
                                     NonIteratorIter, Raiser, Sequence, StrSubclass, TypeErrorSubclass)
from support.faults import internal_fault

wm = quorvine.witt_mao_magnification

L = [0.25, 0.5, 2.0]  # separations well inside the closed form's domain


# --- Objects that exercise the conversions -----------------------------------

class ReversedList(list):
    """A list subclass whose iteration differs from its indexing."""

    def __iter__(self):
        return iter(list(super().__iter__())[::-1])


class ReversedArray(np.ndarray):
    def __iter__(self):
        return iter(np.asarray(self)[::-1].tolist())


class Outer:
    class Opaque:
        pass


def mutating_list(action):
    """A list whose first element runs `action(list)` when it is converted;
    the conversion then follows the list as the list iterator would."""
    items = []

    class Mutator:
        def __float__(self):
            action(items)
            return 0.5

    items.extend([Mutator(), 1.0, 2.0])
    return items


def float_error(obj):
    """(class, text) with which the interpreter's float conversion refuses obj."""
    try:
        math.copysign(obj, 1.0)
    except Exception as error:  # noqa: BLE001 - whatever the interpreter raises
        return type(error), str(error)
    raise AssertionError(f"{obj!r} converts")


def iter_error_text(obj):
    try:
        iter(obj)
    except TypeError as error:
        return str(error)
    raise AssertionError(f"{obj!r} iterates")


# --- Expectations -------------------------------------------------------------

class Same:
    """The call returns exactly what wm(*equivalent) returns."""

    def __init__(self, *equivalent):
        self.equivalent = equivalent


class Raises:
    """The call raises exactly `cls` with exactly `text`. A TypeError that names
    its argument carries the cause of the conversion's error (`cause`, None if it
    had none) and is not chained to that error."""

    def __init__(self, cls, text, cause=None):
        self.cls, self.text, self.cause = cls, text, cause


class Unchanged:
    """The call raises the very exception object that `holder.raised` is."""

    def __init__(self, holder):
        self.holder = holder


def float_refusal(parameter, obj):
    cls, text = float_error(obj)
    assert cls is TypeError
    return Raises(TypeError, named(parameter, text))


def not_a_sequence(type_name):
    return Raises(TypeError, named("l", f"'{type_name}' object cannot be converted to 'Sequence'"))


STRING_REFUSAL = Raises(TypeError, named("l", texts.STRING_REFUSAL))
NAME = "witt_mao_magnification"
KEY_CAUSE = KeyError("the cause")
ARRAY_CAUSE = LookupError("the array cause")


# ASan's operator new ends the process on a request above its largest block (1
# TiB) instead of throwing std::bad_alloc, so an 8 TB capacity hint cannot be
# declined there; .ci/sanitize sets QUORVINE_SANITIZED.
UNDER_ASAN_ABORTS = pytest.mark.skipif(os.environ.get("QUORVINE_SANITIZED") == "1",
                                       reason="ASan aborts on an allocation beyond 1 TiB instead of throwing")


def arg_cases():
    c = pytest.param
    return [
        # Matching: positional overflow first, then keywords in call order, then
        # the missing parameters, all before any conversion.
        c((), {}, Raises(TypeError, texts.missing(NAME, ["l", "re", "rstar"])),
          id="no-arguments"),
        c(([0.5],), {}, Raises(TypeError, texts.missing(NAME, ["re", "rstar"])),
          id="missing-two"),
        c(([0.5], 1.0), {}, Raises(TypeError, texts.missing(NAME, ["rstar"])),
          id="missing-one"),
        c((), {"re": 1.0}, Raises(TypeError, texts.missing(NAME, ["l", "rstar"])),
          id="missing-around-a-keyword"),
        c((), {"rstar": 0.1, "re": 1.0}, Raises(TypeError, texts.missing(NAME, ["l"])),
          id="missing-first"),
        c(([0.5], 1.0, 0.1, 2.0), {}, Raises(TypeError, texts.too_many_positional(NAME, 3, 4)),
          id="too-many-positional"),
        c(("bad", 1, 2, 3, 4), {"x": 1}, Raises(TypeError, texts.too_many_positional(NAME, 3, 5)),
          id="too-many-positional-before-keywords"),
        c(([0.5], 1.0), {"rstar": 0.1, "x": 1},
          Raises(TypeError, texts.unexpected_keyword(NAME, "x")), id="unexpected-keyword"),
        c(([0.5], 1.0), {"re": 1.0}, Raises(TypeError, texts.multiple_values(NAME, "re")),
          id="multiple-values"),
        c(([0.5], 1.0), {"x": 1, "re": 1.0}, Raises(TypeError, texts.unexpected_keyword(NAME, "x")),
          id="first-keyword-error-wins-unexpected"),
        c(([0.5], 1.0), {"re": 1.0, "x": 1}, Raises(TypeError, texts.multiple_values(NAME, "re")),
          id="first-keyword-error-wins-multiple"),
        c(([0.5],), {"x": 1}, Raises(TypeError, texts.unexpected_keyword(NAME, "x")),
          id="keyword-error-before-missing"),
        c(("bad", "bad"), {"x": 1}, Raises(TypeError, texts.unexpected_keyword(NAME, "x")),
          id="matching-before-conversion"),
        c(([0.5], 1.0), {"Rstar": 0.1}, Raises(TypeError, texts.unexpected_keyword(NAME, "Rstar")),
          id="keyword-case-matters"),
        c(([0.5], 1.0), {"rst\u0430r": 0.1},
          Raises(TypeError, texts.unexpected_keyword(NAME, "rst\u0430r")), id="keyword-lookalike-letter"),
        c(([0.5], 1.0), {"rstar\0": 0.1},
          Raises(TypeError, texts.unexpected_keyword(NAME, "rstar\0")), id="keyword-with-nul"),
        c(([0.5], 1.0), {"\ud800": 0.1}, Raises(TypeError, texts.unexpected_keyword(NAME, "\ud800")),
          id="keyword-lone-surrogate"),
        c((), {"l": L, "re": 1.0, "rstar": 0.1}, Same(L, 1.0, 0.1), id="all-keywords"),
        c((), {"rstar": 0.1, "l": L, "re": 1.0}, Same(L, 1.0, 0.1), id="keywords-in-any-order"),
        c((L,), {"rstar": 0.1, "re": 1.0}, Same(L, 1.0, 0.1), id="positional-and-keywords"),

        # Floats: exact floats, then anything PyFloat_AsDouble accepts.
        c((L, 2, 0.1), {}, Same(L, 2.0, 0.1), id="re-int"),
        c((L, True, 0.1), {}, Same(L, 1.0, 0.1), id="re-true"),
        c((L, IndexOnly(2), 0.1), {}, Same(L, 2.0, 0.1), id="re-index-only"),
        c((L, FloatLike(2.5), 0.1), {}, Same(L, 2.5, 0.1), id="re-dunder-float"),
        c((L, FloatLike(-1.0), 0.1), {}, Same(L, -1.0, 0.1), id="re-minus-one-is-a-value"),
        c((L, 1.0, IndexOnly(-1)), {}, Same(L, 1.0, -1.0), id="rstar-index-minus-one-is-a-value"),
        c((L, FloatSubclass(2.0), 0.1), {}, Same(L, 2.0, 0.1), id="re-float-subclass-value-not-dunder"),
        c((L, np.float64(2.0), np.float32(0.125)), {}, Same(L, 2.0, 0.125), id="numpy-float-scalars"),
        c((L, np.int64(3), np.bool_(True)), {}, Same(L, 3.0, 1.0), id="numpy-int-and-bool-scalars"),
        c((L, np.array(2.0), 0.1), {}, Same(L, 2.0, 0.1), id="re-0d-array"),
        c((L, "1.0", 0.1), {}, float_refusal("re", "1.0"), id="re-str"),
        c((L, 1.0, None), {}, float_refusal("rstar", None), id="rstar-none"),
        c((L, [1.0], 0.1), {}, float_refusal("re", [1.0]), id="re-list"),
        c((L, np.ones(2), 0.1), {}, float_refusal("re", np.ones(2)), id="re-1d-array"),
        c((L, FloatLike("2"), 0.1), {}, float_refusal("re", FloatLike("2")), id="re-dunder-float-returns-str"),
        c((L, 10**400, 0.1), {}, Raises(*float_error(10**400)), id="re-int-overflow-unchanged"),
        c((L, IndexOnly(-10**400), 0.1), {}, Raises(*float_error(-10**400)), id="re-index-overflow-unchanged"),
        c((L, (r := Raiser(ValueError("no value"))), 0.1), {}, Unchanged(r), id="re-dunder-float-valueerror"),
        c((L, (r := IndexRaiser(ArithmeticError("no index"))), 0.1), {}, Unchanged(r),
          id="re-dunder-index-arithmeticerror"),
        c((L, Raiser(TypeError("no float")), 0.1), {}, Raises(TypeError, named("re", "no float")),
          id="re-dunder-float-typeerror-named"),
        c((L, 1.0, Raiser(TypeError("no float"), cause=KEY_CAUSE)), {},
          Raises(TypeError, named("rstar", "no float"), cause=KEY_CAUSE), id="rstar-typeerror-keeps-its-cause"),
        c((L, (r := Raiser(TypeErrorSubclass("subclass"))), 0.1), {}, Unchanged(r),
          id="re-typeerror-subclass-unchanged"),
        c(("x", "y", 0.1), {}, STRING_REFUSAL, id="l-and-re-wrong-names-l"),
        c(([0.5, None], "y", 0.1), {}, float_refusal("l", None), id="l-element-and-re-wrong-names-l"),
        c((L, "y", None), {}, float_refusal("re", "y"), id="re-and-rstar-wrong-names-re"),

        # Float lists: str refused first, then non-sequences by type name.
        c(("0.5", 1.0, 0.1), {}, STRING_REFUSAL, id="l-str"),
        c(("", 1.0, 0.1), {}, STRING_REFUSAL, id="l-empty-str"),
        c((StrSubclass("0.5"), 1.0, 0.1), {}, STRING_REFUSAL, id="l-str-subclass"),
        c((0.5, 1.0, 0.1), {}, not_a_sequence("float"), id="l-float"),
        c((3, 1.0, 0.1), {}, not_a_sequence("int"), id="l-int"),
        c((None, 1.0, 0.1), {}, not_a_sequence("NoneType"), id="l-none"),
        c(({0: 0.5}, 1.0, 0.1), {}, not_a_sequence("dict"), id="l-dict"),
        c((collections.OrderedDict({0: 0.5}), 1.0, 0.1), {}, not_a_sequence("OrderedDict"), id="l-dict-subclass"),
        c(({0.5}, 1.0, 0.1), {}, not_a_sequence("set"), id="l-set"),
        c((frozenset(L), 1.0, 0.1), {}, not_a_sequence("frozenset"), id="l-frozenset"),
        c(((x for x in L), 1.0, 0.1), {}, not_a_sequence("generator"), id="l-generator"),
        c((iter(L), 1.0, 0.1), {}, not_a_sequence("list_iterator"), id="l-iterator"),
        c((LenOnly(), 1.0, 0.1), {}, not_a_sequence("LenOnly"), id="l-len-without-getitem"),
        c((Outer.Opaque(), 1.0, 0.1), {}, not_a_sequence("Outer.Opaque"), id="l-type-qualname"),
        c((np.float64(0.5), 1.0, 0.1), {}, not_a_sequence("float64"), id="l-numpy-scalar"),

        # Accepted sequences: values in iteration order, whatever the container.
        c(([], 1.0, 0.1), {}, Same([], 1.0, 0.1), id="l-empty-list"),
        c(((), 1.0, 0.1), {}, Same([], 1.0, 0.1), id="l-empty-tuple"),
        c((b"", 1.0, 0.1), {}, Same([], 1.0, 0.1), id="l-empty-bytes"),
        c((tuple(L), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-tuple"),
        c((range(1, 4), 1.0, 0.1), {}, Same([1.0, 2.0, 3.0], 1.0, 0.1), id="l-range"),
        c((b"\x01\x02", 1.0, 0.1), {}, Same([1.0, 2.0], 1.0, 0.1), id="l-bytes"),
        c((bytearray(b"\x01\x02"), 1.0, 0.1), {}, Same([1.0, 2.0], 1.0, 0.1), id="l-bytearray"),
        c((array.array("d", L), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-array-d"),
        c((memoryview(array.array("d", L)), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-memoryview-d"),
        c((memoryview(array.array("d", L * 2))[::2], 1.0, 0.1), {}, Same([0.25, 2.0, 0.5], 1.0, 0.1),
          id="l-memoryview-strided"),
        c((memoryview(b"\x01\x02"), 1.0, 0.1), {}, Same([1.0, 2.0], 1.0, 0.1), id="l-memoryview-bytes"),
        c(([True, 2, IndexOnly(3), FloatLike(0.5), np.float32(0.25), FloatSubclass(0.75)], 1.0, 0.1), {},
          Same([1.0, 2.0, 3.0, 0.5, 0.25, 0.75], 1.0, 0.1), id="l-elements-of-every-kind"),
        # l = -1 puts the lens at u = -rho, where the elliptic integrals fault; with
        # rstar = 0 every value is NaN and no integral is asked for.
        c(([FloatLike(-1.0), 0.5], 1.0, 0.0), {}, Same([-1.0, 0.5], 1.0, 0.0), id="l-element-minus-one"),
        c((ReversedList(L), 1.0, 0.1), {}, Same(L[::-1], 1.0, 0.1), id="l-list-subclass-iterates-its-way"),
        c((Sequence(L, length=10), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-says-more"),
        c((Sequence(L, length=0), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-says-zero"),
        c((Sequence(L, length=2**62), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-beyond-any-allocation"),
        c((Sequence(L, length=2**40), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-terabytes", marks=UNDER_ASAN_ABORTS),
        c((Sequence(L, length=RuntimeError("no length")), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-raises"),
        c((Sequence(L, length=ValueError("lazy")), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-raises-valueerror"),
        # A length that failed asking the program to stop, or for want of
        # memory, is not a failed hint: the exception passes unchanged.
        *(c((Sequence(L, length=(e := error)), 1.0, 0.1), {}, Unchanged(types.SimpleNamespace(raised=e)),
            id=f"l-len-raises-{type(error).__name__}")
          for error in (KeyboardInterrupt(), SystemExit(3), MemoryError(), GeneratorExit())),
        c((Sequence(L, length=-1), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-negative"),
        c((Sequence(L, length=2**70), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-len-overflows"),
        c((GetItemOnly(L), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="l-getitem-protocol"),
        c((mutating_list(list.clear), 1.0, 0.1), {}, Same([0.5], 1.0, 0.1), id="l-list-cleared-midway"),
        c((mutating_list(lambda items: items.append(0.75) if len(items) == 3 else None), 1.0, 0.1), {},
          Same([0.5, 1.0, 2.0, 0.75], 1.0, 0.1), id="l-list-grown-midway"),

        # Refused elements and failing iteration.
        c(([0.5, None], 1.0, 0.1), {}, float_refusal("l", None), id="l-element-none"),
        c(((0.5, "1"), 1.0, 0.1), {}, float_refusal("l", "1"), id="l-tuple-element-str"),
        c(([[0.5]], 1.0, 0.1), {}, float_refusal("l", [0.5]), id="l-element-list"),
        c(([0.5, 10**400], 1.0, 0.1), {}, Raises(*float_error(10**400)), id="l-element-overflow-unchanged"),
        c(([0.5, (r := Raiser(ValueError("no value")))], 1.0, 0.1), {}, Unchanged(r),
          id="l-element-valueerror-unchanged"),
        c(([Raiser(TypeError("no float"), cause=KEY_CAUSE)], 1.0, 0.1), {},
          Raises(TypeError, named("l", "no float"), cause=KEY_CAUSE), id="l-element-typeerror-keeps-its-cause"),
        c(((r := Sequence(L, error=ValueError("midway"))), 1.0, 0.1), {}, Unchanged(r),
          id="l-iteration-valueerror-unchanged"),
        c((Sequence(L, error=TypeError("midway")), 1.0, 0.1), {}, Raises(TypeError, named("l", "midway")),
          id="l-iteration-typeerror-named"),
        c(((r := Sequence(L, iter_error=OSError("no iterator"))), 1.0, 0.1), {}, Unchanged(r),
          id="l-iter-raises-unchanged"),
        c((NonIteratorIter(L), 1.0, 0.1), {},
          Raises(TypeError, named("l", iter_error_text(NonIteratorIter(L)))), id="l-iter-returns-non-iterator"),

        # NumPy arrays: 1-D arrays of any dtype and layout convert element-wise.
        c((np.array(L), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="numpy-float64"),
        c((np.array(L, dtype=">f8"), 1.0, 0.1), {}, Same(L, 1.0, 0.1), id="numpy-float64-byteswapped"),
        c((np.array([0.1, 0.3], dtype=np.float32), 1.0, 0.1), {},
          Same([float(np.float32(0.1)), float(np.float32(0.3))], 1.0, 0.1), id="numpy-float32"),
        c((np.array([1, 2, 3]), 1.0, 0.1), {}, Same([1.0, 2.0, 3.0], 1.0, 0.1), id="numpy-int"),
        c((np.arange(6.0)[::2], 1.0, 0.1), {}, Same([0.0, 2.0, 4.0], 1.0, 0.1), id="numpy-non-contiguous"),
        c((np.array(L)[::-1], 1.0, 0.1), {}, Same(L[::-1], 1.0, 0.1), id="numpy-reversed-view"),
        c((np.array(L).view(ReversedArray), 1.0, 0.1), {}, Same(L[::-1], 1.0, 0.1),
          id="numpy-subclass-iterates-its-way"),
        c((np.empty(0), 1.0, 0.1), {}, Same([], 1.0, 0.1), id="numpy-empty"),
        c((np.array([0.5, None], dtype=object), 1.0, 0.1), {}, float_refusal("l", None), id="numpy-object-none"),
        c((np.ones((2, 2)), 1.0, 0.1), {}, float_refusal("l", np.ones(2)), id="numpy-2d"),
        c((np.array(0.5), 1.0, 0.1), {}, Raises(TypeError, named("l", iter_error_text(np.array(0.5)))),
          id="numpy-0d"),
    ]


def same_floats(got, expected):
    """Equal element by element, NaN equal to NaN, and every element a float."""
    return (type(got) is list and len(got) == len(expected)
            and all(type(g) is float for g in got)
            and all(g == e or (math.isnan(g) and math.isnan(e)) for g, e in zip(got, expected)))


@pytest.mark.parametrize("args, kwargs, expected", arg_cases())
def test_argument(args, kwargs, expected):
    if isinstance(expected, Same):
        got = wm(*args, **kwargs)
        reference = wm(*expected.equivalent)
        assert same_floats(got, reference), (got, reference)
        return
    with pytest.raises(BaseException) as info:
        wm(*args, **kwargs)
    error = info.value
    if isinstance(expected, Unchanged):
        assert error is expected.holder.raised
        return
    assert type(error) is expected.cls
    assert error.args == (expected.text,)
    assert str(error) == expected.text
    if expected.text.startswith("argument '"):
        # Named by the entry: a new TypeError, raised `from` the cause of the
        # conversion's error, not chained to that error itself.
        assert error.__cause__ is expected.cause
        assert error.__suppress_context__ is True
        assert error.__context__ is None


def test_named_error_raised_inside_a_handler_keeps_the_handled_exception_as_context():
    try:
        raise KeyError("being handled")
    except KeyError as handled:
        with pytest.raises(TypeError) as info:
            wm([None], 1.0, 0.1)
        assert info.value.__context__ is handled
        assert info.value.__suppress_context__ is True


# --- No references are kept or lost on any path -------------------------------

def _fault_call(element):
    return wm([element, float("nan")], 1.0, 1.0)


REFERENCE_PATHS = {
    "success": lambda e: wm([e, 0.5, e], 1.0, 0.1),
    "success-tuple": lambda e: wm((e, 0.5), e, e),
    "success-generic-sequence": lambda e: wm(Sequence([e, 0.5]), 1.0, 0.1),
    "element-error": lambda e: wm([e, None], 1.0, 0.1),
    "float-error-after-vector": lambda e: wm([e, 0.5], None, 0.1),
    "matching-error": lambda e: wm([e], 1.0, 0.1, x=e),
    "internal-fault": _fault_call,
}


@pytest.mark.parametrize("path", REFERENCE_PATHS)
def test_calls_keep_no_references(path):
    call = REFERENCE_PATHS[path]
    element = FloatLike(0.5)
    before = sys.getrefcount(element)
    for _ in range(100):
        try:
            result = call(element)
        except BaseException:  # noqa: BLE001 - every path is exercised
            result = None
        if result is not None:
            assert sys.getrefcount(result) == 2  # `result` and the argument
            # each float: the list's reference and the argument's
            assert all(sys.getrefcount(result[i]) == 2 for i in range(len(result)))
            del result
    assert sys.getrefcount(element) == before


# --- Internal faults ----------------------------------------------------------

# Calls that end in an internal fault: a NaN parameter reaching the complete
# elliptic integrals is outside their working range.
FAULTS = {
    "nan-separation": lambda: wm([float("nan")], 1.0, 1.0),
    "zero-einstein-radius": lambda: wm([0.5], 0.0, 1.0),
}


@pytest.fixture(params=FAULTS)
def fault(request):
    return internal_fault(FAULTS[request.param])


def test_internal_fault_passes_through_except_exception():
    for call in FAULTS.values():
        caught = None
        try:
            try:
                call()
            except Exception:  # noqa: BLE001 - must not catch it
                pytest.fail("an internal fault was caught by `except Exception`")
        except BaseException as error:  # noqa: BLE001 - this one must
            caught = error
        assert type(caught).__name__ == "InternalFault"


def test_internal_fault_class(fault):
    cls = type(fault)
    assert (cls.__module__, cls.__name__, cls.__qualname__) == ("quorvine_runtime", "InternalFault",
                                                                "InternalFault")
    assert cls.__bases__ == (BaseException,)
    assert not issubclass(cls, Exception)
    assert "internal fault" in cls.__doc__ and "BaseException" in cls.__doc__
    assert set(vars(cls)) <= {"__module__", "__doc__", "__weakref__", "__dict__"}
    assert fault.args == (str(fault),) and str(fault)
    assert all(value is not cls for value in vars(quorvine).values())


def test_internal_fault_class_is_made_once(fault):
    assert type(internal_fault(FAULTS["nan-separation"])) is type(fault)


def test_module_works_after_a_fault(fault):
    assert wm([], 1.0, 0.1) == []
    assert same_floats(wm(L, 1.0, 0.1), wm(tuple(L), 1.0, 0.1))


run_python = functools.partial(child.run_python, prologue="import quorvine")


def test_fault_report_goes_to_stderr():
    child = run_python("""
        try:
            quorvine.witt_mao_magnification([float("nan")], 1.0, 1.0)
        except BaseException as error:
            print(type(error).__qualname__, str(error), sep="|")
    """)
    assert child.returncode == 0, child.stderr
    name, text = child.stdout.rstrip("\n").split("|")
    assert name == "InternalFault"
    report = [line for line in child.stderr.splitlines() if line.startswith("quorvine: internal fault")]
    assert len(report) == 1 and report[0].endswith(": " + text), child.stderr


def test_uncaught_fault_ends_the_interpreter():
    child = run_python("""
        quorvine.witt_mao_magnification([float("nan")], 1.0, 1.0)
        print("not reached")
    """)
    assert child.returncode == 1
    assert child.stdout == ""
    assert "quorvine_runtime.InternalFault" in child.stderr.splitlines()[-1]


def _built_with_a_sanitizer():
    with open(quorvine.__file__, "rb") as handle:
        image = handle.read()
    return any(marker in image for marker in (b"__asan_init", b"__tsan_init", b"__msan_init"))


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="address-space limit and /proc are Linux's")
@pytest.mark.skipif(_built_with_a_sanitizer(), reason="sanitizer runtimes reserve huge address ranges")
def test_result_that_cannot_be_built_is_an_internal_fault():
    # The address space is capped at what the result list needs (8 bytes an
    # element; the separations are read a slice at a time into a small buffer)
    # plus 16 MiB of slack, so that the result's floats (32 MB in all) cannot
    # all be made: the
    # interpreter's MemoryError is printed, the call raises InternalFault, and
    # what was built is released, so that the next call succeeds.
    child = run_python("""
        import resource
        n = 1_000_000
        separations = [0.5] * n
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize"))
        limit = size + 8 * n + (16 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            quorvine.witt_mao_magnification(separations, 1.0, 0.1)
        except BaseException as error:
            print(type(error).__qualname__, str(error), sep="|", flush=True)
        print(len(quorvine.witt_mao_magnification(separations[:1000], 1.0, 0.1)))
    """)
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines() == ["InternalFault|Python API call failed", "1000"]
    assert "MemoryError" in child.stderr
    assert child.stderr.rstrip("\n").endswith(": Python API call failed")
