// The far-field series in vector lanes, SSE2 (the x86-64 baseline): four registers.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_sse2.hpp"
#include "integrated/far_field_lanes_body.hpp"

QUORVINE_FAR_FIELD_LANE_DEFINITION(sse2, Sse2)

#endif
