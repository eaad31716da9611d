// Iteratively reweighted least squares in increment form, and the final
// check that decides the fit status.
#include <cmath>
#include <cstring>

#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/msgarg.h"
#include "host/services.h"
#include "mest/final_check.h"
#include "mest/iter_history.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/weight_functions.h"
#include "mest/wls_step.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {

// A relative change; 0/0 is no change.
double relChange(double change, double base) { return change == 0.0 ? 0.0 : std::sqrt(change / base); }

using Sums = CritSums;

// Observation i of the weights pass: its weight (and, with a fixed scale
// after the first iteration, its residual afresh) into the vectors, the sums
// and the system.
void weightRow(ProcCtx* ctx, const MFit* f, const MWeight& wgt, const WlsSystem& sys, Sums* s, int32_t i,
               const double* x, const MObs& o) {
  const MBlock* m = ctx->mBlock;
  double* r = ctx->obsResidual;
  double* w = ctx->obsWorkWeight;
  double ri = r[i];
  if (m->fixedScale && f->iter > 1) {
    ri = o.y - (zmfitted(x, ctx->parmEstimate, ctx->parmMap, f->p) + o.offset);
    if (m->critResid) {
      const double d = ri - r[i];
      s->prevResid += r[i] * r[i];
      s->residChange += d * d;
    }
    r[i] = ri;
    ctx->obsWorkResidual[i] = std::fabs(ri);
  }
  double wi = wgt(ri / m->scale);
  if (ctx->nWeightVars > 0) wi *= o.weight;
  if (ctx->nFreqVars > 0) wi *= o.freq;
  s->prevWeight += w[i] * w[i];
  if (m->critWeight) {
    const double d = wi - w[i];
    s->weightChange += d * d;
  }
  w[i] = wi;
  zwlsadd(sys, x, wi, ri);
}

// The weights pass of one iteration; fills the system and the sums.
void weightsPass(ProcCtx* ctx, MFit* f, const WlsSystem& sys, Sums* s) {
  const MWeight wgt = zmweightof(ctx);
  zrowpass(ctx, f, &sys, s, [ctx, f, &wgt](const WlsSystem& part, Sums* sums, int32_t i, const double* x, const MObs& o) {
    weightRow(ctx, f, wgt, part, sums, i, x, o);
  });
}

bool converged(const ProcCtx* ctx, const MFit* f, const Sums& s) {
  const MBlock* m = ctx->mBlock;
  if (f->iter == 1) return false;
  if (m->critResid) return relChange(s.residChange, s.prevResid) < ctx->convResid;
  if (m->critWeight) return relChange(s.weightChange, s.prevWeight) < ctx->convWeight;
  const double* inc = ctx->sscp + zpacksize(f->p);
  const double* b = ctx->parmEstimate;
  double num = 0.0, den = 0.0;
  for (int32_t k = 0; k < f->p; ++k) {
    num += inc[k] * inc[k];
    den += b[k] * b[k];
  }
  return relChange(num, den) < ctx->convCoef;
}

}  // namespace

int32_t zmiterate(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  const WlsSystem sys = zwlsof(ctx, f->p);
  bool done = false;
  f->iter = 0;
  while (!done && f->iter < ctx->maxIter) {
    ++f->iter;
    f->singularMark = 0;
    Sums s{};
    zwlszero(sys);
    weightsPass(ctx, f, sys, &s);
    f->singularMark = zwlssolve(sys, ctx->parmEstimate);
    if (!m->fixedScale) {
      if (m->critResid) zmresiduals(ctx, f, &s.prevResid, &s.residChange);
      else zmresiduals(ctx, f, nullptr, nullptr);
      zmupdatescale(ctx, f);
    }
    if (f->historyOpen) {
      ctx->iterRows = f->iter;
      ziterrow(ctx, zmrho);
    }
    if (m->scaleCollapsed) return 1;
    if (s.prevWeight == 0.0) {
      hostMsgIssue(724, m->fixedScale ? msg724::kZeroWeightsFixedScale : msg724::kZeroWeights);
      return -2;
    }
    zkeepcritsums(m, s.prevResid, s.residChange, s.prevWeight, s.weightChange);
    done = converged(ctx, f, s);
  }
  return 0;
}

void zmfinalcheck(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  const int32_t p = f->p;
  const bool met = zwlsfinalcheck(ctx, f, ctx->obsResidual, ctx->obsWorkWeight, WlsForm::kFit, &m->finalCrit);
  const char* status = ctx->sweepStatus;

  int32_t label;
  if (f->iter == ctx->maxIter) {
    zwarn(ctx, msg724::kMIterLimit, {msgInt(ctx->maxIter)});
    label = msg724::kLabelIterLimit;
  } else if (!met) {
    zwarn(ctx, msg724::kMNotConverged, {msgDouble(m->finalCrit), msgDouble(ctx->fitLowerBound)});
    label = msg724::kLabelQuestionable;
  } else if (f->singularMark == 0) {
    hostMsgIssue(724, msg724::kMConverged);
    label = msg724::kLabelConverged;
  } else {
    // The estimates of the pivots the final sweep could not take are void.
    // (Zeroing every pivot that shares the marked pivot's status would wipe
    // the swept ones when the final sweep took the marked pivot.)
    for (int32_t k = 0; k < p; ++k)
      if (status[k] == '0') ctx->parmEstimate[k] = 0.0;
    zwarn(ctx, msg724::kSingularPivots);
    label = msg724::kLabelQuestionable;
  }
  zmfitstatus(ctx, label);
}
