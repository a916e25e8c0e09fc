// The ring batch's common case in lanes (ring_lanes.hpp), for the
// per-instruction-set files only: each includes its set's lane operations
// (numeric/lanes/lane_ops_<set>.hpp) and the descent (numeric/elliptic/cel_lanes_body.hpp)
// before this. Internal linkage throughout, so that code built for a wider
// instruction set is never shared with the baseline build.
//
// A lane is common only where the scalar code takes the common path with the
// same numbers (the tests below are the scalar ones, or narrower: r >= 0 and a
// normal 1 - n are asked for, and NaN fails every one); there it computes the
// scalar operations in the scalar order (sqrt(1 - n) taken as |f / s|, its exact
// value). Every other lane takes kc = p = a = b = 1 into the descent, which
// settles at its first step and so never lengthens the others', and is handed
// back to the scalar code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "kernels/ring_lanes.hpp"
#include "numeric/core/constants.hpp"

namespace {

namespace ring = quorvine::kernels;

// The set-up of one register of rings at offsets f: the arguments of their
// general complete integrals, cel(kc, p, a, b) / (2 pi) the mean (1s in the lanes
// that are not common), and the mask of the common lanes.
template <class V>
inline typename V::Mask ring_setup(const ring::lanes::RingBatch& b, typename V::Reg f, typename V::Reg& kc,
                                   typename V::Reg& p, typename V::Reg& a, typename V::Reg& bb) {
    using Reg = typename V::Reg;
    const Reg l = V::set1(b.l), c2 = V::set1(b.c2), c2c2 = V::set1(b.c2c2);
    const Reg zero = V::set1(0.0), one = V::set1(1.0);
    // No scaling (heyrovsky.cpp, scaled): the largest of l, |r|, c within
    // [2^-200, 2^200], where l and c are, or the batch would not be here.
    const Reg r = V::add(l, f);
    const Reg size = V::abs(r);
    auto common = V::both(V::le(size, V::set1(ring::kScaleHigh)), V::le(zero, r));
    if (!b.low_held) common = V::both(common, V::le(V::set1(ring::kScaleLow), size));
    // Outside the near band (Ring::near): f != 0 and |f| >= the band.
    const Reg distance = V::abs(f);
    common = V::both(common, V::both(V::lt(zero, distance), V::le(V::set1(b.band), distance)));
    // The elliptic set-up (elliptic_setup), uncarried: the factor 1 it then
    // multiplies by changes nothing.
    const Reg s = V::add(l, r);
    const Reg h = V::sqrt(V::add(V::mul(f, f), c2c2));
    const Reg big_h = V::sqrt(V::add(V::mul(s, s), c2c2));
    const Reg root_nc = V::div(f, s);
    const Reg nc = V::mul(root_nc, root_nc);
    const Reg root_mc = V::mul(root_nc, V::div(big_h, h));
    const Reg mc = V::mul(root_mc, root_mc);
    const Reg c2_s = V::div(c2, s);
    common = V::both(common, V::le(c2_s, V::set1(ring::kCarryFrom)));
    const Reg a_p = V::mul(V::mul(V::set1(4.0), root_nc), V::div(f, h));
    const Reg a_k = V::mul(V::mul(V::set1(2.0), c2_s), V::div(c2, h));
    // Ordinary complements (numeric::ordinary_complements), 1 - n moreover a
    // normal double (below it only where c is below 1e-290 or so).
    const Reg smallest_normal = V::set1(std::numeric_limits<double>::min());
    common = V::both(common, V::both(V::both(V::le(smallest_normal, nc), V::lt(zero, mc)),
                                     V::both(V::lt(nc, V::set1(1e300)), V::lt(mc, V::set1(1e6)))));
    // (elliptic_form) cel(kc, 1 - n, a_p + a_k, a_p + a_k (1 - n)), the descent
    // given sqrt(1 - n) = |root_nc|: the square root of a rounded square, when
    // that is a normal double, rounds back to the number (its relative error,
    // at most 2^-53, halves under the root, and |root_nc| is the double nearest).
    kc = V::select(common, V::abs(root_mc), one);
    p = V::select(common, V::abs(root_nc), one);
    a = V::select(common, V::add(a_p, a_k), one);
    bb = V::select(common, V::add(a_p, V::mul(a_k, nc)), one);
    return common;
}

// The rings at f[0 .. n), 0 < n <= R W, in R registers side by side (lanes past
// n: NaN, never common): their means in out, and the bits of the others.
template <class V, int R>
inline std::uint64_t ring_group(const ring::lanes::RingBatch& b, const double* f, std::size_t n, double* out) {
    using Reg = typename V::Reg;
    Reg kc[R], p[R][1], a[R][1], bb[R][1];
    std::uint64_t others = 0;
    for (int j = 0; j < R; ++j) {
        const std::size_t at = j * V::width;
        Reg offsets;
        if (at + V::width <= n) {
            offsets = V::load(f + at);
        } else {
            double buffer[V::width];
            for (std::size_t k = 0; k < V::width; ++k)
                buffer[k] = at + k < n ? f[at + k] : std::numeric_limits<double>::quiet_NaN();
            offsets = V::load(buffer);
        }
        const auto common = ring_setup<V>(b, offsets, kc[j], p[j][0], a[j][0], bb[j][0]);
        others |= std::uint64_t{~V::bits(common) & ((1u << V::width) - 1u)} << at;
    }
    descend_groups<V, R, 1, true>(kc, p, a, bb);
    const Reg two_pi = V::set1(quorvine::numeric::kTwoPi);
    for (int j = 0; j < R; ++j) store_lanes<V>(out, j * V::width, n, V::div(a[j][0], two_pi));
    return n < 64 ? others & ((std::uint64_t{1} << n) - 1) : others;
}

// The rings left after the groups of R registers, 0 < n < R W: in as many
// registers of Wide as they fill, or in one of Narrow where that holds them (a
// register's division and square root cost in proportion to its width).
template <class Wide, class Narrow, int R>
inline std::uint64_t ring_rest(const ring::lanes::RingBatch& b, const double* f, std::size_t n, double* out) {
    if constexpr (R > 1) {
        if (n > (R - 1) * Wide::width) return ring_group<Wide, R>(b, f, n, out);
        return ring_rest<Wide, Narrow, R - 1>(b, f, n, out);
    } else {
        if (n > Narrow::width) return ring_group<Wide, 1>(b, f, n, out);
        return ring_group<Narrow, 1>(b, f, n, out);
    }
}

// A block of rings, n <= 64: groups of R registers of Wide, then the rest.
// Measured per separation of the limb-darkened integral (~33 rings, c = 100; one
// core of a Xeon with AVX-512): the divider bounds the time (a lane's set-up takes
// five divisions and two square roots, its descent one of each a step), so pairs
// of registers (R = 2) gain only 3% over one, three no more; and 256-bit registers
// beat 512-bit ones by 12% (the last register of a block is mostly empty, and a
// 512-bit division costs twice a 256-bit one). On an AMD EPYC with AVX2, the
// ring route over a light curve crossing a source of rho = 1 (15-43 rings a
// separation, most 15-22 or 32-34), R = 6 takes most separations' rings in one
// group, whose descents then overlap: 4-5% less time for the whole route than
// R = 2 (R = 3 the same as 2, R = 4 -4%, R = 8 -3%; interleaved runs, median of
// 11-15). The same operations in every lane whatever R: the same bits.
template <class Wide, class Narrow, int R>
std::uint64_t ring_block_lanes(const ring::lanes::RingBatch& b, const double* f, std::size_t n, double* out) {
    constexpr std::size_t group = R * Wide::width;
    std::uint64_t others = 0;
    std::size_t i = 0;
    for (; i + group <= n; i += group) others |= ring_group<Wide, R>(b, f + i, group, out + i) << i;
    if (i < n) others |= ring_rest<Wide, Narrow, R>(b, f + i, n - i, out + i) << i;
    return others;
}

// Registers side by side in a group (ring_block_lanes).
constexpr int kRingGroup = 6;

}  // namespace

#define QUORVINE_RING_LANE_DEFINITION(set, Wide, Narrow)                                                \
    namespace quorvine::kernels::lanes {                                                                 \
    std::uint64_t ring_block_##set(const RingBatch& b, const double* f, std::size_t n, double* out) {    \
        return ring_block_lanes<Wide, Narrow, kRingGroup>(b, f, n, out);                                 \
    }                                                                                                    \
    }
