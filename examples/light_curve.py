"""Light curve of a high-magnification event in which the lens crosses the
source star, with four models of the source:

* a point source,
* a uniformly bright disk (witt_mao_magnification),
* a limb-darkened disk, linear law I = 1 - u (1 - mu) with u = 0.6
  (Gamma = 0.5), by two independent routes: integrated_witt_mao_magnification
  (uniform disks of growing radius) and integrated_heyrovsky_magnification
  (a stack of rings), the latter taken as the reference.

Writes a PNG: the peak (top left), the whole event on a logarithmic scale (top
right), and below the relative difference of each model from the reference
against the time from the peak, on logarithmic axes, from inside the source out
to one Einstein time. Prints the peak magnifications.

    python3 examples/light_curve.py [--output light_curve.png]

The picture in docs/numerics.md is made with --output docs/light_curve.png.
"""
import argparse
import math
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import quorvine  # noqa: E402

RHO = 0.01           # source radius in Einstein radii
U0 = 0.3 * RHO       # impact parameter: the lens passes inside the disk
T_E = 20.0           # Einstein time (crossing one Einstein radius), days
RE, RSTAR = 1.0, RHO
U_LD = 0.6           # the built-in linear limb-darkening coefficient
GAMMA_LD = 2 * U_LD / (3 - U_LD)

POINT, UNIFORM = "point source", "uniform disk"
LD_DISKS = f"limb-darkened u = {U_LD:g} (Γ = {GAMMA_LD:g}), disk route"
LD_RINGS = f"limb-darkened u = {U_LD:g} (Γ = {GAMMA_LD:g}), ring route (reference)"
STYLES = {POINT: (":", "C0"), UNIFORM: ("--", "C1"), LD_DISKS: ("-", "C2"), LD_RINGS: ("-.", "C3")}


def point_lens(u):
    return (u * u + 2) / (u * math.sqrt(u * u + 4))


def models(t):
    """Magnification of each model at times t (days from the peak)."""
    u = [math.hypot(U0, ti / T_E) for ti in t]
    l = [ui / RHO for ui in u]  # separations in source radii
    return {
        POINT: [point_lens(ui) for ui in u],
        UNIFORM: quorvine.witt_mao_magnification(l, RE, RSTAR),
        LD_DISKS: quorvine.integrated_witt_mao_magnification(l, RE, RSTAR),
        LD_RINGS: quorvine.integrated_heyrovsky_magnification(l, RE, RSTAR),
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--output", default="light_curve.png", help="where to write the PNG (default: %(default)s)")
    ap.add_argument("--points", type=int, default=801, help="times per panel")
    args = ap.parse_args()
    n = args.points

    crossing = 3 * RHO * T_E  # days: three source radii either side of the peak
    t_peak = [-crossing + 2 * crossing * i / (n - 1) for i in range(n)]
    t_all = [-T_E + 2 * T_E * i / (n - 1) for i in range(n)]
    # |t| from a tenth of the source-crossing time of the disk's centre to one Einstein time.
    t_log = [10 ** (math.log10(RHO * T_E / 100) + math.log10(100 / RHO) * i / (n - 1)) for i in range(n)]
    peak, whole, far = models(t_peak), models(t_all), models(t_log)

    fig = plt.figure(figsize=(10, 8))
    grid = fig.add_gridspec(2, 2, height_ratios=[3, 2.4], width_ratios=[1.25, 1])
    top, wide, bottom = fig.add_subplot(grid[0, 0]), fig.add_subplot(grid[0, 1]), fig.add_subplot(grid[1, :])
    ceiling = 1.15 * max(peak[UNIFORM])
    for name, a in peak.items():
        style, colour = STYLES[name]
        top.plot(t_peak, a, style, color=colour, label=name)
    top.set_ylim(0, ceiling)
    top.annotate(f"point source: peak {max(peak[POINT]):.0f},\noff this scale", xy=(0, ceiling), xytext=(0.08, 0.94 * ceiling),
                 textcoords="data", color="C0", fontsize=8, va="top",
                 arrowprops={"arrowstyle": "->", "color": "C0"})
    top.set_xlabel("time from peak (days)")
    top.set_ylabel("magnification")
    top.set_title("the lens crossing the source", fontsize=10)
    top.legend(loc="lower center", fontsize=7)

    for name, a in whole.items():
        style, colour = STYLES[name]
        wide.semilogy(t_all, a, style, color=colour, label=name)
    wide.set_xlabel("time from peak (days)")
    wide.set_title(f"the whole event, ±tE = ±{T_E:g} d: the models overlap", fontsize=10)

    reference = far[LD_RINGS]
    for name, a in far.items():
        if name == LD_RINGS:
            continue
        style, colour = STYLES[name]
        diff = [abs(x / r - 1) for x, r in zip(a, reference)]
        if name == LD_DISKS:
            # Rounding: many values are identical (difference exactly 0, which a
            # logarithmic axis cannot show); the others are drawn as dots.
            shown = [(ti, d) for ti, d in zip(t_log, diff) if d > 0]
            bottom.loglog([ti for ti, _ in shown], [d for _, d in shown], ".", color=colour, markersize=3,
                          label=f"{name} (identical at {len(diff) - len(shown)} of {len(diff)} times, not drawn)")
        else:
            bottom.loglog(t_log, diff, style, color=colour, label=name)
    edge = math.sqrt(RHO**2 - U0**2) * T_E
    bottom.axvline(edge, color="0.6", linewidth=0.8)
    bottom.text(edge * 1.05, 1e-12, "← lens on the limb", color="0.4", fontsize=8, va="center")
    bottom.set_xlim(t_log[0], t_log[-1])
    bottom.set_ylim(1e-17, 10)
    bottom.set_xlabel("|time from peak| (days)")
    bottom.set_ylabel("|relative difference| from the reference")
    bottom.legend(loc="center right", fontsize=8)

    fig.suptitle(f"source radius ρ = {RHO:g} Einstein radii, impact parameter u0 = {U0 / RHO:.1f} ρ, tE = {T_E:g} d",
                 fontsize=11)
    fig.tight_layout()
    out = pathlib.Path(args.output)
    out.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(out, dpi=110)
    print(f"wrote {out}")
    print(f"{'model':58s} {'peak magnification':>20s}")
    for name, a in peak.items():
        print(f"{name:58s} {max(a):20.12f}")


if __name__ == "__main__":
    main()
