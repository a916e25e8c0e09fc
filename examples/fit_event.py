"""Fit a simulated high-magnification event with a limb-darkened finite source.

A source of rho = 0.015 Einstein radii with linear limb darkening Gamma = 0.4
is crossed by the lens (u0 = 0.008 < rho): t0 = 0, tE = 20 days. The data are
1,500 fluxes F = Fs A(t) + Fb (Fs = 1, Fb = 0.2) with 0.5 % Gaussian noise: a
survey's cadence over t0 +- 2 tE and, for a third of the points, a follow-up
campaign over the day around the peak.

The fit varies (t0, u0, tE, rho) with scipy.optimize.least_squares; for each
trial the source and blend fluxes, on which the model depends linearly, are
solved by weighted linear least squares, so the optimiser sees four
parameters. Uncertainties come from the covariance of all six parameters at
the optimum (the inverse of J^T J, J the Jacobian of the normalised residuals,
found by central differences for the four and exactly for the two fluxes).
The picture (fit_event.png) shows the data, the model and the residuals.

    python3 examples/fit_event.py                 # least squares, writes fit_event.png
    python3 examples/fit_event.py --mcmc          # then an emcee run from the optimum

Gamma stays fixed at its true value, as it usually is in practice (taken from
the source's colour); pass --gamma to fit under another value.
"""
import argparse
import time
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

import quorvine_events as qe

TRUE = {"t0": 0.0, "u0": 0.008, "tE": 20.0, "rho": 0.015}
TRUE_FLUX = {"Fs": 1.0, "Fb": 0.2}
GAMMA = 0.4
NAMES = ["t0", "u0", "tE", "rho"]
UNITS = {"t0": "d", "u0": "", "tE": "d", "rho": "", "Fs": "", "Fb": ""}


def simulate(points, noise, seed):
    """Times, fluxes and their errors of the simulated event."""
    rng = np.random.default_rng(seed)
    follow_up = points // 3
    t = np.sort(np.concatenate([rng.uniform(-40.0, 40.0, points - follow_up),
                                rng.uniform(-0.5, 0.5, follow_up)]))
    flux = TRUE_FLUX["Fs"] * qe.light_curve(t, *TRUE.values(), gamma=GAMMA) + TRUE_FLUX["Fb"]
    sigma = noise * flux
    return t, flux + sigma * rng.standard_normal(t.size), sigma


def fluxes(a, flux, sigma):
    """Source and blend fluxes minimising chi^2 for the magnifications a."""
    w = 1.0 / sigma**2
    s_aa, s_a, s_1 = (w * a * a).sum(), (w * a).sum(), w.sum()
    s_af, s_f = (w * a * flux).sum(), (w * flux).sum()
    det = s_aa * s_1 - s_a * s_a
    return (s_1 * s_af - s_a * s_f) / det, (s_aa * s_f - s_a * s_af) / det


def residuals(theta, t, flux, sigma, gamma):
    """(data - model) / sigma, the fluxes solved for at each trial."""
    a = qe.light_curve(t, *theta, gamma=gamma)
    fs, fb = fluxes(a, flux, sigma)
    return (flux - fs * a - fb) / sigma


def covariance(theta, fs, fb, t, flux, sigma, gamma):
    """Covariance of (t0, u0, tE, rho, Fs, Fb) at the optimum: (J^T J)^-1."""
    def model(p):
        return (fs * qe.light_curve(t, *p, gamma=gamma) + fb) / sigma

    columns = []
    for i, x in enumerate(theta):
        h = 1e-6 * max(abs(x), 1e-3)
        up, down = np.array(theta, dtype=float), np.array(theta, dtype=float)
        up[i] += h
        down[i] -= h
        columns.append((model(up) - model(down)) / (2 * h))
    a = qe.light_curve(t, *theta, gamma=gamma)
    jacobian = np.column_stack(columns + [a / sigma, 1.0 / sigma])
    return np.linalg.inv(jacobian.T @ jacobian)


def fit(t, flux, sigma, gamma, start):
    """Least squares from start: the best parameters, fluxes, covariance, chi^2
    and the number of light curves computed (the Jacobian's included)."""
    curves = 0

    def counted(theta):
        nonlocal curves
        curves += 1
        return residuals(theta, t, flux, sigma, gamma)

    # tE and rho bounded below (tE > 0; rho = 0 is the point source), so that
    # the steps stay where the model is defined.
    result = least_squares(counted, start, method="trf", x_scale="jac",
                           bounds=([-np.inf, -np.inf, 1e-3, 0.0], np.inf))
    theta = result.x
    fs, fb = fluxes(qe.light_curve(t, *theta, gamma=gamma), flux, sigma)
    return theta, fs, fb, covariance(theta, fs, fb, t, flux, sigma, gamma), 2 * result.cost, curves


def log_probability(theta, t, flux, sigma, gamma):
    """ln L with the fluxes solved for (flat priors; a walker's step to rho < 0,
    tE <= 0 or NaN is refused by quorvine_events as a ValueError: probability 0)."""
    try:
        r = residuals(theta, t, flux, sigma, gamma)
    except ValueError:
        return -np.inf
    return -0.5 * float(r @ r)


def run_mcmc(theta, cov, t, flux, sigma, gamma, walkers, steps, seed):
    import emcee

    rng = np.random.default_rng(seed + 1)
    start = rng.multivariate_normal(theta, cov[:4, :4], size=walkers)
    start[:, 3] = np.abs(start[:, 3])
    sampler = emcee.EnsembleSampler(walkers, 4, log_probability, args=(t, flux, sigma, gamma))
    sampler.random_state = np.random.RandomState(seed + 2).get_state()  # reproducible runs
    sampler.run_mcmc(start, steps)
    return sampler.get_chain(discard=steps // 4, flat=True), float(np.mean(sampler.acceptance_fraction))


def plot(path, t, flux, sigma, theta, fs, fb, gamma):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fine = np.concatenate([np.linspace(-40.0, 40.0, 2000), np.linspace(-0.6, 0.6, 1200)]) + theta[0]
    fine.sort()
    model_fine = fs * qe.light_curve(fine, *theta, gamma=gamma) + fb
    point = fs * qe.light_curve(fine, *theta[:3], 0.0) + fb
    model = fs * qe.light_curve(t, *theta, gamma=gamma) + fb
    fig, axes = plt.subplots(2, 2, figsize=(11, 6.5), sharex="col", height_ratios=[3, 1])
    for column, (low, high) in enumerate([(-40.0, 40.0), (-0.5, 0.5)]):
        top, bottom = axes[0, column], axes[1, column]
        shown = (t >= low) & (t <= high)
        top.errorbar(t[shown], flux[shown], sigma[shown], fmt=".", ms=2, color="0.45", elinewidth=0.5,
                     label="simulated data (0.5 % noise)")
        top.plot(fine, model_fine, color="C3", lw=1.2, label=f"fit: finite source, Γ = {gamma}")
        if column == 1:
            top.plot(fine, point, color="C0", lw=0.8, ls="--", label="point source, same t0, u0, tE")
            top.set_ylim(0, 1.15 * model_fine.max())
        else:
            top.set_yscale("log")
        top.set_xlim(low, high)
        top.set_ylabel("flux (source flux = 1)")
        top.set_title("the whole event" if column == 0 else "the lens crossing the source")
        bottom.plot(t[shown], (flux - model)[shown] / sigma[shown], ".", ms=2, color="0.45")
        bottom.axhline(0.0, color="C3", lw=1)
        bottom.set_ylabel("residual / σ")
        bottom.set_xlabel("t (days)")
        bottom.set_ylim(-5, 5)
    axes[0, 1].legend(loc="lower center", fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=1500, help="number of data points (default 1500)")
    parser.add_argument("--noise", type=float, default=0.005, help="relative flux error (default 0.005)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--gamma", type=float, default=GAMMA, help="Γ assumed by the fit (default: the true 0.4)")
    parser.add_argument("--output", type=Path, default=Path("fit_event.png"), help="picture (default fit_event.png)")
    parser.add_argument("--no-plot", action="store_true", help="write no picture")
    parser.add_argument("--mcmc", action="store_true", help="sample the posterior with emcee after the fit")
    parser.add_argument("--walkers", type=int, default=32, help="emcee walkers (default 32)")
    parser.add_argument("--steps", type=int, default=1000, help="emcee steps per walker (default 1000)")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    t, flux, sigma = simulate(args.points, args.noise, args.seed)
    start = [0.05, 0.02, 15.0, 0.01]  # from a first look at the light curve
    clock = time.perf_counter()
    theta, fs, fb, cov, chi2, evaluations = fit(t, flux, sigma, args.gamma, start)
    seconds = time.perf_counter() - clock
    errors = np.sqrt(np.diag(cov))
    print(f"{t.size} points, least squares: {evaluations} light curves in {seconds:.2f} s, "
          f"chi^2 = {chi2:.1f} for {t.size - 6} degrees of freedom")
    print(f"{'parameter':>9} {'true':>10} {'fitted':>12} {'error':>10} {'(fit - true)/error':>19}")
    truth = {**TRUE, **TRUE_FLUX}
    for name, value, error in zip(NAMES + ["Fs", "Fb"], [*theta, fs, fb], errors):
        print(f"{name:>9} {truth[name]:10.6g} {value:12.6f} {error:10.2g} {(value - truth[name]) / error:19.2f}")
    if args.mcmc:
        clock = time.perf_counter()
        chain, acceptance = run_mcmc(theta, cov, t, flux, sigma, args.gamma, args.walkers, args.steps, args.seed)
        seconds = time.perf_counter() - clock
        print(f"emcee: {args.walkers} walkers x {args.steps} steps in {seconds:.1f} s, "
              f"mean acceptance {acceptance:.2f}; median and 16-84 % range, first quarter discarded")
        for name, column in zip(NAMES, chain.T):
            low, median, high = np.percentile(column, [16, 50, 84])
            print(f"{name:>9} {median:12.6f} -{median - low:.2g} +{high - median:.2g}")
    if not args.no_plot:
        plot(args.output, t, flux, sigma, theta, fs, fb, args.gamma)
        print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
