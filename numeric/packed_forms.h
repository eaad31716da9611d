// Quadratic forms, one row of a Cholesky root, and a weighted rank-1 update, on
// packed symmetric matrices.
#pragma once
#include <cstdint>

// m = 1: out[0] = x'Ax; m >= 2: out = the packed m x m matrix X'AX, X the m
// vectors of length n at X + i*n. accumulate != 0 adds to out. work: n doubles
// (m >= 2 only). Nothing when m < 1.
void zpqform(const double* A, int32_t n, const double* X, int32_t m, double* out, double* work, int32_t accumulate);
// Replaces row i of the packed L (row i of the matrix to factor; rows 0..i-1
// finished) by row i of its Cholesky root; a pivot at or below tol is 0.
void zpcholrow(int32_t i, double* L, double tol);
// P += w x x' (lower triangle); 1 when added, 0 when refused (x holds a host
// missing value, w is one, or w = 0) with P unchanged.
int32_t zpkrank1(const double* x, int32_t n, double w, double* P);
