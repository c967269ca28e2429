// The instruction sets beyond the architecture's baseline that the decoder
// has code for, and whether this processor runs them.
#pragma once

namespace zarn {

#if defined(__x86_64__)
#define ZARN_HAVE_AVX2_OPS 1
// The whole AVX2 path is compiled for processors with AVX2, which all have
// POPCNT, LZCNT and BMI2 too (the run-time check asks for each).
#define ZARN_AVX2 __attribute__((target("avx2,popcnt,lzcnt,bmi,bmi2")))

// This processor has every one of those instructions, so code compiled
// under ZARN_AVX2 (Avx2Ops, the AVX2 expansion) may run. Asked once per
// process.
bool processor_runs_avx2();
#endif

}  // namespace zarn
