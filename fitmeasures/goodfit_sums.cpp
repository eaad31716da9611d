// The sums the M and MM goodness of fit share: the full model's objective
// and derivative sums, the null objective and the final check of the
// location-only null fit.
#include <cmath>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msgarg.h"
#include "mest/row_slices.h"

namespace {

// The three sums of the final check.
struct CheckSums {
  double sw, swr, swrr;
  CheckSums& operator+=(const CheckSums& o) {
    sw += o.sw;
    swr += o.swr;
    swrr += o.swrr;
    return *this;
  }
};

}  // namespace

// Needs obsResidual and obsWorkWeight to still hold the full fit. The null sum is filled under
// NOINT alone, where the null model predicts nothing but the offset, so y - offset is its residual
// and no null fit is needed.
FullSums zfullsums(ProcCtx* ctx, double sigma, RhoFn rho, RhoFn dpsi) {
  FullSums s{};
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  const int32_t slices = zfitslices(ctx);
  ObsValues obs(ctx, slices);
  zslicepass(ctx, slices, ctx->nObsUsed, &s, [&](FullSums* t, int32_t i) {
    // Read before any test on w[i]: in a serial pass the reader moves on by one observation per
    // call, so a skipped call would pair later residuals with the wrong values.
    const MObs o = obs(i);
    const double u = r[i] / sigma;
    // f psi(u)^2 = (w u)^2 / f: w already carries f once.
    if (w[i] > 0.0) t->psi2 += (w[i] * u) * (w[i] * u) / o.f;
    t->dpsi += o.f * dpsi(ctx, u);
    t->full += o.f * rho(ctx, u);
    if (ctx->noInt) t->nullNoInt += o.f * rho(ctx, (o.y - o.offset) / sigma);
  });
  return s;
}

double zresidobjective(ProcCtx* ctx, double sigma, RhoFn rho) {
  const double* r = ctx->obsResidual;
  OneSum s{0.0};
  const int32_t slices = zfitslices(ctx);
  ObsValues obs(ctx, slices);
  zslicepass(ctx, slices, ctx->nObsUsed, &s,
             [&](OneSum* t, int32_t i) { t->v += obs(i).f * rho(ctx, r[i] / sigma); });
  return s.v;
}

// Measures how much of the weighted sum of squares one more shift of the centre would remove,
// swr^2 / sw. With weights 1, 1 and residuals 1, 3 the sums are 2, 4 and 10, and the criterion is
// 16 / 2 / 10 = 0.8, far from converged.
void znullfitend(ProcCtx* ctx, int32_t iterations, double* finalCrit, int32_t maxIterMsg, int32_t convergedMsg) {
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  CheckSums c{};
  zslicepass(ctx, zfitslices(ctx), ctx->nObsUsed, &c, [&](CheckSums* t, int32_t i) {
    t->sw += w[i];
    t->swr += w[i] * r[i];
    t->swrr += w[i] * r[i] * r[i];
  });
  const double sw = c.sw, swr = c.swr, swrr = c.swrr;
  bool passed = true;
  // Residuals that vanish pass without the division, and *finalCrit then keeps the value it had.
  if (!(swrr < kFitTiny)) {
    *finalCrit = swr * swr / sw / swrr;
    passed = *finalCrit < ctx->fitLowerBound;
  }
  // The iteration limit takes precedence over the outcome of the check.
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
  // Stored before the early return, since the Rho test needs the full objective even when no
  // goodness of fit was asked for.
  if (ctx->nTestStmts > 0) ctx->testBlock->rhoFull = fs.full;
  if (!ctx->goodFitOn) return 1;

  double sNull = fs.nullNoInt;
  if (!ctx->noInt) {
    // The full sums must be taken before this call: afterwards the stored residuals are read as
    // those of the null model. On failure the outputs stay unwritten.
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
