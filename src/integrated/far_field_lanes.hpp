// The far-field series of eight separations of one order (far_field.cpp), one
// entry per instruction set (far_field_lanes_body.hpp over the registers of
// numeric/lanes/lane_ops_<set>.hpp): SSE2 (four registers of two doubles),
// AVX2 (two of four) and AVX-512 (two of four as well, AVX2 registers with
// that set's encodings: eight lanes would fill one 512-bit register, one chain
// whose steps each wait on the one before). Where no entry is chosen
// (QUORVINE_LANES=scalar, other processors) far_field.cpp runs a scalar loop of
// the same operations in the same order.
#pragma once

namespace quorvine::integrated::lanes {

inline constexpr int kFarFieldLanes = 8;

// sums[s] = sum_k t_k(l[s]) mu_k, s < 8, for separations l[s] of `order` terms,
// and values[s] = sums[s] / norm.
using FarFieldEntry = void (*)(const double* l, double rho, int order, const double* moments, double norm,
                               double* sums, double* values);

#if defined(__x86_64__)
void far_field_eight_sse2(const double* l, double rho, int order, const double* moments, double norm,
                         double* sums, double* values);
void far_field_eight_avx2(const double* l, double rho, int order, const double* moments, double norm,
                         double* sums, double* values);
void far_field_eight_avx512(const double* l, double rho, int order, const double* moments, double norm,
                         double* sums, double* values);
#endif

}  // namespace quorvine::integrated::lanes
