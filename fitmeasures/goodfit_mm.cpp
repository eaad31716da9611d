// zgoodfitmm: R-Square, AICR, BICR and Deviance of an MM fit against its
// null model (no parameters under NOINT, else the location-only model,
// fitted here by M estimation with the MM chi at the MM scale, from the
// location the MM start finds for it).
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msgarg.h"
#include "mest/row_slices.h"
#include "smm/mm.h"

namespace {

// The start location of the null model from the MM start of the
// location-only model; the fit's rank, first estimate, printing and
// refinement switch are put back on every path.
bool nullStart(ProcCtx* ctx, double* mu0) {
  MmBlock* mm = ctx->mmBlock;
  const int32_t n = ctx->nObsUsed;
  std::memset(ctx->obsWorkResidual, 0, 8 * static_cast<size_t>(n));
  std::memset(ctx->obsResidual, 0, 8 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ctx->obsWorkWeight[i] = 1.0;
  const int32_t rank = ctx->parmRank;
  const double first = ctx->parmEstimate[0];
  const uint8_t print = ctx->printOn;
  ctx->parmRank = 1;
  ctx->locationOnly = 1;
  ctx->printOn = 0;
  int32_t rc;
  if (mm->sStart) {
    const uint8_t refine = ctx->sBlock->refine;
    ctx->sBlock->refine = 0;
    rc = zinits(ctx);
    ctx->sBlock->refine = refine;
    *mu0 = ctx->parmEstimate[0];
  } else {
    ctx->oncePerRun = 0;
    rc = zinitlts(ctx);
    *mu0 = mm->ltsStartLocation;
  }
  ctx->printOn = print;
  ctx->parmRank = rank;
  ctx->parmEstimate[0] = first;
  ctx->locationOnly = 0;
  return rc >= 0;
}

// A convergence sum that vanishes: the null residuals or weights no longer
// move, which for a fixed scale means the scale has collapsed.
bool degenerate(ProcCtx* ctx) {
  zcollapsed(ctx, &ctx->mmBlock->scaleCollapsed);
  return true;
}

// The location-only M fit at the fixed scale sigma from mu0; leaves the
// residuals of the location before the last update in obsResidual.
void nullFit(ProcCtx* ctx, double mu, double sigma) {
  MmBlock* mm = ctx->mmBlock;
  const int32_t n = ctx->nObsUsed;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  const int32_t slices = zfitslices(ctx);
  bool done = false;
  int32_t k = 0;
  while (!done && k < ctx->maxIter) {
    ++k;
    WeightSums t{};
    ObsValues obs(ctx, slices);
    zslicepass(ctx, slices, n, &t, [&](WeightSums* s, int32_t i) {
      const MObs o = obs(i);
      const double e = o.y - (mu + o.offset);
      const double wNew = o.f * zmmwgt(ctx, e / sigma);
      if (mm->critWeight) {
        s->crit.prevWeight += w[i] * w[i];
        s->crit.weightChange += (wNew - w[i]) * (wNew - w[i]);
      }
      if (mm->critResid) {
        s->crit.prevResid += r[i] * r[i];
        s->crit.residChange += (e - r[i]) * (e - r[i]);
      }
      w[i] = wNew;
      r[i] = wr[i] = e;
      s->sw += wNew;
      s->swr += wNew * e;
    });
    const double prevResid = t.crit.prevResid, residChange = t.crit.residChange;
    const double prevWeight = t.crit.prevWeight, weightChange = t.crit.weightChange, sw = t.sw, swr = t.swr;
    const double delta = sw > kFitTiny ? swr / sw : 0.0;
    zkeepcritsums(mm, prevResid, residChange, prevWeight, weightChange);
    if (k == 1 && mm->critResid) {
      done = false;
    } else if (mu == 0.0) {
      done = true;
    } else if (mm->critResid) {
      done = prevResid < kFitTiny ? degenerate(ctx) : std::sqrt(residChange / prevResid) < ctx->convResid;
    } else if (mm->critWeight) {
      done = prevWeight < kFitTiny ? degenerate(ctx) : std::sqrt(weightChange / prevWeight) < ctx->convWeight;
    } else {
      done = std::fabs(delta / mu) < ctx->convCoef;
    }
    mu += delta;
  }

  znullfitend(ctx, k, &mm->finalCrit, msg724::kGoodfitMmIterLimit, msg724::kGoodfitMmConverged);
}

}  // namespace

int32_t zgoodfitmm(ProcCtx* ctx) {
  MmBlock* mm = ctx->mmBlock;
  const auto null = [](ProcCtx* c, double sigma) {
    double mu0 = 0.0;
    if (!nullStart(c, &mu0)) return false;
    nullFit(c, mu0, sigma);
    return true;
  };
  return zgoodfitrun(ctx, mm->scale, zmmrho, zmmdpsi, null, 147,
                     GoodFitOut{&mm->rhoNull, &mm->rhoFull, &mm->rSquare, &mm->aicr, &mm->bicr, &mm->deviance});
}
