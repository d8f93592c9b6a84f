/*
 * Asks the processor once whether it runs AVX2, and keeps the answer.
 */
#include "simd/cpu.h"

bool cpu::has_avx2() {
#if MORVEK_AVX2_LOOPS
  static const bool yes = [] {
    // The CPU query needs this first, since static initializers call it before main.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
#else
  return false;
#endif
}
