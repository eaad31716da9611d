// The chi of Tukey's family (BISQUARE) and its sums over residuals, which
// the S search, the S refinement and MM's scale spend most of their time in.
// On a processor with AVX2 the sums take four residuals (or four estimates)
// a vector, each lane through the same operations in the same order as the
// scalar form, and add the terms one by one in row order: the results are
// those of the scalar templates of mest/loss_family.h to the last bit.
#pragma once
#include <cmath>
#include <cstdint>

#include "mest/loss_family.h"

// 3 v^2 - 3 v^4 + v^6 with v = |u| / c, so 1 at |u| = c; the range test is
// false for a u that is not a number, which so falls into the outer range.
inline double zlosstukeychi(double u, const LossConsts& k) {
  const double a = std::fabs(u);
  if (a < k.c) {
    const double v = a / k.c, v2 = v * v;
    return ((v2 - 3.0) * v2 + 3.0) * v2;
  }
  return 1.0;
}

double zlosstukeychisum(const double* r, int32_t n, double s, double c);
double zlosstukeyscalesum(const double* r, int32_t n, double s, double c);
void zlosstukeyscaleterms(const double* r, int32_t n, double s, double c, double* t);
void zlosstukeyfitchis(const double* rows, const double* b, int32_t m, int32_t n, int32_t p, double s, double c,
                       double bound, double* sums);

// The sums of the BISQUARE record.
inline constexpr LossSums kTukeySums{zlosstukeychisum, zlosstukeyscalesum, zlosstukeyscaleterms,
                                     zlossfitsumof<zlosstukeychi>, zlosstukeyfitchis};
