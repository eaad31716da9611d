// Reading the kept observations back, in memory or block by block from the
// three utility stores, with the design row of each rebuilt.
#pragma once
#include <cstdint>

struct ProcCtx;

struct KeptReader {
  ProcCtx* ctx;
  int32_t next;  // records handed out
  int32_t left;  // records left in the current block
  const uint8_t* row;
  const double* numeric;
  const int32_t* classIdx;
  int32_t nNumeric, nClass;
  uint8_t valuesOnly;  // only the row records are read; no design row is built
  uint8_t dense;       // the design row is the effects' products (zdensemodel)
};

// The values of one row record.
struct KeptObs {
  double y;       // response
  double weight;  // WEIGHT value, 1 when absent
  double freq;    // frequency value, 1 when absent
  double f;       // weight times frequency
  double offset;  // OFFSET value, 0 when absent
};

void zkeptbegin(KeptReader* r, ProcCtx* ctx);
// A pass that reads only the row records (from the row store alone when the
// rows are not in memory); zkeptnext then builds no design row.
void zkeptbeginvalues(KeptReader* r, ProcCtx* ctx);
// The response, weight, frequency and offset of a row record.
KeptObs zkeptobs(const ProcCtx* ctx, const uint8_t* row);
// The next record: its effect entries made current and its design row built
// into ctx->designRow; returns the row record. Called nObsUsed times.
const uint8_t* zkeptnext(KeptReader* r);
