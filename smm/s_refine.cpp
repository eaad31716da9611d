// zsrefine: iteratively reweighted least squares from an S estimate, with
// the M scale of the residuals solved afresh in every iteration, and a final
// weighted system that tells how far the fit is from a weighted
// least-squares solution. One pass over the rows per iteration gives the
// residuals, their weights and the weighted cross-products the next solve
// (or the final system) takes.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/msgarg.h"
#include "host/services.h"
#include "mest/m_rows.h"
#include "mest/m_scale.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"
#include "model/model_desc.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"
#include "smm/s_est.h"

namespace {

struct Refine {
  ProcCtx* ctx;
  MFit f;  // p: design columns, n: observations
  const LossFamily* family;
  double c;
};

// The refinement keeps Yohai's weight as a sum of ascending powers.
double weightOf(const Refine& r, double u) {
  if (!r.family) return 0.0;
  const LossFn w = r.family->weightPowers ? r.family->weightPowers : r.family->weight;
  return w(u, zchiconsts(r.c));
}

// One pass over the rows: the residuals of the current estimates (offset
// included) into both residual vectors, with `weights` their weights at
// scale s into the working weights, and the weighted cross-products of
// those residuals and weights into sys, zeroed first, and their sum of w r^2
// into *q. The system is the next iteration's, or the final stage's when the
// iterations end: both take the stored residuals and weights as they are.
void rowPass(Refine& r, const WlsSystem& sys, bool weights, double s, double* q) {
  ProcCtx* ctx = r.ctx;
  zwlszero(sys);
  OneSum sum{0.0};
  zrowpass(ctx, &r.f, &sys, &sum, [&](const WlsSystem& part, OneSum* t, int32_t i, const double* x, const MObs& o) {
    const double ri = o.y - zmfitted(x, ctx->parmEstimate, ctx->parmMap, r.f.p) - o.offset;
    ctx->obsResidual[i] = ri;
    ctx->obsWorkResidual[i] = ri;
    if (weights) ctx->obsWorkWeight[i] = weightOf(r, ri / s) * o.f;
    const double wi = ctx->obsWorkWeight[i];
    zwlsadd(part, x, wi, ri);
    t->v += wi * ri * ri;
  });
  *q = sum.v;
}

// The M scale of the working residuals by the fixed-point step from 1;
// weights do not enter. False when it collapsed (after the warning).
bool scaleStep(Refine& r, double* s) {
  ProcCtx* ctx = r.ctx;
  const MScaleIter it{1.0, static_cast<double>(r.f.n - ctx->parmRank), ctx->chiBeta, ctx->maxIter,
                      ctx->singular, kScaleCollapse, false};
  const LossSums& chi = r.family ? r.family->chiSums : kNoChiSums;
  const int32_t slices = zmscaleonteam(&ctx->taskTeam, r.f.n) ? zslicecount(ctx, &r.f) : 0;
  const MScaleResult m = slices > 0 ? zmscaleslices(ctx, slices, chi, r.c, ctx->obsWorkResidual, r.f.n, it)
                                    : zmscaleiter(chi, r.c, ctx->obsWorkResidual, r.f.n, it);
  if (m.collapsed) {
    zcollapsed(ctx, &ctx->sBlock->scaleCollapsed);
    return false;
  }
  *s = m.scale;
  return true;
}

// The final stage from the last pass's system and sum q: the criterion,
// the refined scale and the end message.
void finalStage(Refine& r, const WlsSystem& sys, double q, int32_t t, double s) {
  ProcCtx* ctx = r.ctx;
  SBlock* b = ctx->sBlock;
  const int32_t p = r.f.p;
  zwlsfresh(sys, ctx->noInt);
  zwlscomplete(sys);
  zwlsstep(sys)[p] = 0.0;
  zwlssweep(sys);

  bool converged = true;
  if (!(q < kRoundoff)) {
    b->finalCrit = -zwlsstep(sys)[p] / q;
    converged = b->finalCrit < ctx->fitLowerBound;
  }
  b->refinedScale = s;
  if (b->quietRefine) return;
  int32_t label;
  if (t == ctx->maxIter) {
    zwarn(ctx, msg724::kSRefineIterLimit, {msgInt(ctx->maxIter)});
    label = msg724::kLabelIterLimit;
  } else if (converged) {
    hostMsgIssue(724, msg724::kSRefineConverged);
    label = msg724::kLabelConverged;
  } else {
    zwarn(ctx, msg724::kSRefineNotConverged, {msgDouble(b->finalCrit), msgDouble(ctx->fitLowerBound)});
    label = msg724::kLabelQuestionable;
  }
  zsfitstatus(ctx, label);
}

}  // namespace

void zsfitstatus(ProcCtx* ctx, int32_t label) {
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, label, &len);
  std::memset(ctx->fitStatus, ' ', sizeof ctx->fitStatus);
  if (text && len > 0) std::memcpy(ctx->fitStatus, text, static_cast<size_t>(len < 12 ? len : 12));
}

void zsrefine(ProcCtx* ctx) { zsrefinerows(ctx, zmdesignrow); }

void zsrefinerows(ProcCtx* ctx, MDesignRowFn row) {
  SBlock* b = ctx->sBlock;
  Refine r{ctx, MFit{}, zchifamily(b->chiFunction[0]), b->k0};
  r.f.p = ctx->designCtx->model->colCount;
  r.f.n = ctx->nObsUsed;
  r.f.designRow = row;
  const int32_t p = r.f.p, n = r.f.n;
  const WlsSystem sys = zwlsof(ctx, p);

  auto* vectors = static_cast<double*>(zfitalloc(ctx, 24 * static_cast<int64_t>(n)));
  ctx->obsResidual = vectors;
  ctx->obsWorkResidual = vectors + n;
  ctx->obsWorkWeight = vectors + 2 * static_cast<int64_t>(n);
  std::memset(ctx->sweepPivotWork, 0, sizeof(double) * static_cast<size_t>(p + 1));
  int32_t t = 0;
  double s = ctx->scale, q = 0.0;
  bool done = ctx->maxIter <= 0;
  // The start residuals and, when there is an iteration, their weights at
  // the start scale.
  rowPass(r, sys, !done, s, &q);
  while (!done) {
    ++t;
    zwlssolve(sys, ctx->parmEstimate);
    const double* step = zwlsstep(sys);
    double d = 0.0, e = 0.0;
    for (int32_t j = 0; j < p; ++j) {
      d += ctx->parmEstimate[j] * ctx->parmEstimate[j];
      e += step[j] * step[j];
    }
    rowPass(r, sys, true, s, &q);
    if (!scaleStep(r, &s)) return;
    if (d < kRoundoff) {
      zcollapsed(ctx, &b->scaleCollapsed);
      break;
    }
    done = std::sqrt(e / d) < ctx->convCoef || t >= ctx->maxIter;
  }
  finalStage(r, sys, q, t, s);
}
