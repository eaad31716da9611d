// Routines of other parts of the procedure that M estimation calls and that
// are not built yet. Each has a placeholder in m_pending.cpp that ends the
// step with an internal error naming what is missing; the real routine
// replaces it (the placeholders are weak) and the placeholder goes then.
#pragma once
#include <cstdint>

struct ProcCtx;

// The median of n doubles by selection in place (method 1, quartiles 0).
void zmedian(int32_t method, int32_t quartiles, int32_t n, double* x, double* out);
// The INEST= PARMS row, mapped to the standardised columns, into parmEstimate.
int32_t zinestread(ProcCtx* ctx);
// The parameter estimates tables of an M fit: E + 1 zero-filled label
// records from fitPool, zparmlabels, then zparmest. Its placeholder goes
// once those two exist.
void zmparmtables(ProcCtx* ctx);
// rho of the MM chi.
double zmmrho(ProcCtx* ctx, double u);
