// The asymptotic covariance of the M estimates (ASYMPCOV=H1, H2, H3) with
// the finite-sample factor K, the standard errors and the Wald limits.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/pool.h"
#include "mest/cov_scale.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/weight_functions.h"
#include "mest/wls_step.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"

namespace {

void noCovariance(ProcCtx* ctx, MFit* f) {
  zwarn(ctx, msg724::kNoCovariance);
  zmnocovariance(ctx, f, false);
}

}  // namespace

void zmnocovariance(ProcCtx* ctx, MFit* f, bool collapsed) {
  ctx->mBlock->covValid = 0;
  const double miss = zmissing();
  for (int32_t k = 0; k <= f->p; ++k) {
    if (collapsed) {
      ctx->parmStdErr[k] = 0.0;
      ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = ctx->parmEstimate[k];
    } else {
      ctx->parmStdErr[k] = ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = miss;
    }
  }
}

void zmcovariance(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  const int32_t p = f->p, n = f->n, rank = ctx->parmRank;
  // s divides by n - rank: without residual degrees of freedom there is no
  // covariance.
  if (n - rank <= 0) {
    noCovariance(ctx, f);
    return;
  }
  const int64_t tri = zpacksize(p);
  double* cov = static_cast<double*>(zfitalloc(ctx, tri * 8));
  double* work = static_cast<double*>(zfitalloc(ctx, (tri + p) * 8));
  m->covB = cov;
  std::memset(ctx->sscp, 0, static_cast<size_t>(zpacksize(p + 1)) * sizeof(double));
  std::memset(ctx->sweepTol, 0, static_cast<size_t>(p + 1) * sizeof(double));

  const double sigma = m->scale;
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  const double* x = ctx->designRow;
  const int32_t* map = ctx->parmMap;
  const bool hasW = ctx->nWeightVars > 0, hasF = ctx->nFreqVars > 0;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  MRows rows;
  MObs o;
  // On standardised rows, as the fit itself: the sweep's tolerance is then
  // relative to columns of comparable size whatever the data's units.
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < n; ++i) {
    zmrowsnext(&rows, &o);
    const double u = r[i] / sigma;
    double psi2 = w[i] * w[i] * u * u;
    if (w[i] > 0) {
      if (hasW) psi2 /= o.weight;
      if (hasF) psi2 /= o.freq;
    }
    s0 += psi2;
    const double d = zmdpsi(ctx, u);
    s1 += d;
    s2 += d * d;
    double c = m->asympH1 ? 1.0 : d;
    if (hasW) c *= o.weight;
    if (hasF) c *= o.freq;
    zpkaddouter(ctx->sscp, x, map, p, c);
    if (m->asympH3) {
      double g = 1.0;
      if (w[i] > 0) {
        if (hasW) g *= o.weight;
        if (hasF) g *= o.freq;
      }
      zpkaddouter(cov, x, map, p, g);
    }
  }
  if (std::fabs(s1) < kRoundoff) {
    zpoolfree(ctx->fitPool, work);
    noCovariance(ctx, f);
    return;
  }

  const double mm = s1 / n;
  const double v = (s2 - s1 * s1 / n) / n;
  const double k = 1.0 + rank * static_cast<double>(n) * v / (s1 * s1);
  const double s = s0 / (n - rank);
  m->lambda = k * k * s / mm;

  const WlsSystem sys = zwlsof(ctx, p);
  zwlsfresh(sys, ctx->noInt);
  zwlstolerances(sys);
  zwlssweep(sys);

  const double* minv = ctx->sscp;
  const double s2sig = sigma * sigma;
  if (m->asympH2) {
    for (int64_t e = 0; e < tri; ++e) cov[e] = k * s / mm * s2sig * minv[e];
  } else if (m->asympH3) {
    zpksandwich(p, minv, cov, work, work + tri);
    for (int64_t e = 0; e < tri; ++e) cov[e] = s / k * s2sig * work[e];
  } else {
    for (int64_t e = 0; e < tri; ++e) cov[e] = k * k * s / (mm * mm) * s2sig * minv[e];
  }

  double* se = ctx->parmStdErr;
  if (!zcovdatascale(ctx, p, cov, sys.status, se, work)) {
    zpoolfree(ctx->fitPool, work);
    noCovariance(ctx, f);
    return;
  }
  se[p] = 0.0;
  zpoolfree(ctx->fitPool, work);
  m->covValid = 1;
  const double* b = ctx->parmEstimate;
  for (int32_t j = 0; j <= p; ++j) {
    ctx->parmLowerCL[j] = b[j] - f->zAlpha * se[j];
    ctx->parmUpperCL[j] = b[j] + f->zAlpha * se[j];
  }
}
