// Singular value decomposition A = U diag(s) V' of a dense m by n row-major
// matrix by the Golub-Reinsch algorithm, in three stages.
#pragma once
#include <cstdint>

// A (m by n, row stride n) is overwritten by U; V (n by n, row stride n,
// distinct from A) receives the right singular vectors as columns; s (n)
// the singular values in descending order; e (n) is work space. Returns 0;
// -1-k when singular value k does not converge (50 sweeps, or a tiny pivot in
// a cancellation); 1 when a superdiagonal entry above sqrt(tol) remains. On a
// non-zero status the arrays hold the state reached (not sorted, no signs fixed).
int32_t zsvd(int32_t m, int32_t n, double* A, double* V, double* s, double* e);

// Householder bidiagonalisation with the transformations accumulated into A
// (left) and V (right); s and e receive the diagonal and superdiagonal.
// Returns anorm, the largest |s(i)| + |e(i)|.
double zsvdbidiag(int32_t m, int32_t n, double* A, double* V, double* s, double* e);

// Implicit-shift QR iteration on the bidiagonal (s, e), rotating the columns of
// A (U) and V. Returns the status of zsvd.
int32_t zsvdqr(int32_t m, int32_t n, double* A, double* V, double* s, double* e, double anorm);

// Cleans tiny vector entries, fixes the signs of the singular-vector pairs and
// sorts the singular values in descending order.
void zsvdfinish(int32_t m, int32_t n, double* A, double* V, double* s);
