// AVX2 for the encoder's searches: compiled into every x86 build with GCC's
// per-function target, used only where the processor has it, so the output
// is the same either way.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ROQ_AVX2 1
#include <immintrin.h>

// 32-bit Windows starts threads and callbacks with the stack only 4-byte
// aligned, so the AVX2 code realigns it itself before spilling 32-byte values.
#if defined(__i386__)
#define ROQ_AVX2_STACK __attribute__((force_align_arg_pointer))
#else
#define ROQ_AVX2_STACK
#endif

namespace roq {

// Whether this processor and its system run AVX2 code; asked once.
inline bool CpuHasAvx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

}  // namespace roq
#endif
