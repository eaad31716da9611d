// The processor's vector forms, chosen when the program runs: the build
// targets plain x86-64, and a few hot sums have an AVX2 form whose lanes do
// the scalar operations in the scalar order, so the choice changes speed
// and nothing else.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#define DURAFIT_AVX2 __attribute__((target("avx2")))
#define DURAFIT_HAVE_AVX2_FORMS 1
#else
#define DURAFIT_HAVE_AVX2_FORMS 0
#endif

// True when the processor runs AVX2 (false where no AVX2 form is built).
bool zhasavx2();
