// The sums the M and MM goodness of fit share: the full model's objective
// and derivative sums, the null objective and the final check of the
// location-only null fit.
#include <cmath>

#include "fitmeasures/fit_measures.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msgarg.h"

FullSums zfullsums(ProcCtx* ctx, double sigma, RhoFn rho, RhoFn dpsi) {
  FullSums s{};
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  KeptReader rd;
  zkeptbeginvalues(&rd, ctx);
  for (int32_t i = 0; i < ctx->nObsUsed; ++i) {
    const KeptObs o = zkeptnextobs(&rd);
    const double u = r[i] / sigma;
    // f psi(u)^2 = (w u)^2 / f: w already carries f once.
    if (w[i] > 0.0) s.psi2 += (w[i] * u) * (w[i] * u) / o.f;
    s.dpsi += o.f * dpsi(ctx, u);
    s.full += o.f * rho(ctx, u);
    if (ctx->noInt) s.nullNoInt += o.f * rho(ctx, (o.y - o.offset) / sigma);
  }
  return s;
}

double zresidobjective(ProcCtx* ctx, double sigma, RhoFn rho) {
  const double* r = ctx->obsResidual;
  double s = 0.0;
  KeptReader rd;
  zkeptbeginvalues(&rd, ctx);
  for (int32_t i = 0; i < ctx->nObsUsed; ++i) {
    const KeptObs o = zkeptnextobs(&rd);
    s += o.f * rho(ctx, r[i] / sigma);
  }
  return s;
}

void znullfitend(ProcCtx* ctx, int32_t iterations, double* finalCrit, int32_t maxIterMsg, int32_t convergedMsg) {
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  double sw = 0.0, swr = 0.0, swrr = 0.0;
  for (int32_t i = 0; i < ctx->nObsUsed; ++i) {
    sw += w[i];
    swr += w[i] * r[i];
    swrr += w[i] * r[i] * r[i];
  }
  bool passed = true;
  if (!(swrr < kFitTiny)) {
    *finalCrit = swr * swr / sw / swrr;
    passed = *finalCrit < ctx->fitLowerBound;
  }
  if (iterations == ctx->maxIter) {
    zwarn(ctx, maxIterMsg, {msgInt(ctx->maxIter)});
  } else if (!passed) {
    zwarn(ctx, msg724::kMNotConverged, {msgDouble(*finalCrit), msgDouble(ctx->fitLowerBound)});
  } else {
    hostMsgIssue(724, convergedMsg);
  }
}

int32_t zgoodfitrun(ProcCtx* ctx, double sigma, RhoFn rho, RhoFn dpsi, bool (*nullFit)(ProcCtx*, double sigma),
                    int32_t labelMsg, const GoodFitOut& out) {
  const FullSums fs = zfullsums(ctx, sigma, rho, dpsi);
  if (ctx->nTestStmts > 0) ctx->testBlock->rhoFull = fs.full;
  if (!ctx->goodFitOn) return 1;

  double sNull = fs.nullNoInt;
  if (!ctx->noInt) {
    if (!nullFit(ctx, sigma)) return -1;
    sNull = zresidobjective(ctx, sigma, rho);
  }
  *out.rhoNull = sNull;
  *out.rhoFull = fs.full;
  const GoodFitStats st = zgoodfitstats(fs.full, sNull, fs.psi2, fs.dpsi, sigma, ctx->parmRank, ctx->nObsUsed);
  *out.rSquare = st.rSquare;
  *out.aicr = st.aicr;
  *out.bicr = st.bicr;
  *out.deviance = st.deviance;
  if (ctx->printOn) zgoodfittable(ctx, labelMsg, st);
  return 1;
}
