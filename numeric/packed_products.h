// Products of packed symmetric and dense row-major matrices. No routine
// allocates; work arrays belong to the caller.
#pragma once
#include <cstdint>

// C = A B A for packed symmetric A, B of order n; C distinct from A, B, work.
// work: n doubles. Nothing when n < 1.
void zpksandwich(int32_t n, const double* A, const double* B, double* C, double* work);
// B := A B A; A distinct from B. work: n*n doubles. Nothing when n < 1.
void zpksandwich2(const double* A, double* B, int32_t n, double* work);
// C = A' S A (mult = 0) or C = (A' S A) * mult + C, for dense A (n x m), packed S
// of order n and packed C of order m. work: n doubles. Nothing when m < 1.
void zpktriple(const double* A, const double* S, double* C, int32_t n, int32_t m, double* work, int32_t mult);
// C = A B for dense A (m x k), B (k x n). Nothing when m < 1 or n < 1.
void zmatmul(const double* A, const double* B, double* C, int32_t m, int32_t k, int32_t n);
// A += g x x' over the entries of x whose map is not negative, for packed
// lower-triangular A of order p (entry (j, k), k <= j, at j (j + 1) / 2 + k).
void zpkaddouter(double* A, const double* x, const int32_t* map, int32_t p, double g);
