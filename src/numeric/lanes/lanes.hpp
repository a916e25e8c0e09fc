// Vector lanes: which instruction set the lane routines use in this process.
//
// The lane routines (cel_pair_many in cel.hpp, the uniform disk
// far-field series in kernels/disk_series_lanes.hpp, the ring batch in
// kernels/ring_lanes.hpp, the limb-darkened far field in
// integrated/far_field_lanes.hpp, the limb series' rows of Horner sums in
// integrated/limb_series_lanes.hpp) exist once per instruction set: AVX-512 F/DQ/VL (8
// doubles a register), AVX2 (4), SSE2 (2, the x86-64 baseline) and plain scalar
// code (every other processor); a routine may run narrower registers where they
// measured faster (the ring batch's AVX-512 entry: 256-bit ones). The registers'
// operations are in lane_ops_<set>.hpp, the one register abstraction of every
// body (lane_block.hpp writes them as operators on a few registers). Each evaluates the
// same operations in the same order as the scalar code, separately rounded (the
// build forbids contraction into fused multiply-adds; vector square roots and
// divisions are correctly rounded like scalar ones), so every instruction set
// returns the same bits and the choice affects speed only.
//
// The set is chosen once, at the first call, from what the processor and the
// operating system support (CPUID and XGETBV, through __builtin_cpu_supports):
// the widest available. Only x86-64 builds contain the vector code; elsewhere the
// choice is always scalar.
//
// Testing and diagnostics: QUORVINE_LANES=avx512|avx2|sse2|scalar, read once at
// that first call, asks for a narrower set (a wider one than the machine has is
// lowered to the widest it has; any other text is ignored). It lets the tests run
// each path the machine offers and compare their results bit for bit.
#pragma once

namespace quorvine::numeric {

enum class InstructionSet { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

// The set chosen for this process (fixed after the first call; thread-safe).
InstructionSet lane_instruction_set();

// "scalar", "sse2", "avx2" or "avx512".
const char* instruction_set_name(InstructionSet set);

// Doubles per register for the set: 1, 2, 4 or 8.
int lane_width(InstructionSet set);

// The one dispatch of every lane routine: its entries per instruction set
// (functions named <routine>_sse2, _avx2, _avx512, one per file compiled for
// that set), and the entry for a set, null for scalar, where the caller runs
// its scalar code. Callers choose once and keep the entry:
//   static const Entry entry =
//       lane_entry<Entry>(lane_instruction_set(), QUORVINE_LANE_ENTRIES(lanes::routine));
template <class Entry>
struct LaneEntries {
    Entry sse2 = nullptr, avx2 = nullptr, avx512 = nullptr;
};

template <class Entry>
Entry lane_entry(InstructionSet set, const LaneEntries<Entry>& entries) {
    switch (set) {
        case InstructionSet::avx512: return entries.avx512;
        case InstructionSet::avx2: return entries.avx2;
        case InstructionSet::sse2: return entries.sse2;
        case InstructionSet::scalar: break;
    }
    return nullptr;
}

}  // namespace quorvine::numeric

// The entries routine_sse2, routine_avx2, routine_avx512 where the build has
// vector code (x86-64), none elsewhere.
#if defined(__x86_64__)
#define QUORVINE_LANE_ENTRIES(routine) {routine##_sse2, routine##_avx2, routine##_avx512}
#else
#define QUORVINE_LANE_ENTRIES(routine) {}
#endif
