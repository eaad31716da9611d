#include "numeric/bspline.h"

namespace {
void unitVector(double* basis, int32_t d, int32_t one) {
  for (int32_t i = 0; i <= d; ++i) basis[i] = i == one ? 1.0 : 0.0;
}
}  // namespace

int32_t zbspbasis(double x, int32_t d, int32_t K, int32_t* h, const double* t, double* basis, double* dr,
                  double* dl) {
  const int32_t limit = K - (d > 1 ? d : 1);
  // Every knot read below lies in t[h-d .. h+d-1] with d <= h <= limit.
  if (d < 0 || limit < d || *h < d || *h > limit) {
    if (d >= 0) unitVector(basis, d, -1);
    return kBspBadArgs;
  }
  while (*h < limit && x >= t[*h]) ++*h;
  const int32_t l = *h;
  if (x > t[l]) {
    unitVector(basis, d, d);
    return kBspAbove;
  }
  if (d >= 1 && t[d - 1] > x) {
    unitVector(basis, d, 0);
    return kBspBelow;
  }
  // Cox-de Boor in de Boor's form; repeated knots give zero denominators,
  // whose terms are zero.
  basis[0] = 1.0;
  for (int32_t j = 0; j < d; ++j) {
    dr[j] = t[l + j] - x;
    dl[j] = x - t[l - 1 - j];
    double saved = 0.0;
    for (int32_t r = 0; r <= j; ++r) {
      const double den = dr[r] + dl[j - r];
      const double term = den != 0.0 ? basis[r] / den : 0.0;
      basis[r] = saved + dr[r] * term;
      saved = dl[j - r] * term;
    }
    basis[j + 1] = saved;
  }
  return kBspInside;
}
