// The raw and consistent LTS scales of the best fit, the 0/1 outlier weights
// by the weighted scale, the standardised residuals, the estimates of every
// design column and the LTSEstimates table.
#include <cmath>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "lts/lts_estimates.h"
#include "lts/lts_fit.h"
#include "model/model_desc.h"

namespace {

// The weights that the block keeps come from the weighted scale; those of
// the first pass only make that scale.
void weights(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  const int32_t n = w->n, p = w->p;
  double* r = w->resid;
  zltsresid(w, w->X, n, o->bestCoef, r);
  double kept = 0, sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (std::fabs(r[i] / o->sLts) < o->cutoff) {
      kept += 1;
      sum += r[i] * r[i];
    }
  }
  double sw;
  if (kept - p <= 0) {
    zwarn(ctx, msg724::kLtsWeightsTooFew);
    sw = o->sLts;
  } else {
    sw = std::sqrt(sum / (kept - p));
  }
  for (int32_t i = 0; i < n; ++i) {
    const double z = r[i] / sw;
    o->stdResiduals[i] = z;
    o->weights[i] = std::fabs(z) < o->cutoff ? 1.0 : 0.0;
  }
  o->wScale = sw;
  ctx->scale = sw;
}

void estimates(ProcCtx* ctx, const LtsBlock* o) {
  const int32_t cols = ctx->designCtx->model->colCount;
  int32_t k = 0;
  for (int32_t j = 0; j < cols; ++j) ctx->parmEstimate[j] = ctx->parmMap[j] < 0 ? 0.0 : o->bestCoef[k++];
}

void estimatesTable(ProcCtx* ctx) {
  const int32_t records = ctx->designCtx->model->effectCount + 2;
  auto* recs = static_cast<ParmEffectRec*>(zfitalloc(ctx, static_cast<int64_t>(records) * sizeof(ParmEffectRec)));
  zparmlabels(ctx, recs);
  zltsestimates(ctx, recs);
}

[[noreturn]] void everySubsetSingular(ProcCtx* ctx) {
  MsgAttr note[] = {attrString(akText, hostStrMsg(724, msg724::kAllSubsetsSingular)), attrChar(akJustify, 'c')};
  zchecked(zsendv(ctx->outManager, omAddNote, note));
  hostMsgIssue(724, msg724::kAllSubsetsSingular);
  zprocabort(ctx, 9999, 0);
}

}  // namespace

int32_t zltsfinal(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  o->rawScale = std::sqrt(w->bestObj / w->h);
  o->sLts = o->rawScale * w->factor;
  o->n = w->n;
  o->p = w->p;
  if (o->sLts < kScaleCollapse) {
    zcollapsed(ctx, &o->scaleCollapsed);
  } else {
    weights(ctx, w);
  }
  estimates(ctx, o);
  estimatesTable(ctx);
  if (o->singularSubsets == o->subsetsDrawn) everySubsetSingular(ctx);
  return 0;
}
