// Uniform random numbers, the packed-storage index and missing-value tests.
#pragma once
#include <bit>
#include <cstdint>

// Multiplicative congruential generator, multiplier 397204094, modulus 2^31 - 1.
double zuniform(uint32_t* seed);

// Position of element (i, j) of a packed symmetric matrix (lower triangle by rows).
int32_t zpackidx(int32_t i, int32_t j);

// 1 when the exponent field is all ones: any NaN, host missing value or infinity.
// Inline: the passes over the data test every value.
inline int zismiss(double x) {
  return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull ? 1 : 0;
}
// 1 when one of x[0..n-1] is a NaN.
int zanynan(const double* x, int64_t n);
// 1 when one of x[0..n-1] has its top 16 bits all ones (a host missing value).
int zanyhostmiss(const double* x, uint64_t n);

// The ordinary missing value and the special missing value '-'.
inline constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;
inline constexpr uint64_t kMissingDashBits = 0xFFFFD20000000000ull;
double zmissing();
