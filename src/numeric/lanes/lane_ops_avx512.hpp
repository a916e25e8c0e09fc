// The lane operations of AVX-512 registers (8 doubles), as the lane bodies
// (cel_lanes_body.hpp, kernels/ring_lanes_body.hpp; lane_block.hpp for
// kernels/disk_series_lanes_body.hpp) use them. Include only from a
// file compiled with -mavx512f -mavx512dq -mavx512vl; internal linkage.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace {

struct Avx512 {
    using Reg = __m512d;
    using Mask = __mmask8;  // bit k set: lane k live
    static constexpr std::size_t width = 8;
    static Reg load(const double* x) { return _mm512_loadu_pd(x); }
    static void store(double* x, Reg r) { _mm512_storeu_pd(x, r); }
    static Reg set1(double x) { return _mm512_set1_pd(x); }
    static Reg add(Reg x, Reg y) { return _mm512_add_pd(x, y); }
    static Reg sub(Reg x, Reg y) { return _mm512_sub_pd(x, y); }
    static Reg mul(Reg x, Reg y) { return _mm512_mul_pd(x, y); }
    static Reg div(Reg x, Reg y) { return _mm512_div_pd(x, y); }
    static Reg sqrt(Reg x) { return _mm512_maskz_sqrt_pd(0xFF, x); }  // (no undefined source lanes)
    static Reg abs(Reg x) { return _mm512_abs_pd(x); }
    static Reg neg(Reg x) { return _mm512_xor_pd(x, _mm512_set1_pd(-0.0)); }  // the sign bit flipped, as -x
    static Mask le(Reg x, Reg y) { return _mm512_cmp_pd_mask(x, y, _CMP_LE_OQ); }  // false where either is NaN
    static Mask lt(Reg x, Reg y) { return _mm512_cmp_pd_mask(x, y, _CMP_LT_OQ); }  // false where either is NaN
    static Reg select(Mask m, Reg x, Reg y) { return _mm512_mask_blend_pd(m, y, x); }
    static Mask all() { return 0xFF; }
    static Mask both(Mask m, Mask n) { return static_cast<Mask>(m & n); }
    static Mask and_not(Mask m, Mask off) { return static_cast<Mask>(m & ~off); }
    static bool none(Mask m) { return m == 0; }
    static unsigned bits(Mask m) { return m; }  // bit k: lane k
};

}  // namespace
