// MM estimation: the chi functions of the fit and of the fixed scale, the M
// scale of the starting residuals, the fit itself, its LTS and S starts and
// the bias test. The goodness-of-fit statistics and the tests read the chi
// routines and call the starts for the intercept-only model.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"
#include "numeric/constants.h"

struct ProcCtx;

// The MM fit uses the chi family of CHIF= (zchifamily) at two constants:
// c1 for the fit's weight, psi' and rho, c0 for the scale form chi0, the
// family's chi entry. Its rho is Tukey's rhoExpanded form, Yohai's rho.
// The fit functions at u with the MM block's chi type and c1; 0 for a chi
// type without a family. They only read the block.
double zmmwgt(const ProcCtx* ctx, double u);
double zmmdpsi(const ProcCtx* ctx, double u);
double zmmrho(const ProcCtx* ctx, double u);
// The scale form at u with the MM block's chi type and c0; 0 for a chi type
// without a family.
double zmmchi0(const ProcCtx* ctx, double u);

// M scale of n residuals under chi0 with n - rank and the context's beta,
// iterated from 1 (at most maxIter steps, relative tolerance SINGULAR).
// At or below kScaleCollapse: warning 724/78, return code 4 and the MM
// collapse flag; the small scale is still returned.
double zmmscale(ProcCtx* ctx, const double* r);

// The MM fit of one BY group from the start estimates in parmEstimate
// (standardised design scale): 1 done, -1 the scale or the fit collapsed,
// -2 the expectation constant failed.
int32_t zmmfit(ProcCtx* ctx);

// The starts: 0 success; negative for input they cannot fit (the driver then
// ends the group with 724/29 and 1012). Both leave the start estimates in
// parmEstimate on the standardised design scale; zinits also leaves its S
// scale in ctx->scale, zinitlts the null model's location in
// MmBlock::ltsStartLocation when the rank is 1 with an intercept.
int32_t zinitlts(ProcCtx* ctx);
int32_t zinits(ProcCtx* ctx);

// The bias test of the final residuals r1 against the start residuals r0
// at the fixed scale sigma; 1 when the bias is significant. Shows the
// BiasTest table when printing.
int32_t zbiastest(ProcCtx* ctx, const double* r0, const double* r1, double sigma);

// Statistic of the bias test (also for the unit tests): T, P and the
// decision from the two scales and the start residuals, with q the
// critical value.
struct MmBiasResult {
  double t, p;
  int32_t significant;
};
MmBiasResult zbiasstat(const ProcCtx* ctx, const double* r0, int32_t n, double sigma, double s1, double q);
