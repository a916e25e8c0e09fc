// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), AVX2; this file alone is compiled with -mavx2.
#if defined(__x86_64__)

#include <immintrin.h>

#include "kernels/disk_series_lanes_body.hpp"

namespace {

template <>
Block<4>::Reg sqrt_reg<4>(Block<4>::Reg x) {
    return _mm256_sqrt_pd(x);
}

}  // namespace

namespace quorvine::kernels::lanes {

void disk_series_avx2(const double* u, const double* l, double* out) { series_lanes<4>(u, l, out); }

void disk_terms_avx2(std::size_t n, const double* l, const double* rho, const DiskTerms& out) {
    disk_terms_lanes<4>(n, l, rho, out);
}

}  // namespace quorvine::kernels::lanes

#endif
