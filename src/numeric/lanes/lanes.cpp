#include "numeric/lanes/lanes.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace quorvine::numeric {
namespace {

InstructionSet widest_supported() {
#if defined(__x86_64__)
    // __builtin_cpu_supports also checks that the operating system saves the
    // wider registers (XGETBV), not only that the processor has them.
    // The AVX-512 files are built with -mavx512f -mavx512dq -mavx512vl (CMakeLists.txt).
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return InstructionSet::avx512;
    if (__builtin_cpu_supports("avx2")) return InstructionSet::avx2;
    return InstructionSet::sse2;  // part of every x86-64 processor
#else
    return InstructionSet::scalar;
#endif
}

// QUORVINE_LANES, when it names a set: the narrower of it and the widest supported.
InstructionSet choose() {
    const InstructionSet widest = widest_supported();
    const char* text = std::getenv("QUORVINE_LANES");
    if (text == nullptr) return widest;
    for (InstructionSet set : {InstructionSet::scalar, InstructionSet::sse2, InstructionSet::avx2,
                               InstructionSet::avx512}) {
        if (std::strcmp(text, instruction_set_name(set)) == 0) return set < widest ? set : widest;
    }
    return widest;
}

}  // namespace

InstructionSet lane_instruction_set() {
    static const InstructionSet chosen = choose();
    return chosen;
}

const char* instruction_set_name(InstructionSet set) {
    switch (set) {
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
        case InstructionSet::scalar: break;
    }
    return "scalar";
}

int lane_width(InstructionSet set) {
    switch (set) {
        case InstructionSet::sse2: return 2;
        case InstructionSet::avx2: return 4;
        case InstructionSet::avx512: return 8;
        case InstructionSet::scalar: break;
    }
    return 1;
}

}  // namespace quorvine::numeric
