// ztestnummm: the reduced model of a TEST statement refitted by MM
// estimation at the MM fit's fixed scale, from the full fit's estimates;
// its objective, covariance and parameter table. Each iteration solves the
// weighted system of the stored residuals and weights, then recomputes both.
#include <cmath>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/test_refit.h"
#include "fitmeasures/tests.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "numeric/basic.h"
#include "numeric/normal.h"
#include "smm/mm.h"

namespace {

using Sums = CritSums;

// Pass A: the system of the stored residuals and weights; at the first
// step the weights of the start residuals, against previous weights of 0.
void weightedPass(TestRefit& f, int32_t t, double sigma, Sums* s) {
  ProcCtx* ctx = f.ctx;
  const bool critWeight = ctx->mmBlock->critWeight;
  const double* r = ctx->obsResidual;
  double* w = ctx->obsWorkWeight;
  zrefitzero(f);
  const WlsSystem sys = zrefitsystem(f);
  zrowpass(ctx, &f.rows, &sys, s, [&](const WlsSystem& part, Sums* c, int32_t i, const double* z, const MObs& o) {
    if (t == 1) {
      w[i] = zmmwgt(ctx, r[i] / sigma) * o.weight * o.freq;
      if (critWeight) c->weightChange += w[i] * w[i];
    }
    zrefitadd(part, z, w[i], r[i]);
  });
}

// Pass B: residuals and weights of the updated coefficients.
void residualPass(TestRefit& f, double sigma, Sums* s) {
  ProcCtx* ctx = f.ctx;
  const MmBlock* mm = ctx->mmBlock;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  zrefitrawpass(f, nullptr, s, [&](const WlsSystem&, Sums* c, int32_t i, const double* x, const double*, const MObs& o) {
    const double ri = o.y - zrefitfitted(f, x) - o.offset;
    const double wi = zmmwgt(ctx, ri / sigma) * o.weight * o.freq;
    if (mm->critResid) {
      c->prevResid += r[i] * r[i];
      c->residChange += (ri - r[i]) * (ri - r[i]);
    }
    if (mm->critWeight) {
      c->prevWeight += w[i] * w[i];
      c->weightChange += (wi - w[i]) * (wi - w[i]);
    }
    r[i] = wr[i] = ri;
    w[i] = wi;
  });
}

// The convergence measure of the criterion; a vanishing denominator means
// the residuals or weights no longer move at this scale: 478, and the scale
// counts as collapsed.
bool converged(const TestRefit& f, int32_t t, const Sums& s) {
  ProcCtx* ctx = f.ctx;
  MmBlock* mm = ctx->mmBlock;
  double num, den, eps;
  if (mm->critResid) {
    if (t == 1) return false;
    num = s.residChange, den = s.prevResid, eps = ctx->convResid;
  } else if (mm->critWeight) {
    num = s.weightChange, den = s.prevWeight, eps = ctx->convWeight;
  } else {
    zrefitcoefsums(f, &num, &den);
    eps = ctx->convCoef;
  }
  if (den < kFitTiny) {
    zwarn(ctx, msg724::kTestMmRefitVanishing, {ztestlabelarg(ctx)});
    mm->scaleCollapsed = 1;
    return false;
  }
  return std::sqrt(num / den) < eps;
}

// The final check and the refit's end message. A refit stopped by 478 ends
// with that warning: its final check would pass on weights that all vanished
// and report it converged.
void endMessage(TestRefit& f, int32_t t) {
  ProcCtx* ctx = f.ctx;
  MmBlock* mm = ctx->mmBlock;
  if (mm->scaleCollapsed) return;
  const bool met = zrefitfinalcheck(f, &mm->finalCrit);
  if (t == ctx->maxIter) {
    zwarn(ctx, msg724::kTestMmRefitIterLimit, {ztestlabelarg(ctx), msgInt(ctx->maxIter)});
  } else if (met) {
    hostMsgIssue(724, msg724::kTestMmRefitConverged, {ztestlabelarg(ctx)});
  } else {
    zwarn(ctx, msg724::kTestRefitNotConverged,
          {ztestlabelarg(ctx), msgDouble(mm->finalCrit), msgDouble(ctx->fitLowerBound)});
  }
}

void covariance(TestRefit& f, double sigma, double z) {
  MmBlock* mm = f.ctx->mmBlock;
  const CovForm form = zcovform(mm->asympH1, mm->asympH2, mm->asympH3);
  const LossFamily* family = zchifamily(mm->chiFunction[0]);
  const CovInput in{nullptr, f.ctx->obsResidual, sigma, family ? family->dpsi : nullptr, zchiconsts(mm->c1), form,
                    zcovrows(form), kCovOrderRefit, z, f.p + 1};
  zrefitcovariance(f, in, {&mm->stdErrValid, &mm->reducedCovB});
}

int32_t refit(TestRefit& f) {
  ProcCtx* ctx = f.ctx;
  MmBlock* mm = ctx->mmBlock;
  TestBlock* tb = ctx->testBlock;
  const double z = znormquant(1.0 - ctx->alpha / 2.0);

  zrefitstructure(f, false);
  if (tb->rhoDf == 0) {
    hostMsgIssue(724, msg724::kTestRemovesNothing, {ztestlabelarg(ctx)});
    return 0;
  }
  zrefitstart(f);
  const double sigma = mm->scale;
  // A scale marked collapsed (by an earlier refit of the group or the null
  // fit) leaves nothing to refit: the objective of the start residuals,
  // divided by LOOSER$, would compare unlike sums, so the Rho row is
  // missing, and there are no reduced estimates to show.
  if (mm->scaleCollapsed) return 0;
  if (!zrefitnormallambda(ctx)) return 0;
  tb->lambda = mm->lambda;

  bool done = false;
  int32_t t = 0;
  while (!done && t < ctx->maxIter) {
    ++t;
    Sums s{};
    weightedPass(f, t, sigma, &s);
    zrefitstep(f);
    residualPass(f, sigma, &s);
    zkeepcritsums(mm, s.prevResid, s.residChange, s.prevWeight, s.weightChange);
    done = converged(f, t, s);
    if (mm->scaleCollapsed) break;
  }

  endMessage(f, t);

  tb->rhoReduced = zrefitrho(f, sigma, zmmrho);
  if (mm->scaleCollapsed)
    zrefitnostderr(ctx, &mm->stdErrValid);
  else
    covariance(f, sigma, z);
  ctx->scale = sigma;
  if (ctx->printOn) zrefittable(ctx);
  return mm->scaleCollapsed ? 0 : 1;
}

}  // namespace

int32_t ztestnummm(ProcCtx* ctx) { return zrefitrun(ctx, refit); }
