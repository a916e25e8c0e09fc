// Test-only driver of the small-source series of the built-in linear law
// (src/integrated/limb_series.hpp), built by tests/test_limb_series.py; not part
// of the package. It holds the series against the quadrature routes, which
// compute the same magnification with no series (their oracle flag off).
//
//   limb_series_probe sweep   for each source radius of a fixed list, separations
//                             densely over [0, 3) (steps of 1/1024 from 1/2048),
//                             l = 1 -+ 10^-k (k = 1 .. 15), l = 1 and l = 0,
//                             201 spread evenly in log l over [3, 1000] (where the
//                             oracle is the far-field series, far_field.hpp),
//                             those where the series applies; prints one line per
//                             radius: "<rho> <points> <worst relative difference
//                             from the route by parts> <its l> <worst from the
//                             ring stack> <its l>"
//   limb_series_probe values  reads "l rho" lines and prints, per line, the
//                             series' value and both quadratures' (%.17g)
//   limb_series_probe counts  the series' term counts from their thresholds
//                             against the loop of rounded powers, for both
//                             caps, at 2e6 ratios r spread over [0, 1] and
//                             over 2^-70 .. 1, and at the 33 doubles around
//                             every 2^(-60 / m), m = 1 .. 93 (each count's
//                             threshold lies within two of them); prints
//                             "<ratios> <differences>"
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "integrated/integrated_heyrovsky.hpp"
#include "integrated/integrated_witt_mao.hpp"
#include "integrated/limb_series.hpp"

namespace {

using namespace quorvine;
using integrated::LINEAR_LIMB_DARKENING_FLUX;
using integrated::LinearLimbDarkening;

std::vector<double> quadrature(bool by_parts, const std::vector<double>& l, double rho) {
    auto r = by_parts ? integrated::_integrated_witt_mao_magnification(l, 1.0, rho, LinearLimbDarkening{},
                                                                         LINEAR_LIMB_DARKENING_FLUX, false)
                      : integrated::_integrated_heyrovsky_magnification(l, 1.0, rho, LinearLimbDarkening{},
                                                                          LINEAR_LIMB_DARKENING_FLUX, false);
    return *r;
}

void sweep() {
    for (double rho : {1e-6, 1e-4, 1e-3, 1e-2, 0.05, 0.1, 0.2, 0.25, 0.3, 0.5, 1.0, 0.6, 0.8, 1.2, 1.5}) {
        std::vector<double> l;
        for (int i = 0; i < 3072; ++i) l.push_back((i + 0.5) / 1024.0);
        for (int k = 1; k <= 15; ++k) l.push_back(1.0 - std::pow(10.0, -k)), l.push_back(1.0 + std::pow(10.0, -k));
        l.push_back(1.0), l.push_back(0.0), l.push_back(1.5), l.push_back(std::nextafter(1.5, 0.0));
        for (int i = 0; i <= 200; ++i) l.push_back(3.0 * std::pow(1000.0 / 3.0, i / 200.0));
        std::vector<double> taken;
        for (double x : l)
            if (integrated::LimbSeries::applies(x, rho)) taken.push_back(x);
        if (taken.empty()) {
            std::printf("%g 0 0 0 0 0\n", rho);
            continue;
        }
        const auto series = *integrated::integrated_witt_mao_magnification(taken, 1.0, rho);
        const auto parts = quadrature(true, taken, rho), rings = quadrature(false, taken, rho);
        double worst_parts = 0.0, worst_rings = 0.0, at_parts = 0.0, at_rings = 0.0;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const double dp = std::fabs(series[i] / parts[i] - 1.0), dr = std::fabs(series[i] / rings[i] - 1.0);
            if (!(dp <= worst_parts)) worst_parts = dp, at_parts = taken[i];
            if (!(dr <= worst_rings)) worst_rings = dr, at_rings = taken[i];
        }
        std::printf("%g %zu %.3e %.17g %.3e %.17g\n", rho, taken.size(), worst_parts, at_parts, worst_rings,
                    at_rings);
    }
}

void values() {
    double l, rho;
    while (std::scanf("%lf %lf", &l, &rho) == 2) {
        const std::vector<double> one{l};
        std::printf("%.17g %.17g %.17g\n", (*integrated::integrated_heyrovsky_magnification(one, 1.0, rho))[0],
                    quadrature(true, one, rho)[0], quadrature(false, one, rho)[0]);
    }
}

void counts() {
    long ratios = 0, differences = 0;
    const auto check = [&](double r) {
        for (bool wide : {false, true}) {
            ++ratios;
            const int table = integrated::LimbSeries::term_count(r, wide);
            const int loop = integrated::LimbSeries::term_count(r, wide, true);
            if (table != loop && ++differences <= 5)
                std::printf("r = %a wide %d: %d, the loop %d\n", r, wide, table, loop);
        }
    };
    std::mt19937_64 bits(20);
    std::uniform_real_distribution<double> unit(0.0, 1.0), exponent(-70.0, 0.0);
    for (int i = 0; i < 1000000; ++i) check(unit(bits)), check(std::exp2(exponent(bits)));
    for (int m = 1; m <= 93; ++m) {
        const std::uint64_t root = std::bit_cast<std::uint64_t>(std::exp2(-60.0 / m));
        for (std::uint64_t k = root - 16; k <= root + 16; ++k) check(std::bit_cast<double>(k));
    }
    for (double r : {0.0, 1.0, 0x1p-60, 0x1p-1074, 2.0, std::nan("")}) check(r);
    std::printf("%ld %ld\n", ratios, differences);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sweep") == 0) return sweep(), 0;
    if (argc == 2 && std::strcmp(argv[1], "values") == 0) return values(), 0;
    if (argc == 2 && std::strcmp(argv[1], "counts") == 0) return counts(), 0;
    std::fprintf(stderr, "usage: limb_series_probe sweep|values|counts\n");
    return 2;
}
