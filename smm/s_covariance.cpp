// The asymptotic covariance of the S estimates in the forms H1 to H4, from
// the final residuals and weights of the refinement, with the finite-sample
// factor K; the standard errors and the Wald limits.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/warn.h"
#include "mest/cov_scale.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/pool.h"
#include "mest/m_rows.h"
#include "mest/wls_step.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"
#include "smm/s_est.h"

namespace {

enum class Form { kH1, kH2, kH3, kH4 };

Form formOf(const SBlock* b) {
  if (b->asympH1) return Form::kH1;
  if (b->asympH2) return Form::kH2;
  if (b->asympH3) return Form::kH3;
  return Form::kH4;
}

void noCovariance(ProcCtx* ctx, void* work) {
  zpoolfree(ctx->fitPool, work);
  zwarn(ctx, msg724::kNoCovariance);
  zsnocovariance(ctx, false);
}

}  // namespace

void zsnocovariance(ProcCtx* ctx, bool collapsed) {
  ctx->sBlock->covValid = 0;
  const double miss = zmissing();
  const int32_t p = ctx->designCtx->model->colCount;
  for (int32_t j = 0; j < p; ++j) {
    if (collapsed) {
      ctx->parmStdErr[j] = 0.0;
      ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = ctx->parmEstimate[j];
    } else {
      ctx->parmStdErr[j] = ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = miss;
    }
  }
}

void zscovariance(ProcCtx* ctx, double z, MDesignRowFn rowFn) {
  SBlock* b = ctx->sBlock;
  const Form form = formOf(b);
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = rowFn;
  const int32_t p = f.p, n = f.n, rank = ctx->parmRank;
  const int64_t tri = zpacksize(p);
  double* cov = static_cast<double*>(zfitalloc(ctx, 8 * tri));
  double* work = static_cast<double*>(zfitalloc(ctx, 8 * (tri + p)));
  b->covB = cov;
  std::memset(ctx->sscp, 0, sizeof(double) * static_cast<size_t>(zpacksize(p + 1)));
  std::memset(ctx->sweepTol, 0, sizeof(double) * static_cast<size_t>(p + 1));

  const LossFamily* family = zchifamily(b->chiFunction[2]);
  const double c = b->k0, s = b->scale;
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  const int32_t* map = ctx->parmMap;
  const bool hasW = ctx->nWeightVars > 0, hasF = ctx->nFreqVars > 0;
  double sumPsi2 = 0.0, s1 = 0.0, s2 = 0.0, sw = 0.0;
  MRows rows;
  MObs o;
  // Standardised rows, mapped back after the sweep: the tolerance then does
  // not depend on the units of the data.
  zmrowsbegin(&rows, ctx, &f, kRowsStandardised);
  for (int32_t i = 0; i < n; ++i) {
    zmrowsnext(&rows, &o);
    const double u = r[i] / s, wi = w[i];
    // w holds the case weight as a factor: divided out, t is W F psi(u)^2.
    double t = wi * wi * u * u;
    if (wi > 0) {
      if (hasW) t /= o.weight;
      if (hasF) t /= o.freq;
    }
    sumPsi2 += t;
    const double d = family ? family->dpsi(u, zchiconsts(c)) : 0.0;
    s1 += d;
    s2 += d * d;
    double m1 = d;
    if (form == Form::kH1) {
      m1 = 1.0;
    } else if (form == Form::kH4) {
      m1 = wi;
      sw += wi;
    }
    if (hasW) m1 *= o.weight;
    if (hasF) m1 *= o.freq;
    zpkaddouter(ctx->sscp, ctx->designRow, map, p, m1);
    if (form == Form::kH3) {
      double m2 = 1.0;
      if (wi > 0) {
        if (hasW) m2 *= o.weight;
        if (hasF) m2 *= o.freq;
      }
      zpkaddouter(cov, ctx->designRow, map, p, m2);
    }
  }
  if (std::fabs(s1) < kRoundoff) {
    noCovariance(ctx, work);
    return;
  }

  const double k = 1.0 + rank * (s2 - s1 * s1 / n) / (s1 * s1);
  const WlsSystem sys = zwlsof(ctx, p);
  zwlsfresh(sys, ctx->noInt);
  zwlstolerances(sys);
  zwlssweep(sys);

  const double a = sumPsi2 / (n - rank), mean = s1 / n, s2sig = s * s;
  const double* minv = ctx->sscp;
  switch (form) {
    case Form::kH1: {
      const double fac = a * k * k / (mean * mean);
      for (int64_t e = 0; e < tri; ++e) cov[e] = fac * s2sig * minv[e];
      break;
    }
    case Form::kH2: {
      const double fac = a * k / mean;
      for (int64_t e = 0; e < tri; ++e) cov[e] = fac * s2sig * minv[e];
      break;
    }
    case Form::kH3: {
      zpksandwich(p, minv, cov, work, work + tri);
      const double fac = a / k;
      for (int64_t e = 0; e < tri; ++e) cov[e] = fac * s2sig * work[e];
      break;
    }
    case Form::kH4: {
      const double fac = a * (sw / n) * k * k / (mean * mean);
      for (int64_t e = 0; e < tri; ++e) cov[e] = fac * s2sig * minv[e];
      break;
    }
  }

  double* se = ctx->parmStdErr;
  if (!zcovdatascale(ctx, p, cov, sys.status, se, work)) {
    noCovariance(ctx, work);
    return;
  }
  zpoolfree(ctx->fitPool, work);
  b->covValid = 1;
  for (int32_t j = 0; j < p; ++j) {
    ctx->parmLowerCL[j] = ctx->parmEstimate[j] - z * se[j];
    ctx->parmUpperCL[j] = ctx->parmEstimate[j] + z * se[j];
  }
}
