// Passes of the MCD run over its rows whose result for each row depends on
// that row alone (distances, sphering). With threads and enough work they
// run in fixed slices of rows on the task team, else as one serial loop; the
// numbers are the same either way and whatever the thread count.
#pragma once
#include <cstdint>

struct ParTeam;
struct McdBlock;
struct McdRun;

// The team for passes over the n rows of the run, or null to run serially.
ParTeam* zmcdrowteam(const McdRun* run, int32_t n);
// body(arg, begin, end) over rows 0 .. n-1.
void zmcdrows(ParTeam* team, int32_t n, void (*body)(void* arg, int32_t begin, int32_t end), void* arg);
// out[i] = zmahalpk of row i of X, t and the packed A.
void zmcdmahalrows(ParTeam* team, int32_t n, int32_t p, const double* X, const double* t, const double* A,
                   double* out);
// For the n rows of X, measured from the block's current center in the
// block's last eigen basis: the in-subspace squared distance into the robust
// part of the distance block and the orthogonal one into orthD2; the number
// of retained components into keptComponents.
void zmcdeigdistteam(ParTeam* team, McdBlock* b, int32_t n, const double* X);
// The fixed slices of n rows, and the slice of a pass's first row.
int32_t zmcdslices(int32_t n);
int32_t zmcdslice(int32_t begin);
