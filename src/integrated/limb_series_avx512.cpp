// The limb series' gathering in vector lanes, AVX-512: AVX2 registers (the
// rows are a few tens of coefficients wide), encoded with that set's
// instructions. This file alone is compiled with -mavx512f -mavx512dq -mavx512vl.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "integrated/limb_series_lanes_body.hpp"

QUORVINE_LIMB_SERIES_LANE_DEFINITION(avx512, Avx2)

#endif
