// The ring batch's common case (ring_lanes.hpp) in vector lanes, AVX2, with SSE2 registers
// for a short rest. This file alone is compiled with -mavx2; it runs only where
// lanes.cpp found AVX2.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "numeric/lanes/lane_ops_sse2.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"
#include "kernels/ring_lanes_body.hpp"

QUORVINE_RING_LANE_DEFINITION(avx2, Avx2, Sse2)

#endif
