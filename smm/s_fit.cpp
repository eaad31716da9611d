// zsest: S estimation of one BY group. The sizes and the subset size, the
// tuning constant, efficiency and beta of the chi, the SProfile factoid,
// the search over standardised data rows, the refinement, the estimates on
// the data scale, their covariance and the parameter tables.
#include <cmath>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/msgarg.h"
#include "host/strings.h"
#include "mest/m_pending.h"
#include "mest/expectations.h"
#include "model/model_desc.h"
#include "numeric/constants.h"
#include "numeric/distributions.h"
#include "numeric/normal.h"
#include "smm/s_est.h"

namespace {

// The subset size of this fit: SUBSETSIZE= as given, p when absent or (after
// the warning) below p. The option itself is kept, so that a BY group of
// another rank derives its own.
int32_t subsetSize(ProcCtx* ctx, const SBlock* b, int32_t p) {
  const int32_t given = b->subsetSize;
  if (given < 0) return p;
  if (given < p) {
    zwarn(ctx, msg724::kSubsetSizeTooSmall, {msgInt(given), msgInt(p)});
    return p;
  }
  return given;
}

// The tuning constant of an efficiency from chi-square and F quantiles.
double tuningOfEfficiency(int32_t chi, double e) {
  double q2 = 0, q3 = 0, q4 = 0, f22 = 0, f77 = 0;
  zchisqquant(e, 2.0, &q2);
  zchisqquant(e, 3.0, &q3);
  zchisqquant(e, 4.0, &q4);
  zfquant(e, 2.0, 2.0, &f22);
  zfquant(e, 7.0, 7.0, &f77);
  if (chi == kChiYohai)
    return 0.0238 + 0.12413 * q2 - 0.68842 * q3 + 0.59891 * q4 + 4.14e-06 * f22 - 0.00267 * f77;
  return 0.07955 - 0.10426 * q2 - 1.34641 * q3 + 1.38632 * q4 - 0.00017506 * f22 + 0.68758 * f77;
}

// c, the efficiency and beta; false when an expectation failed.
bool constants(ProcCtx* ctx, SBlock* b) {
  const LossFamily* family = zchifamily(b->chiFunction[0]);
  if (!b->k0Tuning) {
    double e = b->eff;
    if (e < 0.001 || e > 0.999) {
      hostMsgIssue(724, msg724::kEffOutOfRange, {msgDouble(e)});
      e = 0.85;
    }
    b->k0 = tuningOfEfficiency(b->chiFunction[0], e);
    ctx->sEfficiency = b->eff;
  } else {
    if (zexpectefficiency(ctx, family, b->k0, &ctx->sEfficiency) < 0) return false;
    b->eff = ctx->sEfficiency;
  }
  return zexpectbeta(ctx, family ? family->chi : nullptr, zchiconsts(b->k0), &ctx->chiBeta) >= 0;
}

void allSingular(ProcCtx* ctx) {
  MsgAttr note[] = {attrString(akText, hostStrMsg(724, 174)), attrChar(akJustify, 'c')};
  zchecked(zsendv(ctx->outManager, omAddNote, note));
  hostMsgIssue(724, msg724::kAllSubsetsSingular);
  zprocabort(ctx, 9999, 0);
}

// The search scale, or the refined one when it is smaller.
double refine(ProcCtx* ctx, SBlock* b, double scale, MDesignRowFn row) {
  b->refinedTaken = 0;
  if (!b->refine || b->scaleCollapsed) return scale;
  b->scale = ctx->scale = scale;
  zsrefinerows(ctx, row);
  if (b->scaleCollapsed) return scale;
  if (b->refinedScale < scale) {
    b->refinedTaken = 1;
    return b->refinedScale;
  }
  hostMsgIssue(724, msg724::kSRefineNoGain);
  return scale;
}

}  // namespace

int32_t zsest(ProcCtx* ctx) { return zsestrows(ctx, zmdesignrow); }

int32_t zsestrows(ProcCtx* ctx, MDesignRowFn row) {
  SBlock* b = ctx->sBlock;
  b->pivotTol = kRoundoff1000;
  b->subsetsDrawn = b->singularSubsets = 0;
  b->scaleCollapsed = 0;
  const double z = znormquant(1.0 - ctx->alpha / 2.0);
  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  const int32_t cols = ctx->designCtx->model->colCount;
  ctx->nDesignCols = cols;

  if (n <= 2 * p) {
    hostMsgIssue(724, msg724::kTooFewObsForParms, {msgInt(n), msgInt(p)});
    zsfitstatus(ctx, 175);
    return -1;
  }
  if (p < 1) {
    hostMsgIssue(724, msg724::kNoParmToEstimate, {msgInt(p)});
    zsfitstatus(ctx, 176);
    return -2;
  }
  const int32_t h = subsetSize(ctx, b, p);
  b->fitSubsetSize = h;
  const int32_t candidates = zscandidates(b->nrepRule, b->nrep, p);
  zsworkarrays(ctx, b, n, p, h < n ? h : n);
  zsdatarows(ctx, b, p, row);

  if (!constants(ctx, b)) {
    zsfitstatus(ctx, 175);
    return -1;
  }
  const SSearchRole role{"Vorn.Durafit.SProfile", "SProfile", 203, true, true, msg724::kSSubsetsSingular, true,
                         false};
  double scale = 0.0;
  if (zssearchfit(ctx, b, n, p, h, candidates, role, &scale) != 0) return -1;
  if (b->singularSubsets == b->subsetsDrawn) allSingular(ctx);

  for (int32_t j = 0; j < cols; ++j) ctx->parmEstimate[j] = ctx->parmMap[j] < 0 ? 0.0 : b->best[ctx->parmMap[j]];
  scale = refine(ctx, b, scale, row);
  MFit f{};
  f.p = cols;
  f.n = n;
  zmmapback(ctx, &f);
  b->scale = ctx->scale = scale;

  if ((ctx->covbOn || ctx->corrbOn || ctx->covoutOn) && !b->refine) {
    zwarn(ctx, msg724::kSNoCovarianceNorefine);
  }
  if (!b->refine) zsnocovariance(ctx, false);
  else if (b->scaleCollapsed) zsnocovariance(ctx, true);
  else zscovariance(ctx, z, row);
  zmparmtables(ctx);

  if (b->scaleCollapsed) {
    zwarn(ctx, msg724::kSExactOrCollapsed);
    return -3;
  }
  zsfitstatus(ctx, 177);
  return 0;
}
