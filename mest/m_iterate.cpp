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
#include "mest/iter_history.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/weight_functions.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {



void zeroSystem(ProcCtx* ctx, int32_t p) {
  std::memset(ctx->sscp, 0, static_cast<size_t>(zpacksize(p + 1)) * sizeof(double));
  std::memset(ctx->sweepTol, 0, static_cast<size_t>(p + 1) * sizeof(double));
}

// A[j][k] += w x_j x_k and rhs[j] += w r x_j over the non-aliased columns.
void accumulate(ProcCtx* ctx, int32_t p, double w, double r) {
  const double* x = ctx->designRow;
  const int32_t* map = ctx->parmMap;
  double* a = ctx->sscp;
  double* rhs = ctx->sweepTol;
  for (int32_t j = 0; j < p; ++j) {
    if (map[j] < 0) continue;
    const double wx = w * x[j];
    double* row = a + zpacksize(j);
    for (int32_t k = 0; k <= j; ++k)
      if (map[k] >= 0) row[k] += wx * x[k];
    rhs[j] += w * r * x[j];
  }
}

// Row p := rhs, then the tolerances into rhs.
void completeSystem(ProcCtx* ctx, int32_t p) {
  double* rowP = ctx->sscp + zpacksize(p);
  for (int32_t j = 0; j < p; ++j) rowP[j] = ctx->sweepTol[j];
  zmtolerances(ctx, p);
}

// A relative change; 0/0 is no change.
double relChange(double change, double base) { return change == 0.0 ? 0.0 : std::sqrt(change / base); }

struct Sums {
  double prevResid, residChange, prevWeight, weightChange;
};

// The weights pass of one iteration; fills the system and the sums.
void weightsPass(ProcCtx* ctx, MFit* f, Sums* s) {
  const MBlock* m = ctx->mBlock;
  const int32_t p = f->p;
  const bool recompute = m->fixedScale && f->iter > 1;
  const double sigma = m->scale;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < f->n; ++i) {
    zmrowsnext(&rows, &o);
    double ri = r[i];
    if (recompute) {
      ri = o.y - (zmfitted(ctx->designRow, ctx->parmEstimate, ctx->parmMap, p) + o.offset);
      if (m->critResid) {
        const double d = ri - r[i];
        s->prevResid += r[i] * r[i];
        s->residChange += d * d;
      }
      r[i] = ri;
      wr[i] = ri;
    }
    double wi = zmwgt(ctx, ri / sigma);
    if (ctx->nWeightVars > 0) wi *= o.weight;
    if (ctx->nFreqVars > 0) wi *= o.freq;
    s->prevWeight += w[i] * w[i];
    if (m->critWeight) {
      const double d = wi - w[i];
      s->weightChange += d * d;
    }
    w[i] = wi;
    accumulate(ctx, p, wi, ri);
  }
}

// Sweeps every pivot not marked '*' for the increments. A status left from
// the previous iteration would make the sweep undo that pivot on the fresh
// matrix, so every status but '*' starts from '0'.
void sweepIncrements(ProcCtx* ctx, MFit* f) {
  const int32_t p = f->p;
  char* status = ctx->sweepStatus;
  completeSystem(ctx, p);
  for (int32_t k = 0; k < p; ++k)
    if (status[k] != '*') status[k] = '0';
  for (int32_t k = 0; k < p; ++k) {
    if (status[k] == '*') continue;
    const char before = status[k];
    hostSweepPivot(ctx->sscp, k, p + 1, status, ctx->sweepPivotWork, ctx->sweepTol[k]);
    if (status[k] == before) f->singularMark = k + 1;
  }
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

void setFitStatus(ProcCtx* ctx, int32_t label) {
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, label, &len);
  if (text && len > 0) std::memcpy(ctx->fitStatus, text, static_cast<size_t>(len < 12 ? len : 12));
}

}  // namespace

int32_t zmiterate(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  const int32_t p = f->p;
  bool done = false;
  f->iter = 0;
  while (!done && f->iter < ctx->maxIter) {
    ++f->iter;
    f->singularMark = 0;
    Sums s{};
    zeroSystem(ctx, p);
    weightsPass(ctx, f, &s);
    sweepIncrements(ctx, f);
    const double* inc = ctx->sscp + zpacksize(p);
    for (int32_t k = 0; k < p; ++k)
      if (ctx->sweepStatus[k] != '*') ctx->parmEstimate[k] += inc[k];
    if (!m->fixedScale) {
      if (m->critResid) zmresiduals(ctx, f, &s.prevResid, &s.residChange);
      else zmresiduals(ctx, f, nullptr, nullptr);
      zmupdatescale(ctx, f);
    }
    if (f->historyOpen) {
      ctx->iterRows = f->iter;
      ziterrow(ctx);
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
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  zeroSystem(ctx, p);
  double wrss = 0.0;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < f->n; ++i) {
    zmrowsnext(&rows, &o);
    accumulate(ctx, p, w[i], r[i]);
    wrss += w[i] * r[i] * r[i];
  }
  completeSystem(ctx, p);
  ctx->sscp[zpacksize(p) + p] = 0.0;
  zmresetstatus(ctx, p);
  char* status = ctx->sweepStatus;
  for (int32_t k = 0; k < p; ++k)
    if (status[k] != '*') hostSweepPivot(ctx->sscp, k, p + 1, status, ctx->sweepPivotWork, ctx->sweepTol[k]);

  bool met = true;
  if (!(wrss < kRoundoff)) {
    m->finalCrit = -ctx->sscp[zpacksize(p) + p] / wrss;
    met = m->finalCrit < ctx->fitLowerBound;
  }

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
  setFitStatus(ctx, label);
}
