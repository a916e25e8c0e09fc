"""40-digit references for the complete elliptic integrals, from the exact
complements, with mpmath's Carlson integrals. Results are mpf values at the
working precision where doubling it no longer changes 30 digits."""
import mpmath as mp


def stable(f):
    """f() at a working precision (from 50 digits up) where doubling it no
    longer changes 30 digits (mpmath's R_J needs more than 50 digits for widely
    spread arguments)."""
    d = max(mp.mp.dps, 50)
    while True:
        with mp.workdps(d):
            a = f()
        with mp.workdps(2 * d):
            b = f()
        if a == b or abs(a - b) <= abs(b) * mp.mpf(10) ** -30:
            return b
        d *= 2


def ref_k(mc):
    """K(m) from mc = 1 - m: R_F(0, mc, 1) (DLMF 19.25.1)."""
    return stable(lambda: mp.elliprf(0, mp.mpf(mc), 1))


def ref_e(mc):
    """E(m) from mc = 1 - m: 2 R_G(0, mc, 1) (DLMF 19.25.1)."""
    return stable(lambda: 2 * mp.elliprg(0, mp.mpf(mc), 1))


def ref_pi(nc, mc):
    """Pi(n, m) from the exact complements: K + (n/3) R_J(0, mc, 1, nc) (DLMF
    19.25.2) for n < 1, with digits added for what cancels when n << 0; for n > 1
    the principal value K - Pi(m/n, m) (DLMF 19.6.5) written as
    -(N/3) R_J(0, mc, 1, 1 - N), N = m/n."""
    ncm, mcm = mp.mpf(nc), mp.mpf(mc)
    if ncm > 0:
        extra = 5 + max(0, int(mp.log10(ncm)) // 2)

        def f():
            with mp.workdps(mp.mp.dps + extra):
                return +(mp.elliprf(0, mcm, 1) + (1 - ncm) / 3 * mp.elliprj(0, mcm, 1, ncm))
        return stable(f)

    def g():
        big_n = (1 - mcm) / (1 - ncm)
        return -(big_n / 3) * mp.elliprj(0, mcm, 1, (mcm - ncm) / (1 - ncm))  # 1 - N, without cancelling
    return stable(g)


def complement(x):
    """1 - x exactly (x a double: 1 - x needs at most 1100 bits)."""
    with mp.workprec(1200):
        return 1 - mp.mpf(x)


def ref_cel(kc, p, a, b):
    """Bulirsch's cel(kc, p, a, b) for p > 0 from Carlson's integrals:
    a R_F(0, kc^2, 1) + (b - p a)/3 R_J(0, kc^2, 1, p) (DLMF 19.25.1, 19.25.2
    with the integrand split as a/Delta + (b - p a) sin^2/((1 - n sin^2) Delta)).
    The two terms can cancel by hundreds of digits (p large, a small): the
    working precision is raised until it covers the digits the sum loses and 45
    more."""
    kc, p, a, b = (mp.mpf(x) for x in (kc, p, a, b))
    dps = 60
    while True:
        with mp.workdps(dps):
            first = a * mp.elliprf(0, kc * kc, 1)
            second = (b - p * a) / 3 * mp.elliprj(0, kc * kc, 1, p)
            total = first + second
            if total != 0 and mp.log10(max(abs(first), abs(second)) / abs(total)) + 45 < dps:
                return +total
        dps *= 2


# Reference of each entry of the elliptic-integral facility, by the probe's
# operation names (tests/native/elliptic_probe.cpp).
ENTRIES = {
    "ellipk_c": ref_k,
    "ellipe_c": ref_e,
    "ellippi_c": ref_pi,
    "ellipk": lambda m: ref_k(complement(m)),
    "ellipe": lambda m: ref_e(complement(m)),
    "ellippi": lambda n, m: ref_pi(complement(n), complement(m)),
}
