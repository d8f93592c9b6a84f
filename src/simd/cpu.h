// What the processor offers beyond the build's baseline (plain x86-64),
// asked once. Vector loops built for it sit beside their plain forms, which
// run everywhere else.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVEK_AVX2_LOOPS 1
#endif

namespace cpu {

// True when the processor runs AVX2 instructions (and the build has loops
// for it).
bool has_avx2();

}  // namespace cpu
