// The subset-search toolkit shared by LTS, S (and the starts of MM) and MCD:
// sorting, selection and copy kernels, subset counting, stepping and random
// draws, exact univariate LTS and subset least squares.
//
// None of these routines allocates, fails or reports anything: the arrays are
// the caller's and their sizes and ranges are the caller's to respect.
#pragma once
#include <cstdint>

struct LtsBlock;
struct SBlock;
struct ParTeam;

// Sorts in place, ascending when the flag is not 0: the doubles by Shell's
// halving gaps (comparisons strict, an element never passes an equal one
// within a gap, which fixes where -0 and 0 end up), the integers by any sort.
void zshelli(int ascending, int32_t n, int32_t* a);
void zshelld(int ascending, int32_t n, double* a);
// Sorts n doubles that are not NaN ascending, equal ones in no fixed order
// (the same array as any other sort unless both 0 and -0 are there): on the
// team when it has two threads or more and n reaches its minimum, in runs
// sorted apart and then merged pairwise through work (n doubles); else by
// std::sort.
void zsortdteam(ParTeam* team, int32_t n, double* a, double* work);

// Hoare's FIND with 0-based rank k (0 <= k < n): permutes x so that
// x[0..k-1] <= x[k] <= x[k+1..n-1] and returns x[k]. idx is set to 0..n-1 and
// permuted with x, so idx[i] is the starting position of the value now at i.
double zselect(int32_t k, int32_t n, double* x, int32_t* idx);
// The same on the pairs (key, tiekey) ordered lexicographically: note the
// tie-break key comes first. Returns tiekey[k] and stores key[k] in *keyout.
double zselect2(int32_t k, int32_t n, double* tiekey, double* key, int32_t* idx, double* keyout);

// dcopy: n doubles from x (stride incx) to y (stride incy); a negative stride
// starts at offset (1 - n)·inc, as in the BLAS.
void zdcopy(int32_t n, const double* x, int32_t incx, double* y, int32_t incy);

// C(n, k), capped at 2147483647. Note the order: k first.
int32_t zbinomcap(int32_t k, int32_t n);
// Lexicographic successor of the increasing p-subset idx of 0..n-1. *newlast
// is the new last index when only the last one changed, else -1; *oldlast the
// last index before the step. Prime with {0, 1, ..., p-2, p-2} to step before
// each use.
void znextcomb(int32_t p, int32_t n, int32_t* idx, int32_t* newlast, int32_t* oldlast);
// k distinct numbers of 0..n-1 in draw order (k <= n), advancing *seed.
void zranidx(int32_t k, int32_t n, uint32_t* seed, int32_t* out);
// Disjoint random groups of counts[g] numbers each from 0..n-1: out[0..total-1]
// the drawn numbers in increasing order, out[stride + t] the group of out[t].
// Returns the total drawn.
int32_t zsubgroups(int32_t n, int32_t ngroups, const int32_t* counts, uint32_t* seed, int32_t* out,
                   int32_t stride);
// Breakdown value of coverage h in percent, into *pct. Returns 0.
int32_t zbdpercent(int32_t h, int32_t n, int32_t p, double* pct);

// Exact univariate LTS of the n ascending values x with coverage h: loc[0] the
// location (loc needs n - h + 1 doubles; entries 1.. hold the sums of tied
// minimal windows), *scale = factor·sqrt(Q/h), *start the first minimal
// window. Uses block->winWork (2n - h + 1 doubles). The window sums run on
// team when its rule says so. Returns 0.
int32_t zltsuniv(LtsBlock* block, double factor, const double* x, double* loc, double* scale, int32_t h,
                 int32_t n, int32_t* start, ParTeam* team);

// Least squares of the last column of nsub rows of p + 1 doubles on their
// first p columns, in the block's arrays (pivotTol, pivots, coef, xprod, and
// the work matrix: LtsBlock::rowWork, SBlock::workMatrix, of at least
// nsub·p + nsub + p doubles). Returns 0 with the estimates in block->coef, 1
// when a column has a zero sum of squares over the rows, else the number of
// zero pivots. The cross products run on team when its rule says so (never
// when team is null); the serial form never uses a team.
int32_t zsubsetls(LtsBlock* block, const double* rows, int32_t nsub, int32_t p, ParTeam* team);
int32_t zsubsetls(SBlock* block, const double* rows, int32_t nsub, int32_t p, ParTeam* team);
// The same on the rows index[0..nsub) of X, read where they are rather than
// gathered first.
int32_t zsubsetls(LtsBlock* block, const double* X, const int32_t* index, int32_t nsub, int32_t p, ParTeam* team);
int32_t zsubsetlsserial(LtsBlock* block, const double* rows, int32_t nsub, int32_t p);
int32_t zsubsetlsserial(SBlock* block, const double* rows, int32_t nsub, int32_t p);
