// Sweep by Goodnight's operator on the full matrix, with the swept block kept
// as +inverse: after forward sweeps of a set S the (S, S) block holds the
// inverse, the (other, S) entries the regression coefficients and the rest
// the residual crossproducts.
#include "unit/mest/sweep_double.h"

#include <vector>

namespace {
int64_t at(int32_t i, int32_t j) { return i >= j ? int64_t(i) * (i + 1) / 2 + j : int64_t(j) * (j + 1) / 2 + i; }
}  // namespace

void testSweepPivot(double* a, int32_t k, int32_t order, char* status, double*, double tol) {
  const double d = a[at(k, k)];
  if (!(d >= tol)) return;
  const bool forward = status[k] == '0';
  std::vector<bool> swept(order);
  for (int32_t i = 0; i < order; ++i) swept[i] = status[i] == '1';
  // To Goodnight's sign (-inverse in the swept block).
  for (int32_t i = 0; i < order; ++i)
    for (int32_t j = 0; j <= i; ++j)
      if (swept[i] && swept[j]) a[at(i, j)] = -a[at(i, j)];
  const double piv = a[at(k, k)];
  std::vector<double> col(order);
  for (int32_t i = 0; i < order; ++i) col[i] = a[at(i, k)];
  for (int32_t i = 0; i < order; ++i) {
    if (i == k) continue;
    for (int32_t j = 0; j <= i; ++j)
      if (j != k) a[at(i, j)] -= col[i] * col[j] / piv;
    a[at(i, k)] = (forward ? 1.0 : -1.0) * col[i] / piv;
  }
  a[at(k, k)] = -1.0 / piv;
  swept[k] = forward;
  status[k] = forward ? '1' : '0';
  for (int32_t i = 0; i < order; ++i)
    for (int32_t j = 0; j <= i; ++j)
      if (swept[i] && swept[j]) a[at(i, j)] = -a[at(i, j)];
}
