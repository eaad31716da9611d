/*
 * Asks the processor once whether it runs AVX2 and remembers the answer.
 */
#include "numeric/simd.h"

bool zhasavx2() {
#if DURAFIT_HAVE_AVX2_FORMS
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
#else
  return false;
#endif
}
