#include "archive/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zarn {

#if defined(ZARN_HAVE_AVX2_OPS)
bool processor_runs_avx2() {
    static const bool runs = [] {
        __builtin_cpu_init();
        // LZCNT: CPUID 0x80000001, ECX bit 5 (not a name every compiler's
        // __builtin_cpu_supports knows).
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
        return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }();
    return runs;
}
#endif

}  // namespace zarn
