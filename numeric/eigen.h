// Eigenvalues and eigenvectors of a real symmetric matrix (full row-major array).
#pragma once
#include <cstdint>

// Householder reduction to tridiagonal form with the transformation
// accumulated: on entry Z holds A (diagonal and upper triangle read); on return
// Z = V with A = V' T V, d the diagonal of T, e[0] = 0, e[i] = T(i-1, i). n >= 1.
void ztred2(int32_t n, double* Z, double* d, double* e);
// Implicit QL with shifts on the output of ztred2: d becomes the eigenvalues,
// largest first; with vectors != 0 row k of Z becomes the unit eigenvector of
// d[k]. e is destroyed. Returns 0, or -1 - l when eigenvalue l needs more than
// 50 iterations (d, e, Z then partly transformed and unsorted).
int32_t ztql2(int32_t n, double* Z, double* d, double* e, int32_t vectors);
