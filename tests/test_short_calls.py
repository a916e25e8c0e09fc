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
