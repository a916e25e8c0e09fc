// The uniform disk's far-field series in eight lanes, SSE2 (the x86-64 baseline).
#if defined(__x86_64__)

#include "kernels/disk_series_lanes_body.hpp"

namespace quorvine::kernels::lanes {

void disk_series_sse2(const SeriesLanes& s, double* out) { series_lanes<2>(s, out); }

}  // namespace quorvine::kernels::lanes

#endif
