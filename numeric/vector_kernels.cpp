/*
 * Computes sums, norms, rotations and packed-row products on caller-owned arrays, partly through
 * BLAS and partly in plain loops. The public routines settle empty input first, so a length of
 * zero or less reaches neither BLAS nor an element. Longer dot products and additions then pass
 * through local wrappers that hold the floating-point rule for a single BLAS call. The norm builds
 * on the two magnitude searches, and the packed products walk one triangle to stand in for the
 * full symmetric matrix. Nothing is kept between calls.
 */
#include "numeric/vector_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "numeric/blas.h"
#include "numeric/fp_guard.h"

namespace {

// The guarded BLAS calls: the floating-point rule wraps each one.
double guardedDdot(int n, const double* x, int incx, const double* y, int incy) {
  zfpguardenter();
  const double r = ddot_(&n, x, &incx, y, &incy);
  // The result is already in a local here, so the rule is left on the only path out and every
  // enter has its leave.
  zfpguardleave();
  return r;
}

double guardedDasum(int n, const double* x, int incx) {
  zfpguardenter();
  const double r = dasum_(&n, x, &incx);
  zfpguardleave();
  return r;
}

void guardedDaxpy(int n, double a, const double* x, int incx, double* y, int incy) {
  zfpguardenter();
  daxpy_(&n, &a, x, &incx, y, &incy);
  zfpguardleave();
}

// Offset of element i of a strided vector, in 64 bits so long strides cannot wrap.
inline ptrdiff_t at(int32_t i, int32_t inc) { return static_cast<ptrdiff_t>(i) * inc; }

}  // namespace

double zddot(const double* x, const double* y, int32_t n) {
  if (n <= 0) return 0.0;
  if (n == 1) return x[0] * y[0];
  if (n == 2) return x[0] * y[0] + x[1] * y[1];
  return guardedDdot(n, x, 1, y, 1);
}

double zgddotu(const double* x, const double* y, int32_t n) {
  if (n <= 0) return 0.0;
  return guardedDdot(n, x, 1, y, 1);
}

double zddotx(const double* x, int32_t incx, const double* y, int32_t n) {
  if (n <= 0) return 0.0;
  return guardedDdot(n, x, incx, y, 1);
}

double zddotxy(const double* x, int32_t incx, const double* y, int32_t incy, int32_t n) {
  if (n <= 0) return 0.0;
  return guardedDdot(n, x, incx, y, incy);
}

double zdasum(const double* x, int32_t incx, int32_t n) {
  if (n <= 0) return 0.0;
  return guardedDasum(n, x, incx);
}

void zdaxpy(double* y, const double* x, int32_t n, double a) {
  zdaxpyxy(y, 1, x, 1, n, a);
}

void zdaxpyxy(double* y, int32_t incy, const double* x, int32_t incx, int32_t n, double a) {
  // With a zero factor x is never read, so a NaN or infinity in it cannot reach y.
  if (n <= 0 || a == 0.0) return;
  if (n <= 2) {
    y[0] = x[0] * a + y[0];
    if (n == 2) y[incy] = x[incx] * a + y[incy];
    return;
  }
  guardedDaxpy(n, a, x, incx, y, incy);
}

void zaxpy3(double* z, const double* y, const double* x, int32_t n, double a) {
  if (n <= 0) return;
  // Only exact aliasing is caught here; the memcpy below needs z and y not to overlap at all.
  if (z == y) {
    zdaxpy(z, x, n, a);
    return;
  }
  if (a == 0.0) {
    if (n > 12) {
      std::memcpy(z, y, sizeof(double) * static_cast<size_t>(n));
    } else {
      for (int32_t i = 0; i < n; ++i) z[i] = y[i];
    }
    return;
  }
#pragma GCC unroll 4
  for (int32_t i = 0; i < n; ++i) z[i] = x[i] * a + y[i];
}

double zdamax(const double* x, int32_t n) {
  if (n <= 0) return 0.0;
  const int one = 1;
  const int k = idamax_(&n, x, &one);
  // idamax counts from 1, hence the shift.
  return std::fabs(x[k - 1]);
}

double zamaxinc(const double* x, int32_t incx, int32_t n) {
  if (n <= 0) return 0.0;
  double m = std::fabs(x[0]);
  for (int32_t i = 1; i < n; ++i) {
    const double v = std::fabs(x[at(i, incx)]);
    if (v > m) m = v;
  }
  return m;
}

double znrm2(int32_t n, int32_t incx, const double* x) {
  if (n <= 0) return 0.0;
  const double scale = incx == 1 ? zdamax(x, n) : zamaxinc(x, incx, n);
  if (scale == 0.0) return 0.0;
  // Every term would be skipped against an infinite t and the product 0*inf
  // would turn the norm into NaN.
  if (std::isinf(scale)) return scale;
  // Above 1 the cutoff is the root of the scale, so fewer small entries are dropped: at scale
  // 1e10, t is 1e5 and an entry of 1e-12 vanishes against it.
  const double t = scale > 1.0 ? std::sqrt(scale) : scale;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double v = x[at(i, incx)];
    double term = 0.0;
    if (std::fabs(v) + t != t) {
      const double r = v / scale;
      if (r + 1.0 != 1.0) term = r * r;
    }
    sum += term;
  }
  // Dividing by the scale keeps the squares from overflowing. For (3, 4) the scale is 4, the terms
  // are 0.5625 and 1, and 4 * 1.25 gives 5.
  return scale * std::sqrt(sum);
}

void zplanerot(double* x, int32_t incx, double* y, int32_t incy, int32_t n, double c, double s) {
  for (int32_t i = 0; i < n; ++i) {
    double& xi = x[at(i, incx)];
    double& yi = y[at(i, incy)];
    // Both old values are saved because xi is overwritten before yi is formed. With c = 0.6, s =
    // 0.8 the pair (3, 4) becomes (5, 0).
    const double xv = xi;
    const double yv = yi;
    xi = c * xv + s * yv;
    yi = c * yv - s * xv;
  }
}

void zscalcopy(double* dst, const double* src, int32_t n, double a) {
#pragma GCC unroll 4
  for (int32_t i = 0; i < n; ++i) dst[i] = a * src[i];
}

double zpkrowdotx(const double* row, int32_t i, const double* x, int32_t incx, int32_t n) {
  if (n <= 0) return 0.0;
  double s = guardedDdot(i + 1, row, 1, x, incx);
  const double* p = row + i;  // element (i, i); (k, i) lies k further than (k-1, i)
  for (int32_t k = i + 1; k < n; ++k) {
    // For i = 1 the diagonal is at packed offset 2; adding 2 and then 3 reaches (2, 1) at 4 and
    // (3, 1) at 7.
    p += k;
    s += *p * x[at(k, incx)];
  }
  return s;
}

double zprowdot(const double* row, int32_t i, const double* x, int32_t n) {
  double s = 0.0;
  // An i at or beyond n is cut to the first n stored terms, and the column loop then does not run.
  const int32_t stored = i < n - 1 ? i : n - 1;
#pragma GCC unroll 4
  for (int32_t k = 0; k <= stored; ++k) s += row[k] * x[k];
  const double* p = row + i;
  for (int32_t k = i + 1; k < n; ++k) {
    p += k;
    s += *p * x[k];
  }
  return s;
}

double zprowdot2(const double* arow, int32_t i, const double* brow, int32_t j, int32_t n) {
  const int32_t lo = i < j ? i : j;
  const int32_t hi = i < j ? j : i;
  double s = 0.0;
  int32_t k = 0;
  for (; k <= lo && k < n; ++k) s += arow[k] * brow[k];
  // Between the two indexes the row of the smaller index goes down its column.
  const double* pa = arow + i;
  // Both pointers start on their diagonals. The one with the larger index waits there through the
  // middle loop, which is empty when i equals j.
  const double* pb = brow + j;
  for (; k <= hi && k < n; ++k) {
    if (i < j) {
      pa += k;
      s += *pa * brow[k];
    } else {
      pb += k;
      s += arow[k] * *pb;
    }
  }
  // Past both diagonals each row continues down its column. For i = 1, j = 3, n = 5 the loops take
  // k = 0 to 1, 2 to 3, and 4.
  for (; k < n; ++k) {
    pa += k;
    pb += k;
    s += *pa * *pb;
  }
  return s;
}
