// Level-1 vector kernels: dot products, magnitude sums, scaled additions,
// largest magnitude, scaled norm, plane rotation, scaled copy, and dot
// products along rows of packed symmetric matrices.
//
// The routines marked "guarded" call the BLAS under the floating-point rule of
// numeric/fp_guard.h; the others run under the caller's settings. Strides are
// element counts of 1 or more. Packed symmetric storage: element (i, j), j <= i,
// at i(i+1)/2 + j; a "row pointer" of row i addresses element (i, 0).
#pragma once
#include <cstdint>

// sum x[i]*y[i]; n = 1, 2 direct, n >= 3 guarded ddot. n <= 0 gives 0.
double zddot(const double* x, const double* y, int32_t n);
// sum x[i]*y[i]; guarded ddot for every n >= 1. n <= 0 gives 0.
double zgddotu(const double* x, const double* y, int32_t n);
// sum x[i*incx]*y[i]; guarded. n <= 0 gives 0.
double zddotx(const double* x, int32_t incx, const double* y, int32_t n);
// sum x[i*incx]*y[i*incy]; guarded. n <= 0 gives 0.
double zddotxy(const double* x, int32_t incx, const double* y, int32_t incy, int32_t n);
// sum |x[i*incx]|; guarded. n <= 0 gives 0.
double zdasum(const double* x, int32_t incx, int32_t n);

// y[i] += a*x[i]; nothing when a == 0; n = 1, 2 direct, n >= 3 guarded daxpy.
void zdaxpy(double* y, const double* x, int32_t n, double a);
// y[i*incy] += a*x[i*incx]; as zdaxpy, with strides.
void zdaxpyxy(double* y, int32_t incy, const double* x, int32_t incx, int32_t n, double a);
// z[i] = y[i] + a*x[i]. z == y: as zdaxpy. z != y: a == 0 copies y bitwise,
// otherwise an unguarded loop.
void zaxpy3(double* z, const double* y, const double* x, int32_t n, double a);

// Largest |x[i]| (the first of equal ones, by idamax; never guarded). n <= 0 gives 0.
double zdamax(const double* x, int32_t n);
// Largest |x[i*incx]|, own loop. n <= 0 gives 0 and reads nothing.
double zamaxinc(const double* x, int32_t incx, int32_t n);
// Euclidean norm of the strided vector, scaled by its largest magnitude.
// n <= 0 gives 0; a vector holding an infinity gives infinity.
double znrm2(int32_t n, int32_t incx, const double* x);

// For i < n, from the old values: x' = c*x + s*y, y' = c*y - s*x.
void zplanerot(double* x, int32_t incx, double* y, int32_t incy, int32_t n, double c, double s);
// dst[i] = a*src[i]; dst may be src.
void zscalcopy(double* dst, const double* src, int32_t n, double a);

// sum_j A[i][j]*x[j*incx], j < n, packed symmetric A of order n, row the row
// pointer of row i (i < n): guarded ddot over the i+1 stored terms, then down
// column i.
double zpkrowdotx(const double* row, int32_t i, const double* x, int32_t incx, int32_t n);
// sum_k A[i][k]*x[k], k < n, own loop.
double zprowdot(const double* row, int32_t i, const double* x, int32_t n);
// sum_k A[i][k]*B[j][k], k < n, two packed symmetric matrices of order n.
double zprowdot2(const double* arow, int32_t i, const double* brow, int32_t j, int32_t n);
