// The lane operations of AVX2 registers (4 doubles), as the lane bodies
// (cel_lanes_body.hpp, kernels/ring_lanes_body.hpp; lane_block.hpp for
// kernels/disk_series_lanes_body.hpp) use them. Include only from a
// file compiled with -mavx2; internal linkage.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace {

struct Avx2 {
    using Reg = __m256d;
    using Mask = __m256d;  // all ones in a live lane
    static constexpr std::size_t width = 4;
    static Reg load(const double* x) { return _mm256_loadu_pd(x); }
    static void store(double* x, Reg r) { _mm256_storeu_pd(x, r); }
    static Reg set1(double x) { return _mm256_set1_pd(x); }
    static Reg add(Reg x, Reg y) { return _mm256_add_pd(x, y); }
    static Reg sub(Reg x, Reg y) { return _mm256_sub_pd(x, y); }
    static Reg mul(Reg x, Reg y) { return _mm256_mul_pd(x, y); }
    static Reg div(Reg x, Reg y) { return _mm256_div_pd(x, y); }
    static Reg sqrt(Reg x) { return _mm256_sqrt_pd(x); }
    static Reg abs(Reg x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    static Reg neg(Reg x) { return _mm256_xor_pd(x, _mm256_set1_pd(-0.0)); }  // the sign bit flipped, as -x
    static Mask le(Reg x, Reg y) { return _mm256_cmp_pd(x, y, _CMP_LE_OQ); }  // false where either is NaN
    static Mask lt(Reg x, Reg y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }  // false where either is NaN
    static Reg select(Mask m, Reg x, Reg y) { return _mm256_blendv_pd(y, x, m); }
    static Mask all() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
    static Mask both(Mask m, Mask n) { return _mm256_and_pd(m, n); }
    static Mask and_not(Mask m, Mask off) { return _mm256_andnot_pd(off, m); }
    static bool none(Mask m) { return _mm256_movemask_pd(m) == 0; }
    static unsigned bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }  // bit k: lane k
};

}  // namespace
