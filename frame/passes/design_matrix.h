// The dense design matrix of a fit: every kept observation's standardised
// design row (8 bytes a cell) and the values its passes read, kept once in
// place of the row records in memory. The reweighting fits (M, S, MM) read
// it in every pass instead of rebuilding each row from the kept slots; the
// records stay in the utility stores for the passes that read slots.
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
  uint8_t ready;   // filled by the crossproducts pass
};

// Whether the group's fit reads its rows through the matrix: a reweighting
// fit on standardised columns whose records would otherwise be kept in
// memory.
bool zdmwanted(const ProcCtx* ctx);
// Allocates the matrix for n observations of p columns into
// ctx->designMatrix; false (and nothing kept) when it cannot be had, so the
// rows stay in memory as records instead.
bool zdmallocate(ProcCtx* ctx, int64_t n, int32_t p);
// Row i of the matrix filled by the first pass over standardised rows.
void zdmput(ProcCtx* ctx, int64_t i, const double* x, double y, const uint8_t* record);
