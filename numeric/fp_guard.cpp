#include "numeric/fp_guard.h"

#include "host/kernel.h"

#include <immintrin.h>

#if !defined(__x86_64__)
#error "the floating-point rule reads the SSE status register (MXCSR)"
#endif

namespace {
constexpr uint32_t kMxcsrInvalid = 0x0001;
constexpr uint32_t kMxcsrDivZero = 0x0004;
constexpr uint32_t kMxcsrOverflow = 0x0008;
constexpr uint32_t kMxcsrStandard = 0x1F80;   // all masked, flags clear, nearest, no FTZ/DAZ
constexpr uint32_t kMxcsrMaskBits = 0xFFFFE07F;  // clears the six mask bits

// The first flagged of overflow, divide-by-zero and invalid operation; 0 for none.
uint32_t conditionOf(uint32_t mxcsr) {
  if (mxcsr & kMxcsrOverflow) return kFpOverflow;
  if (mxcsr & kMxcsrDivZero) return kFpDivideByZero;
  if (mxcsr & kMxcsrInvalid) return kFpInvalid;
  return 0;
}
}  // namespace

void zfpreport(uint32_t code) {
  if (gHostCtx) hostFpCondition(code);
}

void zfpguardenter() { _mm_setcsr(kMxcsrStandard); }

void zfpguardleave() {
  const uint32_t csr = _mm_getcsr();
  const uint32_t code = conditionOf(csr);
  if (code) zfpreport(code);
  // The host's handling may touch the flags; what is left is what the call left.
  _mm_setcsr((csr & kMxcsrMaskBits) | kMxcsrStandard);
}
