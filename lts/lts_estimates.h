// The LTSEstimates table of an LTS fit with regressors.
#pragma once

struct ProcCtx;
struct ParmEffectRec;

// Parameter, Level columns, DF and Estimate from the E + 2 label records that
// zparmlabels filled (the effects, then the two scale records); no intercept
// row under NOINT. The records stay the caller's.
void zltsestimates(ProcCtx* ctx, ParmEffectRec* records);
