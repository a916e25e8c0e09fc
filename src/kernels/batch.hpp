// Many uniform-disk magnification curves in one call: the Witt & Mao curve
// (witt_mao.hpp) of one list of separations for every combination of an
// Einstein radius and a source radius, computed on the process's worker pool
// (numeric/parallel/pool.hpp).
//
// Work is cut in pieces of at most kPiece separations of one curve (item t is
// piece t % pieces of curve t / pieces), so that one long curve is shared by
// the threads and the caller hears of progress at least every few milliseconds
// whatever the shape of the call (one pair and 1e7 separations, or 8 x 8 pairs).
// The calling thread makes every curve's storage before the map (a small
// batch, 64 values in all, on its own stack; batch.cpp); the
// workers only compute into it (witt_mao.hpp's allocation-free entry) and so
// never touch the C library's heap: a thread's first allocation gives it a heap
// arena of its own, 64 MiB of address space kept for the life of the process,
// which under an address-space limit (ulimit -v) exhausts the process. Inputs
// for which the kernel may fault (a NaN or infinite or negative separation, a
// source radius ratio that is not positive and finite) are computed on the
// calling thread alone: a fault is an exception, and throwing one allocates.
// So is a batch of one piece, which the pool would not share.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "numeric/core/result.hpp"

namespace quorvine::kernels {

// Separations in one piece: about 0.2-1 ms of the kernel (0.05-0.22 us each).
inline constexpr std::size_t kPiece = 4096;

// Receives the curves of a batch on the calling thread while the pool still
// computes the others, so that the caller can turn them into its own output at
// the same time; and is asked at short intervals whether to go on.
class CurveSink {
public:
    // The values of curve k from separation `at` on, handed over in
    // increasing (k, at) as soon as they and everything before them are ready;
    // none after the first failing pair. A curve's pieces come one after
    // another, the first at 0, and together cover it; a curve of no
    // separations comes as one empty piece.
    virtual void take(std::size_t k, std::size_t at, std::span<const double> values) = 0;
    // Called after each piece taken and at least every few milliseconds while
    // the batch runs; false stops it: no further piece starts, the pieces
    // running end, nothing more is taken.
    virtual bool proceed() = 0;

protected:
    ~CurveSink() = default;
};

// Curve k belongs to the pair (re[i], rstar[j]) with k = i * rstar.size() + j
// (re outer, rstar inner); each holds one magnification per element of l. Every
// pair is computed before any error is looked at; the error returned is that of
// the lowest failing pair, and then the curves the sink took are not a result.
// An internal fault in any pair is rethrown on the calling thread once the map
// has ended. The value is true when every curve went to the sink, false when
// the sink stopped the batch.
Result<bool> multi_witt_mao_magnification(const FloatVector& l, const FloatVector& re, const FloatVector& rstar,
                                          CurveSink& sink);

// The same, collecting the curves in pair order.
Result<std::vector<FloatVector>> multi_witt_mao_magnification(const FloatVector& l,
                                                              const FloatVector& re,
                                                              const FloatVector& rstar);

}  // namespace quorvine::kernels
