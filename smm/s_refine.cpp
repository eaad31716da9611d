// zsrefine: iteratively reweighted least squares from an S estimate, with
// the M scale of the residuals solved afresh in every iteration, and a final
// weighted pass that tells how far the fit is from a weighted least-squares
// solution.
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
#include "model/model_desc.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"
#include "smm/s_est.h"

namespace {



struct Refine {
  ProcCtx* ctx;
  MFit f;  // p: design columns, n: observations
  const SChiFamily* family;
  double c;
};

double weightOf(const Refine& r, double u) { return r.family ? r.family->weight(r.c, u) : 0.0; }

void zeroSystem(ProcCtx* ctx, int32_t p) {
  std::memset(ctx->sscp, 0, sizeof(double) * static_cast<size_t>(zpacksize(p + 1)));
  std::memset(ctx->sweepTol, 0, sizeof(double) * static_cast<size_t>(p + 1));
}

// A(j, l) += w x_j x_l and g_j += w r x_j over the non-aliased columns.
void accumulate(ProcCtx* ctx, int32_t p, double w, double r) {
  const double* x = ctx->designRow;
  const int32_t* map = ctx->parmMap;
  for (int32_t j = 0; j < p; ++j) {
    if (map[j] < 0) continue;
    const double wx = w * x[j];
    double* row = ctx->sscp + zpacksize(j);
    for (int32_t l = 0; l <= j; ++l)
      if (map[l] >= 0) row[l] += wx * x[l];
    ctx->sweepTol[j] += w * r * x[j];
  }
}

// Row p of A := g, then g := the pivot tolerances.
void completeSystem(ProcCtx* ctx, int32_t p) {
  double* rowP = ctx->sscp + zpacksize(p);
  for (int32_t j = 0; j < p; ++j) rowP[j] = ctx->sweepTol[j];
  zmtolerances(ctx, p);
}

void sweep(ProcCtx* ctx, int32_t p) {
  char* status = ctx->sweepStatus;
  for (int32_t j = 0; j < p; ++j)
    if (status[j] != '*') hostSweepPivot(ctx->sscp, j, p + 1, status, ctx->sweepPivotWork, ctx->sweepTol[j]);
}

// Residuals of the current estimates (offset included) into both residual
// vectors; with `weights`, their weights at scale s into the working weights.
void residualPass(Refine& r, bool weights, double s) {
  ProcCtx* ctx = r.ctx;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &r.f, kRowsStandardised);
  for (int32_t i = 0; i < r.f.n; ++i) {
    zmrowsnext(&rows, &o);
    const double ri = o.y - zmfitted(ctx->designRow, ctx->parmEstimate, ctx->parmMap, r.f.p) - o.offset;
    ctx->obsResidual[i] = ri;
    ctx->obsWorkResidual[i] = ri;
    if (weights) ctx->obsWorkWeight[i] = weightOf(r, ri / s) * o.f;
  }
}

// The weighted cross-products of one iteration; the first takes its weights
// from the start residuals and the start scale.
void weightedPass(Refine& r, bool first, double s) {
  ProcCtx* ctx = r.ctx;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &r.f, kRowsStandardised);
  for (int32_t i = 0; i < r.f.n; ++i) {
    zmrowsnext(&rows, &o);
    const double ri = ctx->obsWorkResidual[i];
    if (first) ctx->obsWorkWeight[i] = weightOf(r, ri / s) * o.f;
    accumulate(ctx, r.f.p, ctx->obsWorkWeight[i], ri);
  }
}

// The M scale of the working residuals by the fixed-point step from 1;
// weights do not enter. False when it collapsed (after the warning).
bool scaleStep(Refine& r, double* s) {
  ProcCtx* ctx = r.ctx;
  const double dof = static_cast<double>(r.f.n - ctx->parmRank);
  double sigma = 1.0;
  for (int32_t m = 0; m < ctx->maxIter; ++m) {
    const double old = sigma;
    const double sum = r.family ? r.family->form.scaleSum(ctx->obsWorkResidual, r.f.n, old, r.c) : 0.0;
    sigma = std::sqrt(sum / dof / ctx->chiBeta);
    if (sigma < kScaleCollapse) {
      zcollapsed(ctx, &ctx->sBlock->scaleCollapsed);
      return false;
    }
    if (std::fabs(sigma - old) / sigma < ctx->singular) break;
  }
  *s = sigma;
  return true;
}

// The final weighted pass over the stored residuals and weights, the
// criterion, the refined scale and the end message.
void finalStage(Refine& r, int32_t t, double s) {
  ProcCtx* ctx = r.ctx;
  SBlock* b = ctx->sBlock;
  const int32_t p = r.f.p;
  zeroSystem(ctx, p);
  std::memset(ctx->sweepStatus, '0', static_cast<size_t>(p) + 1);
  double q = 0.0;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &r.f, kRowsStandardised);
  for (int32_t i = 0; i < r.f.n; ++i) {
    zmrowsnext(&rows, &o);
    const double ri = ctx->obsWorkResidual[i], wi = ctx->obsWorkWeight[i];
    accumulate(ctx, p, wi, ri);
    q += wi * ri * ri;
  }
  completeSystem(ctx, p);
  ctx->sscp[zpacksize(p) + p] = 0.0;
  if (ctx->noInt) ctx->sweepStatus[0] = '*';
  sweep(ctx, p);

  bool converged = true;
  if (!(q < kRoundoff)) {
    b->finalCrit = -ctx->sscp[zpacksize(p) + p] / q;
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
  Refine r{ctx, MFit{}, zschifamily(b->chiFunction[0]), b->k0};
  r.f.p = ctx->designCtx->model->colCount;
  r.f.n = ctx->nObsUsed;
  r.f.designRow = row;
  const int32_t p = r.f.p, n = r.f.n;

  auto* vectors = static_cast<double*>(zfitalloc(ctx, 24 * static_cast<int64_t>(n)));
  ctx->obsResidual = vectors;
  ctx->obsWorkResidual = vectors + n;
  ctx->obsWorkWeight = vectors + 2 * static_cast<int64_t>(n);
  std::memset(ctx->sweepPivotWork, 0, sizeof(double) * static_cast<size_t>(p + 1));
  residualPass(r, false, 0.0);

  int32_t t = 0;
  double s = ctx->scale;
  bool done = ctx->maxIter <= 0;
  while (!done) {
    ++t;
    zeroSystem(ctx, p);
    weightedPass(r, t == 1, s);
    completeSystem(ctx, p);
    // Our sweep takes a '1' pivot back: a status left from the pass before
    // would undo that pivot on the fresh matrix.
    for (int32_t j = 0; j < p; ++j)
      if (ctx->sweepStatus[j] != '*') ctx->sweepStatus[j] = '0';
    sweep(ctx, p);
    const double* step = ctx->sscp + zpacksize(p);
    for (int32_t j = 0; j < p; ++j)
      if (ctx->sweepStatus[j] != '*') ctx->parmEstimate[j] += step[j];
    residualPass(r, true, s);
    if (!scaleStep(r, &s)) return;

    double d = 0.0, e = 0.0;
    for (int32_t j = 0; j < p; ++j) {
      d += ctx->parmEstimate[j] * ctx->parmEstimate[j];
      e += step[j] * step[j];
    }
    if (d < kRoundoff) {
      zcollapsed(ctx, &b->scaleCollapsed);
      break;
    }
    done = std::sqrt(e / d) < ctx->convCoef || t >= ctx->maxIter;
  }
  finalStage(r, t, s);
}
