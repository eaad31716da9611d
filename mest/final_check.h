// What the reweighting fits share at their end: the final check of the
// estimates and the FitStatus label of the outcome.
#pragma once
#include <cstdint>

#include "mest/wls_step.h"

struct ProcCtx;
struct MFit;

// The weighted least-squares system of the stored residuals r and weights w
// over the fit's rows, swept from a fresh status (the statuses stay in the
// sweep block). Unless sum w r^2 vanishes, *finalCrit is the share of it
// the estimates' step would still explain; true when that share is below
// the fit's lower bound (or the sum vanishes).
bool zwlsfinalcheck(ProcCtx* ctx, const MFit* rows, const double* r, const double* w, WlsForm form,
                    double* finalCrit);

// FitStatus from the catalogue label (its first 12 characters).
void zmfitstatus(ProcCtx* ctx, int32_t label);
