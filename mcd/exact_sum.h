// An exact running sum of doubles that values can be added to and taken out
// of, rounded to the nearest double (ties to even) on request: a fixed-point
// accumulator over the whole double range, so the rounded sum of a window
// does not depend on the order its values came in.
#pragma once
#include <cstdint>

struct ExactSum {
  static constexpr int kLimbs = 68;  // 32 bits each from 2^-1074, with room for carries
  int64_t limb[kLimbs];
  int32_t posInf, negInf, nan;       // non-finite values currently in the sum
};

void zexactclear(ExactSum* s);
// sign +1 adds x, -1 takes it out again.
void zexactadd(ExactSum* s, double x, int sign);
double zexactround(ExactSum* s);
