// The ring batch's common case (ring_lanes.hpp) in vector lanes, AVX-512: 256-bit registers
// (with the set's encodings), measured faster than 512-bit ones here
// (ring_lanes_body.hpp), SSE2 ones for a short rest. This file alone is compiled
// with -mavx512f -mavx512dq -mavx512vl; it runs only where lanes.cpp found them.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "numeric/lanes/lane_ops_sse2.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"
#include "kernels/ring_lanes_body.hpp"

QUORVINE_RING_LANE_DEFINITION(avx512, Avx2, Sse2)

#endif
