// The far-field series in vector lanes, AVX2: two registers. This file alone is
// compiled with -mavx2.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "integrated/far_field_lanes_body.hpp"

QUORVINE_FAR_FIELD_LANE_DEFINITION(avx2, Avx2)

#endif
