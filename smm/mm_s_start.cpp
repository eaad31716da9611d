// zinits: the S start of MM estimation (INITEST=S): the subset search of S
// estimation on the S block and its refinement, handing the MM fit the S
// estimates on the standardised design scale and the S scale.
#include "frame/lifecycle/lifecycle.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/msgarg.h"
#include "host/pool.h"
#include "host/strings.h"
#include "mest/expectations.h"
#include "model/model_desc.h"
#include "numeric/constants.h"
#include "smm/mm.h"
#include "smm/s_est.h"

namespace {

void releasePool(SBlock* b) {
  if (b->pool) hostPoolDestroy(b->pool);
  b->pool = nullptr;
}

// The efficiency and beta of the S chi at c (not the MM block's chi0);
// false when one failed.
bool constants(ProcCtx* ctx, SBlock* b) {
  const LossFamily* f = zchifamily(b->chiFunction[0]);
  if (zexpectefficiency(ctx, f, b->k0, &ctx->sEfficiency) < 0) return false;
  b->eff = ctx->sEfficiency;
  return zexpectbeta(ctx, f ? f->chi : nullptr, zchiconsts(b->k0), &ctx->chiBeta) >= 0;
}

// The refinement from the search scale s; the scale handed on.
double refine(ProcCtx* ctx, SBlock* b, double s) {
  b->refinedTaken = 0;
  if (!b->refine) return s;
  if (!b->scaleCollapsed) {
    b->scale = ctx->scale = s;
    zsrefine(ctx);
  }
  if (!b->scaleCollapsed && s > b->refinedScale) {
    b->refinedTaken = 1;
    return b->refinedScale;
  }
  if (!b->scaleCollapsed) {
    zwarn(ctx, msg724::kSRefineNoGain);
  }
  return s;
}

}  // namespace

int32_t zinits(ProcCtx* ctx) {
  SBlock* b = ctx->sBlock;
  b->scaleCollapsed = 0;
  b->singularSubsets = b->subsetsDrawn = 0;
  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  if (n <= 2 * p) {
    hostMsgIssue(724, msg724::kTooFewObsForParms, {msgInt(n), msgInt(p)});
    return -1;
  }
  if (p < 1) {
    hostMsgIssue(724, msg724::kNoParmToEstimate, {msgInt(p)});
    return -2;
  }
  // SUBSETSIZE= as given, else the rank of this fit; the null-model call of
  // the goodness of fit draws as many rows as its group's fit did.
  int32_t h = b->subsetSize < 0 ? p : b->subsetSize;
  if (ctx->locationOnly && b->fitSubsetSize > 0) h = b->fitSubsetSize;
  b->fitSubsetSize = h;
  const int32_t candidates = zscandidates(b->nrepRule, b->nrep, p);
  b->pivotTol = kRoundoff1000;
  zsworkarrays(ctx, b, n, p, h < n ? h : n);
  zsdatarows(ctx, b, p);

  if (!constants(ctx, b)) {
    releasePool(b);
    return -3;
  }
  const SSearchRole role{"Vorn.Durafit.InitSProfile", "InitSProfile", 218, ctx->printOn != 0, false,
                         msg724::kSStartSingular, false, true};
  double s = 0.0;
  if (zssearchfit(ctx, b, n, p, h, candidates, role, &s) != 0) return -1;

  const int32_t cols = ctx->designCtx->model->colCount;
  int32_t placed = 0;
  for (int32_t j = 0; j < cols; ++j) {
    if (ctx->locationOnly && placed == p) break;
    const int32_t k = ctx->parmMap[j];
    if (k < 0) {
      ctx->parmEstimate[j] = 0.0;
    } else if (k < p) {
      ctx->parmEstimate[j] = b->best[k];
      ++placed;
    }
  }
  s = refine(ctx, b, s);
  b->scale = ctx->scale = s;

  if (b->singularSubsets == b->subsetsDrawn) {
    MsgAttr note[] = {attrString(akText, hostStrMsg(724, 174)), attrChar(akJustify, 'c')};
    zchecked(zsendv(b->outManager ? b->outManager : ctx->outManager, omAddNote, note));
    hostMsgIssue(724, msg724::kAllSubsetsSingular);
    zprocabort(ctx, 9999, 0);
  }
  hostMsgIssue(724, msg724::kSStartComputed);
  releasePool(b);
  return 0;
}
