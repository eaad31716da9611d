// The exact running sum.
#include "mcd/exact_sum.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kBits = 32;
constexpr int64_t kMask = (int64_t{1} << kBits) - 1;
constexpr int kBase = -1074;  // weight of bit 0 of limb 0

// Carries into the next limb, so that every limb but the last lies in
// [0, 2^32).
void normalize(int64_t* limb) {
  for (int i = 0; i + 1 < ExactSum::kLimbs; ++i) {
    const int64_t c = limb[i] >> kBits;  // floor division
    // A limb of -1 gives c = -1, becomes 2^32 - 1 and takes 1 from the next limb, so the total is
    // unchanged.
    limb[i] -= c * (int64_t{1} << kBits);
    limb[i + 1] += c;
  }
}

}  // namespace

void zexactclear(ExactSum* s) { std::memset(s, 0, sizeof *s); }

void zexactadd(ExactSum* s, double x, int sign) {
  if (!std::isfinite(x)) {
    int32_t* count = std::isnan(x) ? &s->nan : (x > 0 ? &s->posInf : &s->negInf);
    *count += sign;
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  // Exponent 0 has no implicit bit and keeps -1074; exponent 1 also gives 1 - 1075 = -1074.
  int e = -1074;
  if (exponent != 0) {
    mant |= uint64_t{1} << 52;
    e = exponent - 1075;
  }
  if (mant == 0) return;
  if (bits >> 63) sign = -sign;
  const int pos = e - kBase;
  const int at = pos / kBits;
  const unsigned __int128 v = static_cast<unsigned __int128>(mant) << (pos % kBits);
  // 1.0 has e = -52, so pos = 1022, at = 31 and the shift is 30; its one bit lands in limb 33 as
  // 2^18. A mantissa shifted by at most 31 has 84 bits, which three limbs hold.
  for (int k = 0; k < 3 && at + k < ExactSum::kLimbs; ++k) {
    const int64_t chunk = static_cast<int64_t>((v >> (kBits * k)) & static_cast<uint64_t>(kMask));
    // Carries wait until zexactround; the spare upper bits of a limb take up roughly 2^31 chunks
    // before that.
    s->limb[at + k] += sign * chunk;
  }
}

double zexactround(ExactSum* s) {
  if (s->nan > 0 || (s->posInf > 0 && s->negInf > 0)) return std::numeric_limits<double>::quiet_NaN();
  if (s->posInf > 0) return std::numeric_limits<double>::infinity();
  if (s->negInf > 0) return -std::numeric_limits<double>::infinity();
  normalize(s->limb);
  int64_t mag[ExactSum::kLimbs];
  std::memcpy(mag, s->limb, sizeof mag);
  double sign = 1.0;
  // After normalize only the last limb can be negative, so it carries the sign of the whole sum.
  if (mag[ExactSum::kLimbs - 1] < 0) {
    sign = -1.0;
    for (int64_t& l : mag) l = -l;
    normalize(mag);
  }
  int top = ExactSum::kLimbs - 1;
  while (top >= 0 && mag[top] == 0) --top;
  if (top < 0) return 0.0;
  // The top three limbs, the rest as a sticky bit.
  unsigned __int128 x = 0;
  for (int k = 0; k < 3; ++k) {
    const int i = top - k;
    x = (x << kBits) | static_cast<uint64_t>(i >= 0 ? mag[i] : 0);
  }
  bool sticky = false;
  for (int i = top - 3; i >= 0; --i)
    if (mag[i] != 0) sticky = true;
  int length = 0;
  for (unsigned __int128 t = x; t != 0; t >>= 1) ++length;
  const int shift = length > 53 ? length - 53 : 0;
  uint64_t m = static_cast<uint64_t>(x >> shift);
  if (shift > 0) {
    const unsigned __int128 rem = x & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // 2^53 + 1 is a tie with m even and gives 2^53; 2^53 + 3 has m odd and goes up to 2^53 + 4.
    if (rem > half || (rem == half && (sticky || (m & 1)))) ++m;
  }
  // ldexp does not round a second time: the sum is a multiple of 2^-1074, so a subnormal one was
  // exact already.
  const int scale = shift + kBits * (top - 2) + kBase;
  return sign * std::ldexp(static_cast<double>(m), scale);
}
