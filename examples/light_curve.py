"""Light curve of a high-magnification event in which the lens crosses the
source star, with four models of the source:

* a point source,
* a uniformly bright disk (witt_mao_magnification),
* a limb-darkened disk, linear law with coefficient 0.6, by two independent
  routes (integrated_witt_mao_magnification, integrated_heyrovsky_magnification).

Writes a PNG (light curves on top, relative differences against the
limb-darkened curve below) and prints the peak magnifications.

    python examples/light_curve.py [--out docs/light_curve.png]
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
T_E = 20.0           # Einstein-radius crossing time, days
RE, RSTAR = 1.0, RHO


def point_lens(u):
    return (u * u + 2) / (u * math.sqrt(u * u + 4))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default="docs/light_curve.png", help="where to write the PNG")
    ap.add_argument("--points", type=int, default=801)
    args = ap.parse_args()

    half_width = 3 * RHO * T_E  # days: three source radii either side of the peak
    t = [-half_width + 2 * half_width * i / (args.points - 1) for i in range(args.points)]
    u = [math.hypot(U0, ti / T_E) for ti in t]
    l = [ui / RHO for ui in u]  # separations in source radii

    curves = {
        "point source": [point_lens(ui) for ui in u],
        "uniform disk": quorvine.witt_mao_magnification(l, RE, RSTAR),
        "limb-darkened (disk route)": quorvine.integrated_witt_mao_magnification(l, RE, RSTAR),
        "limb-darkened (ring route)": quorvine.integrated_heyrovsky_magnification(l, RE, RSTAR),
    }
    reference = curves["limb-darkened (ring route)"]

    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 7), gridspec_kw={"height_ratios": [3, 2]})
    styles = {"point source": ":", "uniform disk": "--", "limb-darkened (disk route)": "-",
              "limb-darkened (ring route)": "-."}
    for name, a in curves.items():
        top.plot(t, a, styles[name], label=name)
    top.set_ylim(0, 1.15 * max(curves["uniform disk"]))
    top.set_ylabel("magnification")
    top.set_title(f"lens crossing a source of ρ = {RHO} Einstein radii, u0 = {U0 / RHO:.1f} ρ, tE = {T_E:g} d")
    top.legend(loc="upper right", fontsize=8)
    for name, a in curves.items():
        if name == "limb-darkened (ring route)":
            continue
        diff = [max(abs(x / r - 1), 1e-17) for x, r in zip(a, reference)]
        bottom.semilogy(t, diff, styles[name], label=f"{name} vs limb-darkened")
    bottom.set_xlabel("time from peak (days)")
    bottom.set_ylabel("|relative difference|")
    bottom.set_ylim(1e-17, 1e2)
    bottom.legend(loc="center right", fontsize=8)
    fig.tight_layout()

    out = pathlib.Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(out, dpi=110)
    print(f"wrote {out}")
    print(f"{'model':28s} {'peak magnification':>20s}")
    for name, a in curves.items():
        print(f"{name:28s} {max(a):20.12f}")


if __name__ == "__main__":
    main()
