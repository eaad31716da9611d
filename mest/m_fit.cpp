// zmfit: M estimation of one BY group, on standardised design columns, with
// the estimates mapped back to the data scale at the end.
#include "mest/m_fit.h"

#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "mest/cov_scale.h"
#include "mest/iter_history.h"
#include "mest/m_pending.h"
#include "mest/m_rows.h"
#include "mest/weight_functions.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/normal.h"
#include "numeric/packed_size.h"

namespace {

// The work block: A, then seven vectors of p + 1 (right-hand side, sweep
// work, estimates, map, standard errors, lower and upper limits).
void allocate(ProcCtx* ctx, MFit* f) {
  const int64_t q = f->p + 1;
  double* block = static_cast<double*>(zfitalloc(ctx, (zpacksize(q) + 7 * q) * 8));
  ctx->sscp = block;
  double* v = block + zpacksize(q);
  ctx->sweepTol = v;
  ctx->sweepPivotWork = v + q;
  ctx->parmEstimate = v + 2 * q;
  // The int32 map sits in a slot of q doubles, so the vectors behind it stay aligned for doubles.
  ctx->parmMap = reinterpret_cast<int32_t*>(v + 3 * q);
  ctx->parmStdErr = v + 4 * q;
  ctx->parmLowerCL = v + 5 * q;
  ctx->parmUpperCL = v + 6 * q;
  ctx->sweepStatus = static_cast<char*>(zfitalloc(ctx, q));
  // Three vectors of n doubles. The widening comes before the multiplication because 24 * n passes
  // the int32 range from 89,478,486 rows on.
  double* obs = static_cast<double*>(zfitalloc(ctx, 24 * static_cast<int64_t>(f->n)));
  ctx->obsWorkResidual = obs;
  ctx->obsResidual = obs + f->n;
  ctx->obsWorkWeight = obs + 2 * static_cast<int64_t>(f->n);
}

}  // namespace

void zmmapback(ProcCtx* ctx, MFit* f) { zestdatascale(ctx, f->p, ctx->parmEstimate, nullptr); }

int32_t zmfitstages(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  f->p = ctx->designCtx->model->colCount;
  f->n = ctx->nObsUsed;
  ctx->nDesignCols = f->p;
  f->qMedian = znormquant(0.75);
  // An alpha of 0.05 gives the 0.975 quantile, about 1.96.
  f->zAlpha = znormquant(1.0 - ctx->alpha / 2.0);
  f->historyOpen = 0;
  // Sizes come from f->p and f->n, so both must be set by now.
  allocate(ctx, f);

  zmlsstart(ctx, f);
  if (ctx->inestSet) zinestread(ctx);
  // The start scale reads these residuals, so they are taken after the last step that can set the
  // starting estimates.
  zmresiduals(ctx, f, nullptr, nullptr);

  const int32_t start = zmstartscale(ctx, f);
  if (start == -2) return -2;
  // A collapsed start (1) skips the iterations but still goes through the mapping and the limits
  // below.
  if (start == 0) {
    if (ctx->itprintOn && ctx->printOn) {
      ziterhistopen(ctx, zmrho);
      f->historyOpen = 1;
    }
    const int32_t rc = zmiterate(ctx, f);
    if (rc == -2) return -2;
    if (rc == 0) zmfinalcheck(ctx, f);
  }

  const bool collapsed = m->scaleCollapsed;
  // On a collapse zmnocovariance copies parmEstimate into both limits, so mapping later would
  // leave those on the standardised scale.
  zmmapback(ctx, f);
  if (collapsed) zmnocovariance(ctx, f, true);
  else zmcovariance(ctx, f);
  ctx->scale = m->scale;
  ctx->scaleDF = m->fixedScale ? 0.0 : 1.0;
  if (f->historyOpen && !collapsed) ziterhistclose(ctx);
  return collapsed ? -1 : 1;
}

// A collapsed fit (-1) still gets its parameter tables; only -2 returns without them.
int32_t zmfit(ProcCtx* ctx) {
  MFit f{};
  f.designRow = zmdesignrow;
  const int32_t rc = zmfitstages(ctx, &f);
  if (rc == -2) return rc;
  zmparmtables(ctx);
  return rc;
}
