"""End to end: the fit an astronomer runs on a limb-darkened single-lens event,
with quorvine and with the peers as their users would write it.

The event: Gamma = 0.4 (linear law u = 3 Gamma / (2 + Gamma) = 0.5), t0 = 0,
u0 = 0.008, tE = 20 d, rho = 0.015; 1,500 epochs evenly over [-30, 30] d (every
one of the 2 rho tE = 0.6 d source crossing's neighbours sampled ~15 times), source
flux 1, blend 0.1, Gaussian noise of 0.5 % of the flux. One simulated data set
(made with quorvine's exact model) for every model.

The same harness around each model: for parameters (t0, u0, tE, rho) the model's
magnification A(t), the source and blend fluxes from the weighted linear least
squares of F = fs A + fb, and chi2. The models:
  - quorvine: quorvine_events.light_curve(t, t0, u0, tE, rho, gamma=0.4), the
    call a user of the companion module writes;
  - quorvine, raw calls: the same two compiled calls the companion makes
    (witt_mao_magnification and integrated_heyrovsky_magnification on an
    array l = u / rho) and the two-call formula, written by hand (what the
    companion saves or costs);
  - MulensModel (Yoo et al. 2004 interpolation, the usual setting:
    finite source within +-5 rho tE of t0, point source outside), gamma = 0.4;
  - VBMicrolensing ESPLLightCurve (a1 = u = 0.5, default tolerance).
Printed: the time of one model call over the 1,500 epochs (median, lowest and
highest of interleaved repeats, each a block of ten calls), the model's worst relative error against the
exact light curve at the truth, chi2 at the truth; the harness alone (the flux
solve and chi2 around a given A(t), timed in the same repeats) and the model's
share of one chi2 evaluation; then for each model a scipy.optimize.least_squares
fit and an emcee run (fixed walkers, steps and seed) from the same start: wall
time, the model calls made (least_squares' finite-difference Jacobian calls the
model too; emcee skips it outside the prior box), chi2 of the best point, and
the ratio to quorvine.

Run: python benchmarks/bench_fit.py [--quick] [--repeats N] [--walkers W] [--steps S]
(needs scipy; emcee, MulensModel and VBMicrolensing are optional peers).
"""
import argparse
import math
import time
import warnings

import numpy as np

import quorvine
import quorvine_events

GAMMA = 0.4
U_LD = 3 * GAMMA / (2 + GAMMA)  # linear coefficient of I = 1 - u (1 - mu)
TRUTH = {"t0": 0.0, "u0": 0.008, "tE": 20.0, "rho": 0.015}
FS, FB, NOISE, EPOCHS = 1.0, 0.1, 0.005, 1500
BUILT_IN_FLUX = 2.5132741228717936  # what the built-in law divides by (examples/limb_darkening.py)


def separations(times, t0, u0, tE):
    tau = (times - t0) / tE
    return np.sqrt(u0 * u0 + tau * tau)


def quorvine_model(times):
    def magnification(t0, u0, tE, rho):
        return quorvine_events.light_curve(times, t0, u0, tE, rho, gamma=GAMMA)
    return magnification


def quorvine_raw_model(times):
    def magnification(t0, u0, tE, rho):
        l = separations(times, t0, u0, tE) / rho
        uniform = np.array(quorvine.witt_mao_magnification(l, 1.0, rho))
        built_in = np.array(quorvine.integrated_heyrovsky_magnification(l, 1.0, rho))
        return ((1 - U_LD) * uniform + (U_LD / 0.6) * (BUILT_IN_FLUX * built_in / math.pi - 0.4 * uniform)) \
            / (1 - U_LD / 3)
    return magnification


def mulens_model(times):
    import MulensModel as mm

    def magnification(t0, u0, tE, rho):
        model = mm.Model({"t_0": t0, "u_0": u0, "t_E": tE, "rho": rho})
        model.set_magnification_methods([t0 - 5 * rho * tE, "finite_source_LD_Yoo04", t0 + 5 * rho * tE])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return np.asarray(model.get_magnification(times, gamma=GAMMA))
    return magnification


def vbm_model(times):
    import VBMicrolensing
    vbm = VBMicrolensing.VBMicrolensing()
    vbm.a1 = U_LD
    t = times.tolist()

    def magnification(t0, u0, tE, rho):
        return np.asarray(vbm.ESPLLightCurve([math.log(u0), math.log(tE), t0, math.log(rho)], t)[0])
    return magnification


class Harness:
    """The same likelihood around every model: fluxes by weighted linear least
    squares, then chi2 (inf outside the prior box or where the model fails)."""

    def __init__(self, model, times, flux, sigma):
        self.model, self.times, self.flux, self.w = model, times, flux, 1.0 / sigma
        self.calls = 0  # of the model

    def residuals(self, p):
        t0, u0, tE, rho = p
        self.calls += 1
        a = self.model(t0, u0, tE, rho)
        design = np.stack([a * self.w, self.w], axis=1)
        (fs, fb), *_ = np.linalg.lstsq(design, self.flux * self.w, rcond=None)
        return (fs * a + fb - self.flux) * self.w

    def chi2(self, p):
        t0, u0, tE, rho = p
        if not (abs(t0) < 1 and 1e-4 < u0 < 0.1 and 5 < tE < 60 and 1e-3 < rho < 0.1):
            return math.inf
        r = self.residuals(p)
        return float(r @ r) if np.all(np.isfinite(r)) else math.inf


def interleaved(calls, repeats, block=10):
    """Time per call of each form, a block of calls at a time (one call alone
    is within the clock's and the machine's noise), the forms taking turns in
    an order rotated every repeat (a form run after another inherits its state
    of the caches)."""
    names = list(calls)
    times = {name: [] for name in names}
    for i in range(repeats):
        for k in range(len(names)):
            name = names[(i + k) % len(names)]
            t = time.perf_counter()
            for _ in range(block):
                calls[name]()
            times[name].append((time.perf_counter() - t) / block)
    return {name: sorted(ts) for name, ts in times.items()}


def spread(ts, scale=1.0, fmt="{:.3g}"):
    return f"{fmt.format(ts[len(ts) // 2] * scale)} ({fmt.format(ts[0] * scale)}-{fmt.format(ts[-1] * scale)})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repeats and emcee steps (about a minute)")
    parser.add_argument("--repeats", type=int, default=None, help="interleaved repeats of the model call")
    parser.add_argument("--walkers", type=int, default=24)
    parser.add_argument("--steps", type=int, default=None)
    parser.add_argument("--fit-repeats", type=int, default=None, help="repeats of each fit (median taken)")
    args = parser.parse_args()
    repeats = args.repeats or (7 if args.quick else 15)
    steps = args.steps or (40 if args.quick else 300)
    fit_repeats = args.fit_repeats or (3 if args.quick else 5)

    rng = np.random.default_rng(20261216)
    times = np.linspace(-30.0, 30.0, EPOCHS)
    truth = np.array([TRUTH[k] for k in ("t0", "u0", "tE", "rho")])
    exact = quorvine_model(times)(*truth)
    sigma = NOISE * (FS * exact + FB)
    flux = FS * exact + FB + rng.normal(0.0, 1.0, EPOCHS) * sigma

    models = {"quorvine": quorvine_model(times), "quorvine, raw calls": quorvine_raw_model(times)}
    for name, make in (("MulensModel Yoo04", mulens_model), ("VBMicrolensing ESPL", vbm_model)):
        try:
            models[name] = make(times)
        except ImportError:
            print(f"({name} not installed: skipped)")
    print(f"Gamma = {GAMMA} (u = {U_LD:g}), t0 = 0, u0 = 0.008, tE = 20 d, rho = 0.015, {EPOCHS} epochs, "
          f"{NOISE:.1%} noise")

    print(f"\none model call ({EPOCHS} epochs), median (low-high) of {repeats} interleaved repeats:")
    # The harness alone: the same flux solve and chi2 around a model that hands
    # back the exact light curve it was given.
    bare = Harness(lambda t0, u0, tE, rho: exact, times, flux, sigma)
    calls = {n: (lambda m=m: m(*truth)) for n, m in models.items()}
    timing = interleaved({**calls, "harness": lambda: bare.chi2(truth)}, repeats)
    harnesses = {n: Harness(m, times, flux, sigma) for n, m in models.items()}
    base = timing["quorvine"][repeats // 2]
    print(f"  {'model':22s} {'ms per call':>22s} {'x quorvine':>10s} {'worst rel err':>14s} {'chi2 at truth':>14s}")
    for n, m in models.items():
        err = float(np.max(np.abs(m(*truth) / exact - 1)))
        print(f"  {n:22s} {spread(timing[n], 1e3):>22s} {timing[n][repeats // 2] / base:10.2f} {err:14.2e} "
              f"{harnesses[n].chi2(truth):14.1f}")
    harness = timing["harness"][repeats // 2]
    shares = ", ".join(f"{n} {100 * timing[n][repeats // 2] / (timing[n][repeats // 2] + harness):.0f} %"
                       for n in models)
    print(f"  harness alone (flux solve and chi2 around a given A(t)): {spread(timing['harness'], 1e3)} ms;"
          f"\n  the model's share of one chi2 evaluation: {shares}")

    from scipy.optimize import least_squares
    start = truth * np.array([1.0, 1.3, 0.9, 1.1]) + np.array([0.02, 0, 0, 0])
    print(f"\nleast_squares from {start.tolist()}, median (low-high) of {fit_repeats} (the models taking turns):")
    fit_times = {n: [] for n in harnesses}
    fits = {}
    for _ in range(fit_repeats):
        for n, h in harnesses.items():
            h.calls = 0
            t = time.perf_counter()
            result = least_squares(h.residuals, start, x_scale=[0.01, 0.001, 1.0, 0.001])
            fit_times[n].append(time.perf_counter() - t)
            fits[n] = (sorted(fit_times[n]), result, h.calls)
    for n, (ts, result, made) in fits.items():
        print(f"  {n:22s} {spread(ts, 1.0)} s  {ts[len(ts) // 2] / fits['quorvine'][0][len(ts) // 2]:6.2f} x quorvine  "
              f"evaluations {result.nfev:4d}  model calls {made:4d}  chi2 {2 * result.cost:.1f}  "
              f"rho {result.x[3]:.6f} u0 {result.x[1]:.6f}")

    try:
        import emcee
    except ImportError:
        print("\n(emcee not installed: skipped)")
        return
    print(f"\nemcee: {args.walkers} walkers x {steps} steps, the same seed and start for every model "
          f"(taking turns):")
    p0 = truth + np.random.default_rng(7).normal(0, 1, (args.walkers, 4)) * np.array([1e-3, 1e-5, 1e-2, 1e-5])
    run_times = {n: [] for n in harnesses}
    runs = {}
    for _ in range(fit_repeats):
        for n, h in harnesses.items():
            # emcee 3 copies NumPy's global random state when the sampler is
            # made: seeded first, every model's run draws the same numbers.
            np.random.seed(1)
            sampler = emcee.EnsembleSampler(args.walkers, 4, lambda p, h=h: -0.5 * h.chi2(p),
                                            seed=1) if "seed" in emcee.EnsembleSampler.__init__.__code__.co_varnames \
                else emcee.EnsembleSampler(args.walkers, 4, lambda p, h=h: -0.5 * h.chi2(p))
            h.calls = 0
            t = time.perf_counter()
            sampler.run_mcmc(p0, steps, progress=False)
            run_times[n].append(time.perf_counter() - t)
            runs[n] = (sorted(run_times[n]), -2 * float(np.max(sampler.get_log_prob())), h.calls)
    for n, (ts, best, made) in runs.items():
        print(f"  {n:22s} {spread(ts, 1.0)} s  {ts[len(ts) // 2] / runs['quorvine'][0][len(ts) // 2]:6.2f} x quorvine"
              f"  model calls {made:4d}  best chi2 {best:.1f}")


if __name__ == "__main__":
    main()
