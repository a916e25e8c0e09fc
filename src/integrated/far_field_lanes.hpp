// The far-field series of eight separations of one order (far_field.cpp), one
// entry per instruction set: far_field_avx2.cpp (four doubles a register; AVX-512
// processors take it too: eight lanes fill one of their registers, which would
// leave the recurrence's latency bare), and the pairs of the baseline build in
// far_field.cpp (SSE2, and QUORVINE_LANES=scalar).
#pragma once

namespace quorvine::integrated::lanes {

// sums[s] = sum_k t_k(l[s]) mu_k, s < 8, for separations l[s] of `order` terms
// (far_field_lanes_body.hpp).
using FarFieldEntry = void (*)(const double* l, double rho, int order, const double* moments, double* sums);

#if defined(__x86_64__)
void far_field_eight_avx2(const double* l, double rho, int order, const double* moments, double* sums);
#define QUORVINE_FAR_FIELD_ENTRIES {nullptr, lanes::far_field_eight_avx2, lanes::far_field_eight_avx2}
#else
#define QUORVINE_FAR_FIELD_ENTRIES {}
#endif

}  // namespace quorvine::integrated::lanes
