// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), AVX-512; this file alone is compiled with -mavx512f -mavx512dq -mavx512vl.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx512.hpp"
#include "kernels/disk_series_lanes_body.hpp"

QUORVINE_DISK_LANE_DEFINITIONS(avx512, Avx512)

#endif
