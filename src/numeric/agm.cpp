#include "numeric/agm.hpp"

namespace quorvine::numeric::agm {

bool processor_has_fma() {
#if defined(QUORVINE_SPLIT_PRODUCTS_ONLY)
    return false;  // test builds: the portable policy everywhere
#elif defined(__aarch64__)
    return true;
#elif defined(__x86_64__) && defined(__GNUC__)
    // FMA instructions are VEX-encoded: the processor must have them and the
    // operating system must save the AVX state (both in "avx" and "fma").
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace quorvine::numeric::agm
