// The uniform disk's far-field series (disk_mean_series.hpp) for eight disks at
// once: the per-lane set-up (the order, the point-lens value, the coefficients of
// the derivative recurrence) is done by disk_mean_series_many in the baseline
// build; the recurrence, the Laplacian triangle and the sum run in eight lanes,
// one entry per instruction set (disk_series_sse2.cpp, _avx2.cpp, _avx512.cpp),
// each the same operations in the same order as disk_mean_series, so every set
// returns its bits.
#pragma once

namespace quorvine::kernels::lanes {

inline constexpr int kSeriesLanes = 16;

struct SeriesLanes {
    // Lane k: the recurrence (1 + x)(a + e x)(c + e x) A_x = rhs A as
    // p0 + p1 x + p2 x^2 + p3 x^3, 1/p0 and rhs; q = 1/l^2; d0 = A(u); order.
    double p1[kSeriesLanes], p2[kSeriesLanes], p3[kSeriesLanes], inv_p0[kSeriesLanes], rhs[kSeriesLanes];
    double q[kSeriesLanes], d0[kSeriesLanes], order[kSeriesLanes];
    int max_order;
};

#if defined(__x86_64__)
void disk_series_sse2(const SeriesLanes& s, double* out);
void disk_series_avx2(const SeriesLanes& s, double* out);
void disk_series_avx512(const SeriesLanes& s, double* out);
#endif

}  // namespace quorvine::kernels::lanes
