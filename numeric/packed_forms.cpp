/*
 * Works on packed lower triangles in place, reading the missing upper half by symmetry. zpqform
 * takes a single-vector shortcut through singleForm; for more vectors it forms A x_i once in work
 * and dots it with vectors 0 to i. zpcholrow must be called for rows 0, 1, 2 and so on, because
 * each row is solved against the finished ones above it.
 */
#include "numeric/packed_forms.h"

#include <cmath>

#include "numeric/basic.h"
#include "numeric/packed_size.h"
#include "numeric/vector_kernels.h"

namespace {

// One pass over the packed matrix: each off-diagonal element read once, counted twice.
double singleForm(const double* A, int32_t n, const double* x) {
  double s = 0.0;
  const double* row = A;
  for (int32_t i = 0; i < n; ++i) {
    double t = 0.0;
    for (int32_t j = 0; j < i; ++j) t += row[j] * x[j];
    s = s + x[i] * ((x[i] * row[i] + t) + t);
    row += i + 1;
  }
  return s;
}

// work = A x for packed symmetric A.
void packedTimes(const double* A, int32_t n, const double* x, double* work) {
  for (int32_t r = 0; r < n; ++r) {
    const double* row = A + zpacksize(r);
    double s = 0.0;
    for (int32_t j = 0; j < r; ++j) s += row[j] * x[j];
    const double* p = row + r;
    s += *p * x[r];
    for (int32_t j = r + 1; j < n; ++j) {
      // From (j - 1, r) to (j, r) is j elements, the length of row j - 1.
      p += j;
      s += *p * x[j];
    }
    work[r] = s;
  }
}
}  // namespace

void zpqform(const double* A, int32_t n, const double* X, int32_t m, double* out, double* work, int32_t accumulate) {
  if (m < 1) return;
  if (m == 1) {
    const double s = singleForm(A, n, X);
    out[0] = accumulate ? s + out[0] : s;
    return;
  }
  const int64_t len = n > 0 ? n : 0;
  double* o = out;
  for (int32_t i = 0; i < m; ++i) {
    if (n > 0) packedTimes(A, n, X + i * len, work);
    for (int32_t j = 0; j <= i; ++j) {
      const double v = zddot(work, X + j * len, n);
      *o = accumulate ? v + *o : v;
      ++o;
    }
  }
}

void zpcholrow(int32_t i, double* L, double tol) {
  if (i < 0) return;
  double* rowi = L + zpacksize(i);
  for (int32_t j = 0; j <= i; ++j) {
    const double* rowj = L + zpacksize(j);
    // Entries 0 to j - 1 of row i are already root values here. For rows {4} and {2, 5}: row 0
    // becomes 2, then row 1 becomes 2 / 2 = 1 and sqrt(5 - 1) = 2.
    const double s = rowi[j] - zddot(rowj, rowi, j);
    if (j < i) {
      const double piv = rowj[j];
      rowi[j] = piv != 0.0 ? s / piv : 0.0;
    } else {
      rowi[i] = !(s <= tol) ? std::sqrt(s) : 0.0;  // a NaN s is not at or below tol
    }
  }
}

int32_t zpkrank1(const double* x, int32_t n, double w, double* P) {
  // Both checks come before the first write, which is what leaves P unchanged on refusal.
  if (n > 0 && zanyhostmiss(x, static_cast<uint64_t>(n))) return 0;
  if (zanyhostmiss(&w, 1) || w == 0.0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] == 0.0) continue;
    double* row = P + zpacksize(i);
    zaxpy3(row, row, x, i + 1, w * x[i]);
  }
  return 1;
}
