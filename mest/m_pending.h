// What M estimation calls in other parts of the procedure. A routine of a
// part not built yet has a placeholder in m_pending.cpp that ends the step
// with an internal error naming what is missing.
#pragma once
#include <cstdint>

#include "frame/fit/fit.h"          // zinestread
#include "frame/tables/quantiles.h"  // zmedian

struct ProcCtx;

// The parameter estimates tables of an M fit: E + 1 zero-filled label
// records from fitPool, zparmlabels, then zparmest.
void zmparmtables(ProcCtx* ctx);
// rho of the MM chi (placeholder until MM estimation is built).
double zmmrho(ProcCtx* ctx, double u);
