// The uniform disk's far-field series in eight lanes, AVX-512; this file alone is compiled with -mavx512f.
#if defined(__x86_64__)

#include "kernels/disk_series_lanes_body.hpp"

namespace quorvine::kernels::lanes {

void disk_series_avx512(const SeriesLanes& s, double* out) { series_lanes<8>(s, out); }

}  // namespace quorvine::kernels::lanes

#endif
