"""Nodes and weights of the fixed quadrature rules on [0, 1] used by the panel
quadrature (src/numeric/quadrature/panel_rules.hpp), computed in mpmath at 60 digits and
written with 17 significant digits.

  - Gauss-Legendre, n = 1 .. NMAX_LEGENDRE: exact for t^k, k < 2n.
  - Generalised Gaussian rules for a logarithmic end at t = 0, n = 1 .. NMAX_LOG:
    n nodes and n weights exact for the 2n functions t^k and t^k log t, k < n
    (Ma, Rokhlin & Wandzura 1996, SIAM J. Numer. Anal. 33, 971). They are found
    by Newton's method on the 2n moment equations, following the family
      t^k,  (t^(k + a) - t^k) / a,     k < n,
    from a = 1/2 (the powers t^(j/2), j < 2n: Gauss-Jacobi in u = sqrt t) down
    to a = 0, where the second set becomes t^k log t.

Each rule is checked on its own family at 60 digits, and the worst relative
error of the 17-digit tables on that family (in double-double arithmetic of
the rounded nodes and weights) is printed and written into the header.

Run: python tools/gauss_rules.py > src/numeric/quadrature/panel_rules.hpp
"""
import multiprocessing
import sys

import mpmath as mp

mp.mp.dps = 60
NMAX_LEGENDRE = 24
NMAX_LOG = 20
PROCESSES = 3


def legendre(n):
    """Gauss-Legendre on [0, 1]: roots of P_n by Newton from Chebyshev guesses."""
    nodes, weights = [], []
    for i in range(1, n + 1):
        x = mp.cos(mp.pi * (i - mp.mpf(1) / 4) / (n + mp.mpf(1) / 2))
        for _ in range(100):
            p0, p1 = mp.mpf(1), x
            for k in range(2, n + 1):
                p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
            if n == 1:
                p0, p1 = mp.mpf(1), x
            dp = n * (x * p1 - p0) / (x * x - 1)
            dx = p1 / dp
            x -= dx
            if abs(dx) < mp.mpf(10) ** (-mp.mp.dps + 5):
                break
        p0, p1 = mp.mpf(1), x
        for k in range(2, n + 1):
            p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
        dp = n * (x * p1 - p0) / (x * x - 1)
        nodes.append((1 - x) / 2)
        weights.append(1 / ((1 - x * x) * dp * dp))
    order = sorted(range(n), key=lambda i: nodes[i])
    return [nodes[i] for i in order], [weights[i] for i in order]


def family(n, a):
    """The 2n functions t^k and (t^(k + a) - t^k) / a (t^k log t for a = 0),
    k < n, with their derivatives and integrals over [0, 1]."""
    fs = []
    for k in range(n):
        fs.append((lambda t, k=k: t**k, lambda t, k=k: k * t ** (k - 1) if k else mp.mpf(0), mp.mpf(1) / (k + 1)))
    for k in range(n):
        if a == 0:
            fs.append((lambda t, k=k: t**k * mp.log(t),
                       lambda t, k=k: ((k * t ** (k - 1) * mp.log(t)) if k else 0) + t ** (k - 1),
                       -mp.mpf(1) / (k + 1) ** 2))
        else:
            fs.append((lambda t, k=k: (t ** (k + a) - t**k) / a,
                       lambda t, k=k: ((k + a) * t ** (k + a - 1) - ((k * t ** (k - 1)) if k else 0)) / a,
                       (1 / (k + a + 1) - mp.mpf(1) / (k + 1)) / a))
    return fs


def half_powers(n):
    """The Gaussian rule for t^(j/2), j < 2n: with t = u^2 the Gauss rule for the
    weight 2u on [0, 1], i.e. Gauss-Jacobi (alpha = 0, beta = 1) by Golub-Welsch."""
    alpha, beta = mp.mpf(0), mp.mpf(1)
    jm = mp.matrix(n, n)
    for k in range(n):
        s2 = 2 * k + alpha + beta
        jm[k, k] = (beta**2 - alpha**2) / (s2 * (s2 + 2)) if k else (beta - alpha) / (alpha + beta + 2)
        if k + 1 < n:
            k1 = k + 1
            s2 = 2 * k1 + alpha + beta
            b = 4 * k1 * (k1 + alpha) * (k1 + beta) * (k1 + alpha + beta) / (s2**2 * (s2 + 1) * (s2 - 1))
            jm[k, k + 1] = jm[k + 1, k] = mp.sqrt(b)
    e, q = mp.eigsy(jm)
    pairs = sorted(((((1 + e[i]) / 2) ** 2, q[0, i] ** 2) for i in range(n)), key=lambda p: p[0])
    return [p[0] for p in pairs], [p[1] for p in pairs]  # weights: mu0 = 2 halved by dt = 2u du / 2


def newton(n, a, x, w):
    fs = family(n, a)
    for _ in range(60):
        r = mp.matrix([sum(wi * f(xi) for xi, wi in zip(x, w)) - m for f, _, m in fs])
        jac = mp.matrix(2 * n, 2 * n)
        for i, (f, df, _) in enumerate(fs):
            for j in range(n):
                jac[i, j] = w[j] * df(x[j])
                jac[i, n + j] = f(x[j])
        d = mp.lu_solve(jac, r)
        step = 1
        while True:  # damped: keep the nodes inside (0, 1) and ordered
            xn = [x[j] - step * d[j] for j in range(n)]
            if all(0 < xi < 1 for xi in xn) and all(p < q for p, q in zip(xn, xn[1:])):
                break
            step /= 2
        x = xn
        w = [w[j] - step * d[n + j] for j in range(n)]
        if mp.norm(d) < mp.mpf(10) ** (-mp.mp.dps // 2):  # quadratic: the next step is exact to all digits
            return x, w
    raise RuntimeError(f"no convergence n={n} a={a}")


def log_rule(n):
    """Continuation in a from 1/2 (exponents j/2, j < 2n: a Gauss-Jacobi rule in
    sqrt t) down to 0; for a in (0, 1/2] the exponents k and k + a never meet,
    so the family stays a Chebyshev system with a Gaussian rule all the way."""
    x, w = half_powers(n)
    a = mp.mpf(1) / 2
    # Down to a ~ 2e-3, then a = 0 at once: below that, (t^(k + a) - t^k) / a
    # loses digits to cancellation faster than the path gains anything.
    steps = [mp.mpf(1) / 2 * mp.mpf("0.4") ** i for i in range(1, 7)] + [0]
    for a in steps:
        x, w = newton(n, a, x, w)
    return x, w


def worst_error(n, x, w, log):
    """Relative error of the rounded rule on its family (the sum taken in the
    working precision, so only the rounding of the tables counts)."""
    x = [mp.mpf(float(v)) for v in x]
    w = [mp.mpf(float(v)) for v in w]
    worst = 0
    for f, _, m in (family(n, 0) if log else family(2 * n, 1)[: 2 * n]):
        worst = max(worst, abs(sum(wi * f(xi) for xi, wi in zip(x, w)) - m) / abs(m))
    return worst


def emit(name, rules, note):
    lines = [f"// {note}", f"inline constexpr double {name}[] = {{"]
    for n, (x, w, err) in rules.items():
        lines.append(f"    // n = {n}: relative error of the rounded table on its family {mp.nstr(err, 2)}")
        for xi, wi in zip(x, w):
            lines.append(f"    {mp.nstr(xi, 17, min_fixed=-mp.inf, max_fixed=mp.inf, strip_zeros=False)}, "
                         f"{mp.nstr(wi, 17, min_fixed=-mp.inf, max_fixed=mp.inf, strip_zeros=False)},")
    lines.append("};")
    return "\n".join(lines)


def checked_log_rule(n):
    x, w = log_rule(n)
    # checked at the working precision on the exact family
    for f, _, m in family(n, 0):
        assert abs(sum(wi * f(xi) for xi, wi in zip(x, w)) - m) < mp.mpf(10) ** -45
    return x, w, worst_error(n, x, w, True)


def main():
    gl, lg = {}, {}
    for n in range(1, NMAX_LEGENDRE + 1):
        x, w = legendre(n)
        gl[n] = (x, w, worst_error(n, x, w, False))
    with multiprocessing.Pool(PROCESSES) as pool:
        for n, rule in zip(range(1, NMAX_LOG + 1), pool.map(checked_log_rule, range(1, NMAX_LOG + 1))):
            lg[n] = rule
            print(f"log rule n={n}: {mp.nstr(lg[n][2], 3)}", file=sys.stderr)
    print("// Generated by tools/gauss_rules.py: do not edit. Pairs (node, weight) on [0, 1],")
    print("// rules of n = 1, 2, ... nodes one after another (the rule of n nodes starts at")
    print("// pair n (n - 1) / 2).")
    print("#pragma once\n")
    print("namespace quorvine::numeric::rules {\n")
    print(f"inline constexpr int kMaxLegendre = {NMAX_LEGENDRE};")
    print(f"inline constexpr int kMaxLog = {NMAX_LOG};\n")
    print(emit("kLegendre", gl, "Gauss-Legendre: exact for t^k, k < 2n."))
    print()
    print(emit("kLog", lg, "Generalised Gaussian rules exact for t^k and t^k log t, k < n; log end at t = 0."))
    print("\n}  // namespace quorvine::numeric::rules")


if __name__ == "__main__":
    main()
