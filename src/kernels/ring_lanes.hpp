// The ring batch (heyrovsky_magnification_at_offsets, heyrovsky.hpp) in vector
// lanes, one entry per instruction set (ring_lanes_sse2.cpp, _avx2.cpp,
// _avx512.cpp): for the rings of one separation, the common case (no scaling,
// outside the near band, ordinary complements with 1 - n a normal double, no
// carried coefficients) runs in lanes from the offset f to the mean: the elliptic
// set-up of heyrovsky.cpp, the general complete integral
// (numeric/elliptic/cel_lanes_body.hpp) and the division by 2 pi, each the same
// operations in the same order as the scalar code (sqrt(1 - n) taken as |f / s|,
// its exact value), so that every set returns its bits. Every other ring is handed back to the scalar code.
// Also the cut-offs the scalar code and the lanes share.
//
// Accuracy: the scalar code's bits on every set (tests/test_lanes.py, which runs
// 160 000 rings through each set the machine has: batches of every length up to
// 24 and across blocks, mixing common rings with the near band, f = 0, r = 0,
// r < 0, rings needing scaling, subnormal offsets and 1 - n, NaN, c from 1e-300
// to 1e160).
// Speed, measured on one core of a Xeon with AVX-512 (both builds in one run,
// median of 31): the ring batch of a separation of the limb-darkened integral
// (~33 rings, c = 100) took 853 ns with the scalar set-up and the complete
// integrals gathered for AVX-512 lanes, 513 ns here (AVX2 774 to 513 ns, SSE2
// 867 to 678 ns). The divider bounds it: a ring's set-up takes five divisions
// and two square roots, its descent one of each a step (~5 steps); the descent's
// first square root, sqrt(1 - n), is |root_nc| exactly (ring_lanes_body.hpp),
// which saved another 4-7% (24 rings a separation since, 395 to 368 ns).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvine::kernels {

// Half-width of the near-coincidence band, relative to min(l, c). The first-order
// expansion (near_form in heyrovsky.cpp) leaves out a term of 0.45 (f / min(l, c))^2 relative (measured
// against 50-digit ring means over c and l in [1e-9, 1e5]; the coefficient grows
// like ln of the ratio, 0.425 at 1e-6 and 0.441 at 1e-8), so inside the band it is
// below 4.5e-17, under half an ulp. Outside it the elliptic form is exact: its
// complements f^2/s^2 and f^2(s^2 + 4g)/(s^2 q) keep every digit however small f
// is, and two different doubles l, r >= 0 are never closer than |f|/s ~ 2^-54, so
// 1 - n stays above 1e-33, far inside the facility's range.
inline constexpr double kNearBand = 1e-8;

// The ring mean depends on l/c and r/c only. Beyond 2^+-200 in the largest of
// |l|, |r|, |c|, or where c = re/rstar itself is not a normal double, the four
// lengths l, r, f, c are scaled by one power of two (exactly; c taken from the
// exponents of re and rstar, so that it is never formed out of range) which
// brings the largest to 2^kScaledTop. The squares of the elliptic form then reach at most
// 2^1004, and whatever is 2^1030 or more below the largest still lies above
// 2^-530, a normal double whose square is negligible beside the largest's.
// Smaller than that, it no longer matters: a separation or radius that small
// beside the largest changes the mean by a relative (2^-1030)^2, and an Einstein
// radius that small beside the ring leaves the mean at 1 + O(c^4/l^4); a ring
// that small beside the Einstein radius has a mean above c / (l + r) / pi >
// 2^1028, beyond the doubles.
inline constexpr double kScaleHigh = 0x1p200;
inline constexpr double kScaleLow = 0x1p-200;
inline constexpr int kScaledTop = 500;

// Where 2c / s is beyond 2^1000 (a ring far smaller than the Einstein radius,
// after the scaling above), the coefficient a_k of the elliptic form, and the
// general complete integral's iterates (which grow by a factor 2 a step), may
// overflow while the mean does not: both coefficients are then carried divided
// by 2^64 and the result multiplied back (exact scalings by powers of two).
// a_p, at most 4 where a_k is above 2^1000, is negligible there.
inline constexpr double kCarryFrom = 0x1p1000;
inline constexpr double kCarryDown = 0x1p-64;
inline constexpr double kCarryUp = 0x1p64;

namespace lanes {

// Rings a lane call takes at most: one bit each in its answer.
inline constexpr std::size_t kRingBlock = 64;

// The constants of the rings of one separation l, with c = re / rstar, formed by
// the scalar code, for a batch where 0 <= l <= kScaleHigh and
// numeric_limits::min() <= c <= kScaleHigh (no scaling whatever r, as long as
// |r| <= kScaleHigh and, unless low_held, |r| >= kScaleLow).
struct RingBatch {
    double l;
    double c2;        // c + c
    double c2c2;      // c2 * c2
    double band;      // kNearBand * min(l, c): the near band's half-width
    bool low_held;    // max(l, c) >= kScaleLow
};

#if defined(__x86_64__)
// The rings at offsets f[0 .. n), n <= kRingBlock: out[i] = the ring mean for
// each common ring; the others are returned as bits (bit i: ring i, for the
// scalar code; out[i] holds no value then).
std::uint64_t ring_block_sse2(const RingBatch& b, const double* f, std::size_t n, double* out);
std::uint64_t ring_block_avx2(const RingBatch& b, const double* f, std::size_t n, double* out);
std::uint64_t ring_block_avx512(const RingBatch& b, const double* f, std::size_t n, double* out);
#endif

}  // namespace lanes
}  // namespace quorvine::kernels
