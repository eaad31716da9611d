// The observation pass of M estimation over the kept observations, in memory
// or read block by block from the three utility stores.
#pragma once
#include <cstdint>

#include "frame/passes/design_matrix.h"
#include "mest/m_fit.h"

struct ProcCtx;

// One observation as the stages see it.
struct MObs {
  double y;       // response
  double f;       // case weight: WEIGHT value times frequency value (each 1 when absent)
  double weight;  // WEIGHT value, 1 when absent
  double freq;    // frequency value, 1 when absent
  double offset;  // OFFSET value, 0 when absent
};

// Design rows: standardised (columns 1 to p-1), as built, or not built at
// all (only the row stream is read).
enum MRowMode : int32_t { kRowsStandardised, kRowsDataScale, kRowsValuesOnly };

struct MRows {
  ProcCtx* ctx;
  const MFit* fit;
  MRowMode mode;
  int32_t next;      // observations handed out so far
  int32_t left;      // rows left in the current block
  const uint8_t* slots;
  const double* numeric;
  const int32_t* classIdx;
  int32_t effects, nNumeric, nClass;
  // Every effect is one column, the e-th, with no CLASS or constructed part:
  // the design row is the effects' products, copied instead of rebuilt.
  bool dense;
  // The fit's dense matrix, when the rows come from it.
  const DesignMatrix* matrix;
};

// Observation i's values from the dense matrix, as zmrowsnext gives them
// (inline: every sliced pass takes them row by row).
inline void zmmatrixobs(const DesignMatrix* m, int64_t i, MObs* obs) {
  obs->y = m->y[i];
  obs->weight = m->weight ? m->weight[i] : 1.0;
  obs->freq = m->freq ? m->freq[i] : 1.0;
  obs->f = obs->weight * obs->freq;
  obs->offset = m->offset ? m->offset[i] : 0.0;
}
// Observation i's standardised design row in the matrix.
inline const double* zmmatrixrow(const DesignMatrix* m, int64_t i) { return m->x + i * m->p; }

// The design row of the model description (the M fit's row function).
void zmdesignrow(ProcCtx* ctx, const double* numeric, const int32_t* classIdx, double* row);
// The fit's rows: the group's observations and design columns through
// zmdesignrow, as the M and MM fits and the fit measures' passes read them.
MFit zmfitrows(const ProcCtx* ctx);

// Starts a pass: rewinds the stores when the rows are not in memory.
void zmrowsbegin(MRows* rows, ProcCtx* ctx, const MFit* fit, MRowMode mode);
// The next observation: its values into *obs and, unless values only, its
// design row into ctx->designRow. Called exactly n times per pass.
void zmrowsnext(MRows* rows, MObs* obs);

// The fitted value of the design row under estimates b with the parameter map
// (inline: the residual passes take it row by row).
inline double zmfitted(const double* x, const double* b, const int32_t* map, int32_t p) {
  double s = 0.0;
  for (int32_t j = 0; j < p; ++j)
    if (map[j] >= 0) s += b[j] * x[j];
  return s;
}
