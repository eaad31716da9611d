// Reading the kept observations back, in memory or block by block from the
// three utility stores, with the design row of each rebuilt.
#pragma once
#include <cstdint>

struct ProcCtx;
struct DesignMatrix;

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
  const DesignMatrix* matrix;  // a values pass served by the design matrix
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
// A pass that reads only the values of the records (from the design matrix
// when it holds them, else the row records, from the row store alone when
// they are not in memory); read them with zkeptnextobs.
void zkeptbeginvalues(KeptReader* r, ProcCtx* ctx);
// The next observation's values in a values pass.
KeptObs zkeptnextobs(KeptReader* r);
// The response, weight, frequency and offset of a row record.
KeptObs zkeptobs(const ProcCtx* ctx, const uint8_t* row);
// The next record: its effect entries made current and its design row built
// into ctx->designRow; returns the row record. Called nObsUsed times.
const uint8_t* zkeptnext(KeptReader* r);
