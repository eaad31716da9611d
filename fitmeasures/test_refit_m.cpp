// ztestnumm: the reduced model of a TEST statement refitted by M estimation
// with the full fit's scale held fixed, from the full fit's estimates, on
// the design rows as built; its objective, covariance and parameter table.
#include <cmath>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/test_refit.h"
#include "fitmeasures/tests.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "mest/weight_functions.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

// Lambda of the Rho test: the Huber closed form, the value the block holds
// (FINITE), or the normal-theory expectation by quadrature.
bool lambda(ProcCtx* ctx) {
  MBlock* m = ctx->mBlock;
  TestBlock* tb = ctx->testBlock;
  if (m->weightFunction == kWfHuber) {
    const double c = m->c, p2 = 2.0 * znormcdf(c) - 1.0;
    tb->lambda = (c * c + p2 * (1.0 - c * c) - 2.0 * c * kInvSqrt2Pi * zexp(-c * c / 2.0)) / p2;
    return true;
  }
  if (!zrefitnormallambda(ctx)) return false;
  tb->lambda = m->lambda;
  return true;
}

using Sums = CritSums;

// One reweighted step; returns the last pivot too small to sweep (k + 1).
int32_t iterate(TestRefit& f, int32_t t, double sigma, Sums* s) {
  ProcCtx* ctx = f.ctx;
  const MBlock* m = ctx->mBlock;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  zrefitzero(f);
  const WlsSystem sys = zrefitsystem(f);
  zrefitrawpass(f, &sys, s,
                [&](const WlsSystem& part, Sums* c, int32_t i, const double* x, const double* z, const MObs& o) {
                  double ri = r[i];
                  if (t > 1) {
                    ri = o.y - zrefitfitted(f, x) - o.offset;
                    if (m->critResid) {
                      c->prevResid += r[i] * r[i];
                      c->residChange += (ri - r[i]) * (ri - r[i]);
                    }
                  }
                  const double wi = zmwgt(ctx, ri / sigma) * o.weight * o.freq;
                  if (m->critWeight) c->weightChange += (wi - w[i]) * (wi - w[i]);
                  c->prevWeight += w[i] * w[i];
                  r[i] = wr[i] = ri;
                  w[i] = wi;
                  zrefitadd(part, z, wi, ri);
                });
  return zrefitstep(f);
}

bool converged(const TestRefit& f, int32_t t, const Sums& s) {
  const ProcCtx* ctx = f.ctx;
  const MBlock* m = ctx->mBlock;
  if (t == 1) return false;
  // A vanishing divisor counts as converged.
  if (m->critResid) return s.prevResid < kFitTiny || std::sqrt(s.residChange / s.prevResid) < ctx->convResid;
  if (m->critWeight) return std::sqrt(s.weightChange / s.prevWeight) < ctx->convWeight;
  double dd, cc;
  zrefitcoefsums(f, &dd, &cc);
  return cc < kFitTiny || std::sqrt(dd / cc) < ctx->convCoef;
}

// H2, else H3, else H1, as the fit's own.
CovForm form(const MBlock* m) { return m->asympH2 ? CovForm::kH2 : m->asympH3 ? CovForm::kH3 : CovForm::kH1; }

int32_t refit(TestRefit& f) {
  ProcCtx* ctx = f.ctx;
  MBlock* m = ctx->mBlock;
  TestBlock* tb = ctx->testBlock;
  const double z = znormquant(1.0 - ctx->alpha / 2.0);
  ctx->nDesignCols = f.p;

  zrefitstructure(f, true);
  if (tb->rhoDf == 0) {
    hostMsgIssue(724, msg724::kTestRemovesNothing, {ztestlabelarg(ctx)});
    return 0;
  }
  zrefitstart(f);
  const double sigma = m->scale;
  if (!lambda(ctx)) return 0;

  bool done = false;
  int32_t t = 0, mark = 0;
  while (!done && t < ctx->maxIter) {
    ++t;
    Sums s{};
    mark = iterate(f, t, sigma, &s);
    if (s.prevWeight == 0.0) {
      tb->rhoReduced = zmissing();
      hostMsgIssue(724, msg724::kTestRefitWeightsZero, {ztestlabelarg(ctx)});
      return 0;
    }
    zkeepcritsums(m, s.prevResid, s.residChange, s.prevWeight, s.weightChange);
    done = converged(f, t, s);
  }

  const bool met = zrefitfinalcheck(f, &m->finalCrit);
  if (t == ctx->maxIter) {
    zwarn(ctx, msg724::kTestRefitIterLimit, {ztestlabelarg(ctx), msgInt(ctx->maxIter)});
  } else if (met && mark == 0) {
    hostMsgIssue(724, msg724::kTestRefitConverged, {ztestlabelarg(ctx)});
  } else if (met) {
    // The coefficients of every pivot the final sweep could not take are
    // void (the tested and aliased ones among them).
    for (int32_t k = 0; k < f.p; ++k)
      if (f.status[k] == '0') ctx->parmEstimate[k] = 0.0;
    zwarn(ctx, msg724::kTestRefitAliased, {ztestlabelarg(ctx)});
  } else {
    zwarn(ctx, msg724::kTestRefitNotConverged,
          {ztestlabelarg(ctx), msgDouble(m->finalCrit), msgDouble(ctx->fitLowerBound)});
  }

  tb->rhoReduced = zrefitrho(f, sigma, zmrho);
  const LossFamily* family = zmwfamily(m->weightFunction);
  const CovForm fm = form(m);
  const CovInput in{nullptr, ctx->obsResidual, sigma, family ? family->dpsi : nullptr, zmconsts(ctx), fm,
                    zcovrows(fm), kCovOrderRefit, z, f.p + 1};
  zrefitcovariance(f, in, {&m->stdErrValid, &m->reducedCovB});
  ctx->scale = sigma;
  ctx->scaleDF = 0.0;
  if (ctx->printOn) zrefittable(ctx);
  return 1;
}

}  // namespace

int32_t ztestnumm(ProcCtx* ctx) { return zrefitrun(ctx, refit); }
