// The uniform disk's far-field series in eight lanes, AVX2; this file alone is compiled with -mavx2.
#if defined(__x86_64__)

#include "kernels/disk_series_lanes_body.hpp"

namespace quorvine::kernels::lanes {

void disk_series_avx2(const SeriesLanes& s, double* out) { series_lanes<4>(s, out); }

}  // namespace quorvine::kernels::lanes

#endif
