// Linear-algebra kernels of the MCD run: sums and cross-products, packed
// inverse with determinant, eigen analysis of a possibly singular scatter,
// distances inside and orthogonal to the retained eigen-subspace, and random
// subsets. No kernel allocates, reports or calls the host.
//
// Packed symmetric matrices hold the lower triangle by rows, (i, j) with
// j <= i at i(i+1)/2 + j; dense matrices are row-major. The block-based
// kernels work on p = block->p and the block's work areas.
#pragma once
#include <cstdint>

struct McdBlock;

// Adds the row x to the sums and the packed raw cross-products.
void zsscpupd(int32_t p, const double* x, double* sums, double* sscp);
// The same for many rows of the row-major X (p columns), with the numbers of
// zsscpupd on each row in turn: the count rows listed, in list order; or the
// rows 0 .. n-1 whose mark is not 0 (every row without marks), in increasing
// order, returning how many were added.
void zsscplist(int32_t p, const double* X, const int32_t* rows, int32_t count, double* sums, double* sscp);
int32_t zsscpmarked(int32_t p, const double* X, int32_t n, const uint8_t* marks, double* sums, double* sscp);
// Sums and raw cross-products of n rows into means, covariance (divisor n - 1)
// and standard deviations, in place. A variance below min(n, 1000) x 2^-53
// becomes exactly 0, with every covariance of that column.
void zsscpcov(double* sscp, double* sums, double* sd, int32_t n, int32_t p);
// (x - center)' A (x - center) for packed A; a negative value is 0, a NaN
// passes through.
double zmahalpk(int32_t p, const double* x, const double* center, const double* A);
// Packed inverse in place with its determinant: 1 inverted with diagonal
// scaling, 0 without, -1 singular (det 0, A not an inverse). A determinant
// beyond the largest double is the largest double.
int32_t zsyminvdet(McdBlock* b, double* A, double* det);
// Eigen analysis of the packed S into the block's eigenvalue and eigenvector
// work; det is the product of the retained eigenvalues, dropped the count of
// the others (as a double). -3 when the QL iteration fails.
int32_t zmcddet(McdBlock* b, const double* S, double* det, double* dropped);
// Eigenvectors of the packed S into the dense Z, eigenvalues into the
// block's eigenvalue work. -3 when the QL iteration fails.
int32_t zmcdeigen(McdBlock* b, const double* S, double* Z);
// The pieces of zmcdeigdistteam (mcd/row_passes.h): the number of retained
// components of the last eigen basis, and the two distances of rows begin ..
// end-1 with k of them retained.
int32_t zmcdkept(const McdBlock* b);
void zmcdeigdistrows(const McdBlock* b, int32_t k, int32_t begin, int32_t end, const double* X);
// Absolute distances of the n rows of X from the hyperplane through center
// normal to the last row of Z.
void zhypdist(int32_t n, int32_t p, const double* X, const double* Z, const double* center, double* out);
// Packed correlation R and standard deviations of the packed covariance C; a
// row of a zero variance is 0, diagonal included.
void zcov2corr(int32_t p, const double* C, double* R, double* sd);
void zdscal(int32_t n, double a, double* x);
void zdset(double v, double* x, int32_t n);
// k distinct indices of 0 .. n-1 in draw order, drawn as the subset toolkit
// draws them.
void zranidxm(int32_t k, int32_t n, uint32_t* seed, int32_t* out);
