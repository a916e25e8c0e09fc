// The far-field series in vector lanes, AVX-512, in 256-bit registers (far_field_lanes.hpp). This file alone is compiled with
// -mavx512f -mavx512dq -mavx512vl.
#if defined(__x86_64__)

#include "integrated/far_field_lanes.hpp"
#include "integrated/far_field_lanes_body.hpp"

QUORVINE_FAR_FIELD_LANE_DEFINITION(avx512, 4)

#endif
