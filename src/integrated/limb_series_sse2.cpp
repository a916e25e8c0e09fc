// The limb series' gathering in vector lanes, SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_sse2.hpp"
#include "integrated/limb_series_lanes_body.hpp"

QUORVINE_LIMB_SERIES_LANE_DEFINITION(sse2, Sse2)

#endif
