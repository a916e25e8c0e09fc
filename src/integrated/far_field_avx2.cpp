// The far-field series in registers of four doubles, AVX2; this file alone is
// compiled with -mavx2.
#if defined(__x86_64__)

#include "integrated/far_field_lanes.hpp"
#include "integrated/far_field_lanes_body.hpp"

namespace quorvine::integrated::lanes {

void far_field_eight_avx2(const double* l, double rho, int order, const double* moments, double* sums) {
    far_field_eight<4>(l, rho, order, moments, sums);
}

}  // namespace quorvine::integrated::lanes

#endif
