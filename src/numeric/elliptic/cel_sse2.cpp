// The general complete integral in SSE2 lanes (2 doubles; the x86-64 baseline).
#if defined(__x86_64__)

#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/lanes/lane_ops_sse2.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"

QUORVINE_CEL_LANE_DEFINITIONS(sse2, Sse2)

#endif
