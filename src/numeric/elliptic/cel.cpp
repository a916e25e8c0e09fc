#include "numeric/elliptic/cel.hpp"

#include <cmath>

#include "numeric/elliptic/cel_lanes.hpp"
#include "numeric/core/constants.hpp"
#include "numeric/lanes/lanes.hpp"

namespace quorvine::numeric {
// One integral: the pair's descent (cel.hpp) with a single term.
double cel(double kc, double p, double a, double b) {
    cel_steps::Term term{p, a, b};
    double e = kc, mean = 1.0;
    cel_steps::start(term);
    for (int step = 0; step < cel_descent::kMaxSteps; ++step) {
        cel_steps::advance(term, e);
        if (cel_steps::settled(kc, e, mean)) break;
    }
    return cel_steps::value(term, mean);
}

namespace {
using PairEntry = void (*)(std::size_t, const double*, const double*, const double*, const double*, const double*,
                           const double*, const double*, double*, double*);

// The pairs through the lanes' entry, or the scalar loop where there is none.
template <bool OverHalfPi>
void pairs(PairEntry entry, std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
           const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    if (entry != nullptr) return entry(n, kc, p1, a1, b1, p2, a2, b2, out1, out2);
    for (std::size_t i = 0; i < n; ++i) {
        const CelPair v = cel_pair<OverHalfPi>(kc[i], p1[i], a1[i], b1[i], p2[i], a2[i], b2[i]);
        out1[i] = v.first;
        out2[i] = v.second;
    }
}
}  // namespace

void cel_pair_many(std::size_t n, const double* kc, const double* p1, const double* a1, const double* b1,
                   const double* p2, const double* a2, const double* b2, double* out1, double* out2) {
    static const PairEntry entry =
        lane_entry<PairEntry>(lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::cel_pair_many));
    pairs<false>(entry, n, kc, p1, a1, b1, p2, a2, b2, out1, out2);
}

void cel_pair_over_half_pi_many(std::size_t n, const double* kc, const double* p1, const double* a1,
                                const double* b1, const double* p2, const double* a2, const double* b2,
                                double* out1, double* out2) {
    static const PairEntry entry =
        lane_entry<PairEntry>(lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::cel_pair_over_half_pi_many));
    pairs<true>(entry, n, kc, p1, a1, b1, p2, a2, b2, out1, out2);
}

}  // namespace quorvine::numeric
