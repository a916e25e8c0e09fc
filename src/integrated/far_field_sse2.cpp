// The far-field series in vector lanes, SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include "integrated/far_field_lanes.hpp"
#include "integrated/far_field_lanes_body.hpp"

QUORVINE_FAR_FIELD_LANE_DEFINITION(sse2, 2)

#endif
