// The uniform disk in vector lanes (the far-field series, the arguments of the
// elliptic routes), SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include "numeric/lanes/lane_ops_sse2.hpp"
#include "kernels/disk_series_lanes_body.hpp"

QUORVINE_DISK_LANE_DEFINITIONS(sse2, Sse2)

#endif
