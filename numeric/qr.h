// QR factorisation by modified Gram-Schmidt.
#pragma once
#include <cstdint>

// X (n x p, row-major, n >= 1) = Q U, the columns scaled to unit length first.
// Q: n x p, orthonormal columns, a dependent column set to zero. R: U in packed
// storage, packed element (k, j), k >= j, holding U(j, k) (X = Q L' with L the
// packed lower triangle). Returns the number of dependent columns, zero columns
// included.
int32_t zmgsqr(int32_t n, int32_t p, const double* X, double* Q, double* R);
