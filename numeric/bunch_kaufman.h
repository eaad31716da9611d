// Symmetric indefinite factorisation A = U D U' of a packed symmetric matrix
// by diagonal pivoting (Bunch-Kaufman), with its inverse and solve.
//
// Factored form: 1x1 pivot at row k in (k, k), its multipliers in (k, j), j < k;
// a 2x2 pivot on rows k-1, k in (k-1, k-1), (k, k-1), (k, k), its multipliers
// in rows k and k-1. Pivot vector, 0-based: a 1x1 pivot stores the row
// interchanged with row k (k for none); both rows of a 2x2 pivot store -1 - p,
// p the row interchanged with row k-1 (p = k-1 for none); a zero pivot stores
// its own row.
//
// Determinant record (optional, five doubles): mantissa m (1 <= |m| < 10, or 0),
// base-10 exponent, and the numbers of positive, negative and zero pivots.
#pragma once
#include <cstdint>

// One tolerance per row, permuted in place together with the rows. Returns the
// number of zero pivots (a row whose diagonal and off-diagonal magnitudes are
// all at or below its tolerance).
int32_t zbkfadet(int32_t n, double* tolerances, double* det, double* ap, int32_t* kpvt);
// The same with one tolerance for every row.
int32_t zbkfa(int32_t n, double tolerance, double* det, double* ap, int32_t* kpvt);
// Replaces the factored form by the packed inverse. work: n doubles. Only after
// a factorisation that found no zero pivot.
void zbkinv(int32_t n, double* ap, const int32_t* kpvt, double* work);
// Solves A x = b for columns 0..nrhs-1 of the row-major B (row stride ldb).
// Only after a factorisation that found no zero pivot.
void zbksl(int32_t n, int32_t nrhs, int32_t ldb, const double* ap, double* B, const int32_t* kpvt);
