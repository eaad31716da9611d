/*
 * Steps a random-number seed, indexes packed triangles, and scans arrays for NaNs or a missing
 * value's bit pattern.
 */
#include "numeric/basic.h"

#include <bit>

double zuniform(uint32_t* seed) {
  const uint64_t p = static_cast<uint64_t>(*seed) * 397204094ull;
  // 2^31 leaves remainder 1 modulo 2^31 - 1, so adding the high and low parts reduces the product
  // without a division; one subtraction then suffices.
  uint32_t s = static_cast<uint32_t>(p >> 31) + static_cast<uint32_t>(p & 0x7FFFFFFFull);
  if (s >= 0x7FFFFFFFu) s -= 0x7FFFFFFFu;
  *seed = s;
  return static_cast<double>(s) / 2147483647.0;
}

int32_t zpackidx(int32_t i, int32_t j) {
  const int32_t m = i > j ? i : j;
  const int32_t k = i > j ? j : i;
  // (1, 3) and (3, 1) both give 6 + 1 = 7.
  return ((m * (m + 1)) >> 1) + k;
}

int zanynan(const double* x, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (x[i] != x[i]) return 1;
  return 0;
}

int zanyhostmiss(const double* x, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if ((std::bit_cast<uint64_t>(x[i]) >> 48) == 0xFFFFull) return 1;
  return 0;
}

double zmissing() { return std::bit_cast<double>(kMissingBits); }
