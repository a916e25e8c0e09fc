// The limb series' gathering in vector lanes, AVX2. This file alone is
// compiled with -mavx2.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "integrated/limb_series_lanes_body.hpp"

QUORVINE_LIMB_SERIES_LANE_DEFINITION(avx2, Avx2)

#endif
