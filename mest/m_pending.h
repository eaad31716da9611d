// What M estimation calls in other parts of the procedure.
#pragma once
#include <cstdint>

#include "frame/fit/fit.h"          // zinestread
#include "frame/tables/quantiles.h"  // zmedian

struct ProcCtx;

// The parameter estimates tables of an M fit: E + 1 zero-filled label
// records from fitPool, zparmlabels, then zparmest.
void zmparmtables(ProcCtx* ctx);
