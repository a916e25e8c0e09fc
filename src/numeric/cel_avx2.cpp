// The general complete integral in AVX2 lanes (4 doubles). This file alone is
// compiled with -mavx2; it runs only where lanes.cpp found AVX2.
#if defined(__x86_64__)

#include <immintrin.h>

#include "numeric/cel_lanes.hpp"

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
    static Mask le(Reg x, Reg y) { return _mm256_cmp_pd(x, y, _CMP_LE_OQ); }  // false where either is NaN
    static Reg select(Mask m, Reg x, Reg y) { return _mm256_blendv_pd(y, x, m); }
    static Mask all() { return _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); }
    static Mask and_not(Mask m, Mask off) { return _mm256_andnot_pd(off, m); }
    static bool none(Mask m) { return _mm256_movemask_pd(m) == 0; }
};

}  // namespace

#include "numeric/cel_lanes_body.hpp"

QUORVINE_CEL_LANE_DEFINITIONS(avx2, Avx2)

#endif
