// The reweighted iterations of MM estimation at the fixed scale, and the
// final weighted check that decides the fit status.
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
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"
#include "smm/mm.h"
#include "smm/mm_fit.h"

namespace {

// The working weight of a residual: the MM weight times the case weight.
double workWeight(const ProcCtx* ctx, double r, double sigma, const MObs& o) {
  double w = zmmwgt(ctx, r / sigma);
  if (ctx->nWeightVars > 0) w *= o.weight;
  if (ctx->nFreqVars > 0) w *= o.freq;
  return w;
}

using Sums = CritSums;

// Step 9.2: the weighted cross-products of one iteration.
void weightedPass(ProcCtx* ctx, MmFit* f, const WlsSystem& sys, Sums* s) {
  const bool first = f->iter == 1;
  const bool critWeight = ctx->mmBlock->critWeight;
  double* r = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  zrowpass(ctx, &f->rows, &sys, s, [&](const WlsSystem& part, Sums* t, int32_t i, const double* x, const MObs& o) {
    if (first) {
      const double wi = workWeight(ctx, r[i], f->sigma, o);
      if (critWeight) {
        const double d = wi - w[i];
        t->prevWeight += w[i] * w[i];
        t->weightChange += d * d;
      }
      w[i] = wi;
    }
    zwlsadd(part, x, w[i], r[i]);
  });
}

// Step 9.6: residuals and weights of the new estimates; with next, the
// next iteration's weighted cross-products of them in the same pass (the
// weighted pass's rows and sums, in its order).
void residualPass(ProcCtx* ctx, MmFit* f, Sums* s, const WlsSystem* next) {
  const MmBlock* mm = ctx->mmBlock;
  const int32_t p = f->rows.p;
  zrowpass(ctx, &f->rows, next, s, [&](const WlsSystem& part, Sums* t, int32_t i, const double* x, const MObs& o) {
    const double r = o.y - zmfitted(x, ctx->parmEstimate, ctx->parmMap, p) - o.offset;
    const double w = workWeight(ctx, r, f->sigma, o);
    const double prevR = ctx->obsWorkResidual[i], prevW = ctx->obsWorkWeight[i];
    if (mm->critResid) {
      t->prevResid += prevR * prevR;
      t->residChange += (r - prevR) * (r - prevR);
    }
    if (mm->critWeight) {
      t->prevWeight += prevW * prevW;
      t->weightChange += (w - prevW) * (w - prevW);
    }
    ctx->obsResidual[i] = ctx->obsWorkResidual[i] = r;
    ctx->obsWorkWeight[i] = w;
    if (next) zwlsadd(part, x, w, r);
  });
}

// Step 9.9; a vanishing denominator collapses the fit.
bool converged(ProcCtx* ctx, const MmFit* f, const Sums& s) {
  MmBlock* mm = ctx->mmBlock;
  double num, den, eps;
  if (mm->critResid) {
    if (f->iter == 1) return false;
    num = s.residChange, den = s.prevResid, eps = ctx->convResid;
  } else if (mm->critWeight) {
    num = s.weightChange, den = s.prevWeight, eps = ctx->convWeight;
  } else {
    const int32_t p = f->rows.p;
    const double* step = ctx->sscp + zpacksize(p);
    num = den = 0.0;
    for (int32_t j = 0; j < p; ++j) {
      den += ctx->parmEstimate[j] * ctx->parmEstimate[j];
      num += step[j] * step[j];
    }
    eps = ctx->convCoef;
  }
  if (den < kRoundoff) {
    zcollapsed(ctx, &mm->scaleCollapsed);
    return false;
  }
  return std::sqrt(num / den) < eps;
}

}  // namespace

void zmmiterate(ProcCtx* ctx, MmFit* f) {
  MmBlock* mm = ctx->mmBlock;
  const WlsSystem sys = zwlsof(ctx, f->rows.p);
  // The next iteration's system, filled by the residual pass of this one
  // (the sweep works on the context's block in place).
  const int64_t tri = zpacksize(f->rows.p + 1), q = f->rows.p + 1;
  WlsSystem next = sys;
  next.a = f->next;
  next.g = f->next + tri;
  bool filled = false;
  f->iter = 0;
  f->converged = 0;
  bool done = false;
  while (!done && f->iter < ctx->maxIter) {
    ++f->iter;
    Sums s{};
    if (filled) {
      std::memcpy(sys.a, next.a, 8 * static_cast<size_t>(tri));
      std::memcpy(sys.g, next.g, 8 * static_cast<size_t>(q));
    } else {
      zwlszero(sys);
      weightedPass(ctx, f, sys, &s);
    }
    zwlssolve(sys, ctx->parmEstimate);
    filled = f->iter < ctx->maxIter;
    if (filled) zwlszero(next);
    residualPass(ctx, f, &s, filled ? &next : nullptr);
    if (f->historyOpen) {
      ctx->iterRows = f->iter;
      ziterrow(ctx, zmmrho);
    }
    zkeepcritsums(mm, s.prevResid, s.residChange, s.prevWeight, s.weightChange);
    done = converged(ctx, f, s);
    if (mm->scaleCollapsed) break;
  }
}

void zmmfinal(ProcCtx* ctx, MmFit* f) {
  MmBlock* mm = ctx->mmBlock;
  if (f->historyOpen) ziterhistclose(ctx);

  const bool met =
      zwlsfinalcheck(ctx, &f->rows, ctx->obsWorkResidual, ctx->obsWorkWeight, WlsForm::kAllColumns, &mm->finalCrit);
  f->converged = met;

  int32_t label;
  if (f->iter == ctx->maxIter) {
    zwarn(ctx, msg724::kMmIterLimit, {msgInt(ctx->maxIter)});
    label = msg724::kLabelIterLimit;
  } else if (met) {
    hostMsgIssue(724, msg724::kMmConverged);
    label = msg724::kLabelConverged;
  } else {
    zwarn(ctx, msg724::kMNotConverged, {msgDouble(mm->finalCrit), msgDouble(ctx->fitLowerBound)});
    label = msg724::kLabelQuestionable;
  }
  zmfitstatus(ctx, label);
}
