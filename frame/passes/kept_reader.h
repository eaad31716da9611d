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
};

void zkeptbegin(KeptReader* r, ProcCtx* ctx);
// The next record: its effect entries made current and its design row built
// into ctx->designRow; returns the row record. Called nObsUsed times.
const uint8_t* zkeptnext(KeptReader* r);
