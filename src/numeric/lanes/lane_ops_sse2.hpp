// The lane operations of SSE2 registers (2 doubles; the x86-64 baseline), as the
// lane bodies (cel_lanes_body.hpp, kernels/ring_lanes_body.hpp; lane_block.hpp
// for kernels/disk_series_lanes_body.hpp) use them. Include
// only from a file compiled for the set; internal linkage.
#pragma once

#include <emmintrin.h>

#include <cstddef>

namespace {

struct Sse2 {
    using Reg = __m128d;
    using Mask = __m128d;  // all ones in a live lane
    static constexpr std::size_t width = 2;
    static Reg load(const double* x) { return _mm_loadu_pd(x); }
    static void store(double* x, Reg r) { _mm_storeu_pd(x, r); }
    static Reg set1(double x) { return _mm_set1_pd(x); }
    static Reg add(Reg x, Reg y) { return _mm_add_pd(x, y); }
    static Reg sub(Reg x, Reg y) { return _mm_sub_pd(x, y); }
    static Reg mul(Reg x, Reg y) { return _mm_mul_pd(x, y); }
    static Reg div(Reg x, Reg y) { return _mm_div_pd(x, y); }
    static Reg sqrt(Reg x) { return _mm_sqrt_pd(x); }
    static Reg abs(Reg x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
    static Reg neg(Reg x) { return _mm_xor_pd(x, _mm_set1_pd(-0.0)); }  // the sign bit flipped, as -x
    static Mask le(Reg x, Reg y) { return _mm_cmple_pd(x, y); }  // false where either is NaN
    static Mask lt(Reg x, Reg y) { return _mm_cmplt_pd(x, y); }  // false where either is NaN
    static Reg select(Mask m, Reg x, Reg y) { return _mm_or_pd(_mm_and_pd(m, x), _mm_andnot_pd(m, y)); }
    static Mask all() { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
    static Mask both(Mask m, Mask n) { return _mm_and_pd(m, n); }
    static Mask and_not(Mask m, Mask off) { return _mm_andnot_pd(off, m); }
    static bool none(Mask m) { return _mm_movemask_pd(m) == 0; }
    static unsigned bits(Mask m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }  // bit k: lane k
};

}  // namespace
