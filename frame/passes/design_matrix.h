// The dense design matrix of a fit: every kept observation's standardised
// design row (8 bytes a cell) and the values its passes read, kept once in
// place of the row records in memory. The reweighting fits (M, S, MM) read
// it in every pass instead of rebuilding each row from the kept slots; the
// records stay in the utility stores for the passes that read slots. The
// crossproducts pass fills it on the data scale, so that the summary
// statistics can read the values there, and it is standardised in place
// before the fit.
#pragma once
#include <cstdint>

struct ProcCtx;

struct DesignMatrix {
  double* x;       // n rows of p columns, (x - centre)/scale as the passes form it
  double* y;       // response
  double* weight;  // WEIGHT values, null when absent (1)
  double* freq;    // frequency values, null when absent (1)
  double* offset;  // OFFSET values, null when absent (0)
  int64_t n;
  int32_t p;
  uint8_t filled;  // on the data scale, by the crossproducts pass or the observation pass
  uint8_t recordsUnwritten;  // the observation pass kept its rows here alone
  uint8_t ready;   // standardised: the fit's passes read it
};

// Whether the group's fit reads its rows through the matrix: a reweighting
// fit on standardised columns whose records would otherwise be kept in
// memory.
bool zdmwanted(const ProcCtx* ctx);
// Allocates the matrix for n observations of p columns into
// ctx->designMatrix; false (and nothing kept) when it cannot be had, so the
// rows stay in memory as records instead.
bool zdmallocate(ProcCtx* ctx, int64_t n, int32_t p);
// Row i of the matrix from the crossproducts pass: the design row on the
// data scale and the values of its row record.
void zdmput(ProcCtx* ctx, int64_t i, const double* x, double y, const uint8_t* record);
// Columns 1 to p-1 of a design row standardised as the passes do it:
// (x - location)/scale, or x/scale without an intercept.
void zdmstdrow(const ProcCtx* ctx, double* x, int32_t p);
// The filled matrix standardised in place; then the fit reads it.
void zdmstandardise(ProcCtx* ctx);
