// The gathering of the limb series' per-call polynomials (limb_series.cpp) in
// vector lanes: Horner's rule in rho^2 for many coefficients at once, each a
// sum over the rows of a table, one entry per instruction set
// (limb_series_lanes_body.hpp over the registers of
// numeric/lanes/lane_ops_<set>.hpp): SSE2, AVX2, and AVX-512 on AVX2 registers.
// Where no entry is chosen (QUORVINE_LANES=scalar, other processors)
// limb_series.cpp runs a scalar loop of the same operations in the same order:
// every coefficient's sum takes its rows' products and sums one by one, each
// rounded on its own, so its bits do not depend on the registers.
#pragma once

#include <cstddef>

namespace quorvine::integrated::lanes {

// For k = k_hi down to k_lo: acc[j] = acc[j] * x + rows[k * stride + j] for
// j < min(count, k + reach) (a triangular table: row k reaches the
// coefficients below k + reach only; the others it leaves as they are). Also
// powers[i] = powers[i - 1] * x for 0 < i < npowers, powers[0] = 1 (the rounded
// powers of x, each from the one before): a chain of dependent products that
// runs beside the rows' sums rather than before or after them.
using HornerRowsEntry = void (*)(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach,
                                 double x, double* acc, double* powers, int npowers);

// Two such sums at once, each from its own k_hi down to 0, over rows of one
// stride, with no powers: each set's rows taken exactly as horner_rows takes
// them, four rows of one set beside four of the other, so that the two chains
// of dependent products and sums (the expansion's positive and negative
// powers, each some 30 rows long) overlap rather than follow one another.
using HornerRowsTwoEntry = void (*)(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a,
                                    int reach_a, double* acc_a, const double* rows_b, int k_hi_b, int count_b,
                                    int reach_b, double* acc_b);

#if defined(__x86_64__)
void horner_rows_two_sse2(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a, int reach_a,
                          double* acc_a, const double* rows_b, int k_hi_b, int count_b, int reach_b, double* acc_b);
void horner_rows_two_avx2(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a, int reach_a,
                          double* acc_a, const double* rows_b, int k_hi_b, int count_b, int reach_b, double* acc_b);
void horner_rows_two_avx512(std::size_t stride, double x, const double* rows_a, int k_hi_a, int count_a,
                            int reach_a, double* acc_a, const double* rows_b, int k_hi_b, int count_b, int reach_b,
                            double* acc_b);
void horner_rows_sse2(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach, double x,
                      double* acc, double* powers, int npowers);
void horner_rows_avx2(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach, double x,
                      double* acc, double* powers, int npowers);
void horner_rows_avx512(const double* rows, std::size_t stride, int k_hi, int k_lo, int count, int reach, double x,
                        double* acc, double* powers, int npowers);
#endif

}  // namespace quorvine::integrated::lanes
