"""The limb-darkened far field (from 3 source radii on, where the small-source
series does not apply): against 40-digit references, and a call's separations
taken together (grouped by their number of terms, eight at a time) with the
bits of each taken alone."""
import random

import pytest

import quorvine
from support import references

LIMB_DARKENED = [quorvine.integrated_witt_mao_magnification, quorvine.integrated_heyrovsky_magnification]

ROWS = references.rows("far_field")  # tests/data/far_field.txt: (l, rho) by band of l
# Bounds about 2 times the worst measured (both functions, the same bits).
TOLERANCE = {
    "near": 6e-16,  # measured 3.2e-16 (l = 4.5, rho = 1e3): l in [3, 30)
    "far": 7e-16,   # measured 3.4e-16 (l = 3628, rho = 0.1): l in [30, 1e4]
}


@pytest.mark.parametrize("family", list(TOLERANCE))
@pytest.mark.parametrize("f", LIMB_DARKENED, ids=lambda f: f.__name__)
def test_against_40_digit_reference(f, family):
    rows = [row for row in ROWS if row.family == family]
    references.assert_worst_within(references.errors_by_radius(f, rows), TOLERANCE[family])


def separations(seed):
    """Far-field separations of every number of terms, shuffled, with repeats,
    a few of the near field between them, and groups that do not fill eight
    lanes (one separation of 16 terms, three of 5)."""
    rng = random.Random(seed)
    ls = [3.0 * 10 ** rng.uniform(0, 4) for _ in range(200)] + [3.0, 3.0, 7.5, 7.5, 7.5, 1e6, 1e300]
    ls += [rng.uniform(0, 3) for _ in range(20)]
    rng.shuffle(ls)
    return ls


# rho = 1e-300: the routes run at a scaled source, one separation at a time.
@pytest.mark.parametrize("rho", [1e-300, 0.05, 0.1, 1.0, 10.0, 1e3])
@pytest.mark.parametrize("f", LIMB_DARKENED + [
    lambda l, re, rstar: quorvine.integrated_flux_map_witt_mao_magnification(l, re, rstar, [0.0, 0.5, 1.0], [1.0, 0.9, 0.3]),
    lambda l, re, rstar: quorvine.integrated_flux_map_heyrovsky_magnification(l, re, rstar, [0.0, 0.5, 1.0], [1.0, 0.9, 0.3]),
], ids=["by_parts", "ring_stack", "flux_map_by_parts", "flux_map_ring_stack"])
def test_a_value_does_not_depend_on_its_neighbours(f, rho):
    ls = separations(round(rho * 1000))
    together = f(ls, 1.0, rho)
    alone = [f([l], 1.0, rho)[0] for l in ls]
    assert together == alone
    assert f(ls[::-1], 1.0, rho) == together[::-1]



@pytest.mark.parametrize("rho", [0.1, 1.0])
@pytest.mark.parametrize("f", LIMB_DARKENED, ids=lambda f: f.__name__)
def test_separations_in_order_have_the_bits_of_one_at_a_time(f, rho):
    # A light curve's wings: separations in order, whose runs of one number of
    # terms are read where they stand and passed eight side by side; then the
    # same again, so that every number of terms comes back (then they are sorted).
    wing = [3.0 + 27.0 * i / 199 for i in range(200)]
    for ls in (wing, wing + wing[::-1]):
        assert f(ls, 1.0, rho) == [f([l], 1.0, rho)[0] for l in ls]


@pytest.mark.parametrize("rho", [1e-300, 1e-200])
def test_grouped_values_have_the_bits_of_one_at_a_time(rho):
    # For a source below 2^-500 Einstein radii the ring stack takes its far
    # field one separation at a time (the scalar series), the route by parts in
    # groups: the same operations in the same order give the same bits.
    ls = [l for l in separations(7) if l >= 3.0]
    assert quorvine.integrated_witt_mao_magnification(ls, 1.0, rho) == \
        quorvine.integrated_heyrovsky_magnification(ls, 1.0, rho)
