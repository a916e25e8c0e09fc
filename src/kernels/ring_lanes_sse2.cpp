// The ring batch's common case (ring_lanes.hpp) in vector lanes, SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_sse2.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"
#include "kernels/ring_lanes_body.hpp"

QUORVINE_RING_LANE_DEFINITION(sse2, Sse2, Sse2)

#endif
