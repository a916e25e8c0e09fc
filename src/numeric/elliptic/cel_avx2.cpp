// The general complete integral in AVX2 lanes (4 doubles). This file alone is
// compiled with -mavx2; it runs only where lanes.cpp found AVX2.
#if defined(__x86_64__)

#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/lanes/lane_ops_avx2.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"

QUORVINE_CEL_LANE_DEFINITIONS(avx2, Avx2)

#endif
