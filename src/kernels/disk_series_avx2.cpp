// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), AVX2; this file alone is compiled with -mavx2.
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_avx2.hpp"
#include "kernels/disk_series_lanes_body.hpp"

QUORVINE_DISK_LANE_DEFINITIONS(avx2, Avx2)

#endif
