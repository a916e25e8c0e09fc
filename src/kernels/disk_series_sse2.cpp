// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include <emmintrin.h>

#include "kernels/disk_series_lanes_body.hpp"

namespace {

template <>
Block<2>::Reg sqrt_reg<2>(Block<2>::Reg x) {
    return _mm_sqrt_pd(x);
}

}  // namespace

namespace quorvine::kernels::lanes {

void disk_series_sse2(const double* u, const double* l, double* out) { series_lanes<2>(u, l, out); }

void disk_terms_sse2(std::size_t n, const double* l, const double* rho, const DiskTerms& out) {
    disk_terms_lanes<2>(n, l, rho, out);
}

}  // namespace quorvine::kernels::lanes

#endif
