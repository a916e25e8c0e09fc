// Lane entries of the general complete integral, one per instruction set
// (cel_sse2.cpp, cel_avx2.cpp, cel_avx512.cpp, each compiled for its own set).
// Callers use cel_pair_many and cel_pair_over_half_pi_many (cel.hpp), which
// pick one of these once (lanes.hpp); the native tests call them directly.
#pragma once

#include <cstddef>

namespace quorvine::numeric::lanes {

#define QUORVINE_CEL_LANE_ENTRIES(set)                                                                     \
    void cel_pair_many_##set(std::size_t n, const double* kc, const double* p1, const double* a1,          \
                             const double* b1, const double* p2, const double* a2, const double* b2,       \
                             double* out1, double* out2);                                                  \
    void cel_pair_over_half_pi_many_##set(std::size_t n, const double* kc, const double* p1, const double* a1, \
                                          const double* b1, const double* p2, const double* a2,              \
                                          const double* b2, double* out1, double* out2);

#if defined(__x86_64__)
QUORVINE_CEL_LANE_ENTRIES(sse2)
QUORVINE_CEL_LANE_ENTRIES(avx2)
QUORVINE_CEL_LANE_ENTRIES(avx512)
#endif

#undef QUORVINE_CEL_LANE_ENTRIES

}  // namespace quorvine::numeric::lanes
