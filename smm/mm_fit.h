// The stages of the MM fit, which share one record per fit. Every stage
// walks the kept observations again (mest/m_rows.h) and rebuilds each design
// row; only the three n-vectors, the work block and the covariance persist.
#pragma once
#include <cstdint>

#include "mest/m_fit.h"

#include "numeric/packed_size.h"

struct ProcCtx;

struct MmFit {
  MFit rows;       // p, n and the design-row builder of the observation pass
  double zAlpha;   // Phi^-1(1 - alpha/2)
  double sigma;    // the fixed scale
  double* next;    // the next iteration's packed system of order p + 1, then its p + 1 right-hand sides
  int32_t iter;    // iterations run
  uint8_t historyOpen;
  uint8_t converged;
};


// The iterations and the final weighted check (steps 9 to 11): FitStatus and
// the end message. The collapse flag of the MM block reports a vanishing
// criterion denominator.
void zmmiterate(ProcCtx* ctx, MmFit* f);
void zmmfinal(ProcCtx* ctx, MmFit* f);

// The covariance of the estimates (on the data scale), the lambda of the MM
// block, the standard errors and the limits; the collapsed values when the
// collapse flag is set.
void zmmcovariance(ProcCtx* ctx, MmFit* f);

// The MMProfile factoid.
void zmmprofile(ProcCtx* ctx);
