// zl1fit: the least absolute residuals (L1) fit of y on the columns of X.
#pragma once
#include <cstdint>

// Workspace sizes of zl1fit, in doubles and in 32-bit integers.
int64_t zl1fitwork(int32_t n, int32_t p);
int64_t zl1fitiwork(int32_t n, int32_t p);

// Minimises sum |y_i - x_i b| over b for the n rows x_i of X (row i at
// X + i * ldx, p values) by descent from vertex to vertex: each vertex fits
// p independent rows exactly, and each step leaves the vertex along the
// edge of steepest descent to the lowest point of the objective on it (a
// weighted median of the rows' break points). b: p estimates; r: the n
// residuals. Returns 0; -1 when no p rows are independent; -2 when the
// iteration limit is reached before an optimal vertex.
int32_t zl1fit(int32_t n, int32_t p, const double* X, int32_t ldx, const double* y, double* b, double* r,
               double* work, int32_t* iwork);
