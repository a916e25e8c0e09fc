// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), AVX-512; this file alone is compiled with -mavx512f.
#if defined(__x86_64__)

#include <immintrin.h>

#include "kernels/disk_series_lanes_body.hpp"

namespace {

template <>
Block<8>::Reg sqrt_reg<8>(Block<8>::Reg x) {
    return _mm512_maskz_sqrt_pd(0xFF, x);
}

}  // namespace

namespace quorvine::kernels::lanes {

void disk_series_avx512(const double* u, const double* l, double* out) { series_lanes<8>(u, l, out); }

void disk_terms_avx512(std::size_t n, const double* l, const double* rho, const DiskTerms& out) {
    disk_terms_lanes<8>(n, l, rho, out);
}

}  // namespace quorvine::kernels::lanes

#endif
