"""Calls of a few elements take the one-element routines element by element
(kernels/witt_mao.cpp): the same bits as the same elements inside a long call,
which goes through the vector lanes, and the same first error."""
import math

import pytest

import quorvine

# Every route of the uniform disk: the centre, over the disk, beside and on the
# rim, both switches (2 and 8 source radii), the far field, and the extremes.
SEPARATIONS = [0.0, 1e-300, 0.3, 1 - 1e-12, 1.0, 1 + 1e-12, 1.7, 2.0, 5.0, 8.0, 40.0, 1e6, 1e300]


@pytest.mark.parametrize("rho", [1e-300, 1e-3, 0.5, 1.0, 30.0, 1e300])
@pytest.mark.parametrize("size", [1, 2, 3])
def test_short_calls_equal_a_long_one(rho, size):
    long = quorvine.witt_mao_magnification(SEPARATIONS * 20, 1.0, rho)[:len(SEPARATIONS)]
    short = []
    for i in range(0, len(SEPARATIONS), size):
        short += quorvine.witt_mao_magnification(SEPARATIONS[i:i + size], 1.0, rho)
    assert len(short) == len(long)
    assert all(a.hex() == b.hex() or (math.isnan(a) and math.isnan(b)) for a, b in zip(short, long))


@pytest.mark.parametrize("size", [1, 2, 3, 40])
def test_short_and_long_calls_fail_alike(size):
    bad = [0.5, -1.0, 0.7][:size] if size <= 3 else [0.5] * 39 + [-1.0]
    outcomes = []
    for call in (lambda: quorvine.witt_mao_magnification(bad, 1.0, 0.1),
                 lambda: quorvine.witt_mao_magnification(bad * 30, 1.0, 0.1)):
        try:
            outcomes.append(("value", [v if v == v else "nan" for v in call()][:size]))
        except BaseException as e:  # noqa: BLE001 - the type and text are what is compared (faults too)
            outcomes.append((type(e).__name__, str(e)))
    assert outcomes[0] == outcomes[1]


# A short call whose arguments are all given by position, l an exact list of
# exact floats and the other parameters exact floats, is evaluated as its
# arguments lie; every other form of the same values goes through matching and
# conversion. Both must give the same bits, and a form that is not the plain
# one in any single place must be noticed (an int element, a float subclass,
# a tuple, an int radius, keywords, a list just over the short length).
class Half(float):
    pass


SHORT = [0.0, 0.3, 1.0, 1.7, 2.5, 40.0]
RADII = (1.0, 0.01)
FORMS = {
    "plain": lambda l, re, rs: ((list(l), re, rs), {}),
    "int element": lambda l, re, rs: ((list(l[:-1]) + [int(x) for x in l[-1:]], re, rs), {}),
    "float subclass element": lambda l, re, rs: (([Half(x) for x in l], re, rs), {}),
    "tuple": lambda l, re, rs: ((tuple(l), re, rs), {}),
    "int re": lambda l, re, rs: ((list(l), int(re), rs), {}),
    "float subclass rstar": lambda l, re, rs: ((list(l), re, Half(rs)), {}),
    "keywords": lambda l, re, rs: ((), {"l": list(l), "re": re, "rstar": rs}),
    "last by keyword": lambda l, re, rs: ((list(l), re), {"rstar": rs}),
}
PLAIN_FUNCTIONS = ["witt_mao_magnification", "integrated_witt_mao_magnification",
                   "integrated_heyrovsky_magnification"]


def bits(values):
    return [v.hex() for v in values]


@pytest.mark.parametrize("name", PLAIN_FUNCTIONS)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("length", [0, 1, 6, 32, 33])
def test_every_form_of_a_short_call_gives_the_same_bits(name, form, length):
    function = getattr(quorvine, name)
    l = (SHORT * 6)[:length]
    l[-1:] = [40.0] * min(length, 1)  # an integral last element, which "int element" converts
    reference = function(list(l), *RADII)
    args, kwargs = FORMS[form](l, *RADII)
    assert bits(function(*args, **kwargs)) == bits(reference)
    assert bits(reference) == bits(function(l + [0.5], *RADII)[:length])  # the same inside a longer call


def test_short_calls_after_an_error_start_afresh():
    """The storage a short call leaves for the next one carries no values: a
    short call that ended in an internal fault (a NaN separation), or in a
    conversion error halfway through its list, leaves the next call's values
    unchanged."""
    expected = bits(quorvine.witt_mao_magnification([0.3, 1.7], 1.0, 0.1))
    with pytest.raises(BaseException) as fault:
        quorvine.witt_mao_magnification([0.5, math.nan], 1.0, 0.1)
    assert type(fault.value).__name__ == "InternalFault"
    assert bits(quorvine.witt_mao_magnification([0.3, 1.7], 1.0, 0.1)) == expected
    with pytest.raises(TypeError, match=r"^argument 'l': "):
        quorvine.witt_mao_magnification([5.0, 6.0, 7.0, None], 1.0, 0.1)
    assert bits(quorvine.witt_mao_magnification([0.3, 1.7], 1.0, 0.1)) == expected


class Reentrant:
    """An element whose conversion runs a short call of its own."""

    def __init__(self, value):
        self.value = value
        self.inner = None

    def __float__(self):
        self.inner = quorvine.witt_mao_magnification([2.5, 0.0, 40.0], 1.0, 0.5)
        return self.value


def test_a_short_call_made_while_another_converts_its_list():
    """A call made from an element's __float__ while a short call converts its
    list (the two then share the storage kept between short calls): both get
    their own values."""
    element = Reentrant(1.7)
    got = quorvine.witt_mao_magnification([0.3, element, 1.2], 1.0, 0.1)
    assert bits(got) == bits(quorvine.witt_mao_magnification([0.3, 1.7, 1.2], 1.0, 0.1))
    assert bits(element.inner) == bits(quorvine.witt_mao_magnification([2.5, 0.0, 40.0], 1.0, 0.5))


# The float lists beside l (a flux map's table of positions and weights) have
# a plain form too, an exact list of exact floats: read onto the stack for a
# routine with an allocation-free entry up to 64 positions, into kept storage
# up to 1024, through conversion beyond (and in every other form). The
# reference is the call by keywords, which always takes matching and
# conversion.
TABLE_FORMS = {
    "plain": lambda bl, bf: (list(bl), list(bf)),
    "int position": lambda bl, bf: (bl[:-1] + [int(bl[-1])], bf),
    "float subclass weight": lambda bl, bf: (bl, [Half(x) for x in bf]),
    "tuple of positions": lambda bl, bf: (tuple(bl), bf),
}
TABLE_FUNCTIONS = ["discrete_flux_map_heyrovsky_magnification", "integrated_flux_map_witt_mao_magnification",
                   "integrated_flux_map_heyrovsky_magnification"]


def linear_law_table(knots):
    bl = [k / (knots - 1) for k in range(knots)]
    return bl, [1 - 0.6 * (1 - math.sqrt(1 - x * x)) for x in bl]


@pytest.mark.parametrize("name", TABLE_FUNCTIONS)
@pytest.mark.parametrize("form", TABLE_FORMS)
@pytest.mark.parametrize("knots", [11, 64, 65, 1025])
@pytest.mark.parametrize("length", [0, 1, 33])
def test_every_form_of_a_table_gives_the_same_bits(name, form, knots, length):
    function = getattr(quorvine, name)
    l = (SHORT * 6)[:length]
    bl, bf = linear_law_table(knots)
    reference = function(l=list(l), re=1.0, rstar=0.1, bl=bl, bf=bf)
    assert bits(function(list(l), 1.0, 0.1, *TABLE_FORMS[form](bl, bf))) == bits(reference)


@pytest.mark.parametrize("name", TABLE_FUNCTIONS)
@pytest.mark.parametrize("length", [0, 1])
def test_a_table_of_unequal_lengths_faults_alike_in_every_form(name, length):
    function = getattr(quorvine, name)
    bl, bf = linear_law_table(11)
    outcomes = []
    for call in (lambda: function([0.5] * length, 1.0, 0.1, bl, bf[:-1]),
                 lambda: function(l=[0.5] * length, re=1.0, rstar=0.1, bl=bl, bf=bf[:-1])):
        with pytest.raises(BaseException) as fault:
            call()
        outcomes.append((type(fault.value).__name__, str(fault.value)))
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][0] == "InternalFault"
