// The far-field series in vector lanes, AVX-512: two AVX2 registers (the eight
// lanes in one 512-bit register would be one chain of dependent steps; see
// far_field_lanes.hpp), encoded with that set's instructions. This file alone
// is compiled with -mavx512f -mavx512dq -mavx512vl.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "integrated/far_field_lanes_body.hpp"

QUORVINE_FAR_FIELD_LANE_DEFINITION(avx512, Avx2)

#endif
