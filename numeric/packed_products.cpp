/*
 * Forms matrix products entry by entry as dot products, using symmetry to read a packed column as
 * a row. The sandwich routines first build rows of A B in work and then multiply by A; zpktriple
 * does the same with S times one column of A. Results go out in packed order, row by row.
 */
#include "numeric/packed_products.h"

#include "numeric/packed_size.h"
#include "numeric/vector_kernels.h"

namespace {
inline const double* rowptr(const double* p, int32_t i) { return p + zpacksize(i); }
inline double* rowptr(double* p, int32_t i) { return p + zpacksize(i); }
}  // namespace

void zpksandwich(int32_t n, const double* A, const double* B, double* C, double* work) {
  if (n < 1) return;
  double* c = C;
  for (int32_t i = 0; i < n; ++i) {
    const double* ai = rowptr(A, i);
    // Row i of A B. A and B are read again for later rows, so writing C over either would spoil
    // them.
    for (int32_t j = 0; j < n; ++j) work[j] = zprowdot2(ai, i, rowptr(B, j), j, n);
    // C(i, j) = sum_l work[l] * A(l, j): along packed row j for l <= j, then down column j.
    for (int32_t j = 0; j <= i; ++j) {
      const double* aj = rowptr(A, j);
      double s = 0.0;
      for (int32_t l = 0; l <= j; ++l) s += work[l] * aj[l];
      const double* p = aj + j;
      for (int32_t l = j + 1; l < n; ++l) {
        p += l;
        s += work[l] * *p;
      }
      *c++ = s;
    }
  }
}

void zpksandwich2(const double* A, double* B, int32_t n, double* work) {
  if (n < 1) return;
  // All of A B is formed before B is overwritten, hence the n * n work array.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      work[static_cast<int64_t>(i) * n + j] = zprowdot2(rowptr(A, i), i, rowptr(B, j), j, n);
  double* b = B;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) *b++ = zprowdot(rowptr(A, j), j, work + static_cast<int64_t>(i) * n, n);
}

void zpktriple(const double* A, const double* S, double* C, int32_t n, int32_t m, double* work, int32_t mult) {
  if (m < 1) return;
  const double fmult = static_cast<double>(mult);
  double* c = C;
  for (int32_t col = 0; col < m; ++col) {
    for (int32_t l = 0; l < n; ++l) work[l] = zpkrowdotx(rowptr(S, l), l, A + col, m, n);
    for (int32_t d = 0; d <= col; ++d) {
      // With mult = 0 the old C is not read, so it may be uninitialised; mult = -1 subtracts the
      // product.
      const double v = zddotx(A + d, m, work, n);
      *c = mult == 0 ? v : v * fmult + *c;
      ++c;
    }
  }
}

void zmatmul(const double* A, const double* B, double* C, int32_t m, int32_t k, int32_t n) {
  if (m < 1 || n < 1) return;
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j)
      C[static_cast<int64_t>(i) * n + j] = zddotx(B + j, n, A + static_cast<int64_t>(i) * k, k);
}

void zpkaddouter(double* A, const double* x, const int32_t* map, int32_t p, double g) {
  for (int32_t j = 0; j < p; ++j) {
    // Only the sign of map matters. With map = {0, -1, 1}, x = {1, 5, 2} and g = 3, packed
    // elements 0, 3 and 5 gain 3, 6 and 12.
    if (map[j] < 0) continue;
    const double gx = g * x[j];
    double* row = A + zpacksize(j);
    for (int32_t k = 0; k <= j; ++k)
      if (map[k] >= 0) row[k] += gx * x[k];
  }
}
