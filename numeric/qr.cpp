/*
 * Scales the columns of X to unit length in Q, keeping their norms on R's diagonal, then
 * orthogonalises Q in place, each finished column being removed at once from all later ones. The
 * scaling makes the dependence test relative to each column's own size.
 */
#include "numeric/qr.h"

#include "numeric/constants.h"
#include "numeric/packed_size.h"
#include "numeric/vector_kernels.h"

namespace {
constexpr double kZeroColumn = 1.491668147e-154;  // about sqrt of the smallest normal
constexpr double kDependent = kRoundoff1000;

inline int64_t pidx(int32_t k, int32_t j) { return zpacksize(k) + j; }
}  // namespace

int32_t zmgsqr(int32_t n, int32_t p, const double* X, double* Q, double* R) {
  if (p <= 0) return 0;
  const int64_t np = static_cast<int64_t>(n) * p;
  for (int64_t t = 0; t < pidx(p, 0); ++t) R[t] = 0.0;

  for (int32_t j = 0; j < p; ++j) {
    const double s = znrm2(n, p, X + j);
    if (s > kZeroColumn) {
      R[pidx(j, j)] = s;
      for (int64_t i = j; i < np; i += p) Q[i] = X[i] / s;
    } else {
      for (int64_t i = j; i < np; i += p) Q[i] = 0.0;
    }
  }

  int32_t dependent = 0;
  for (int32_t j = 0; j < p; ++j) {
    const double s = znrm2(n, p, Q + j);
    // Columns (3, 4) and (6, 8) leave nothing of the second: R becomes {5, 10, 0} and the count 1.
    if (s <= kDependent) {
      ++dependent;
      for (int32_t k = j; k < p; ++k) R[pidx(k, j)] = 0.0;
      for (int64_t i = j; i < np; i += p) Q[i] = 0.0;
      continue;
    }
    // Original norm times the remaining length gives U(j, j) in the units of X.
    R[pidx(j, j)] *= s;
    for (int64_t i = j; i < np; i += p) Q[i] /= s;
    for (int32_t k = j + 1; k < p; ++k) {
      double r = 0.0;
      for (int64_t i = 0; i < np; i += p) r += Q[i + j] * Q[i + k];
      // R(k, k) still holds the norm of column k of X.
      R[pidx(k, j)] = r * R[pidx(k, k)];
      for (int64_t i = 0; i < np; i += p) Q[i + k] -= Q[i + j] * r;
    }
  }
  return dependent;
}
