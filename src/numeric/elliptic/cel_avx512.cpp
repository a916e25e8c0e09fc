// The general complete integral in AVX-512 lanes (8 doubles). This file alone is
// compiled with -mavx512f; it runs only where lanes.cpp found AVX-512F.
#if defined(__x86_64__)

#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/lanes/lane_ops_avx512.hpp"
#include "numeric/elliptic/cel_lanes_body.hpp"

QUORVINE_CEL_LANE_DEFINITIONS(avx512, Avx512)

#endif
