// The asymptotic covariance of the MM estimates (ASYMPCOV=H1 to H4) with the
// finite-sample factor K, the lambda of the robust rho test, the standard
// errors and the Wald limits.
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
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"
#include "smm/mm.h"
#include "smm/mm_fit.h"

namespace {

constexpr double kTolFloor = 0.0625;

void collapsedValues(ProcCtx* ctx, int32_t p) {
  ctx->mmBlock->covValid = 0;
  for (int32_t j = 0; j <= p; ++j) {
    ctx->parmStdErr[j] = 0.0;
    ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = ctx->parmEstimate[j];
  }
}

void invalid(ProcCtx* ctx, int32_t p) {
  zwarn(ctx, msg724::kNoCovariance);
  ctx->mmBlock->covValid = 0;
  const double miss = zmissing();
  for (int32_t j = 0; j <= p; ++j) ctx->parmStdErr[j] = ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = miss;
}

struct Moments {
  double p2, s1, s2, w;
};

// Step 2: the covariance pass on data-scale design rows; A in sscp, B (H3)
// in cov.
Moments pass(ProcCtx* ctx, MmFit* f, double* cov) {
  const MmBlock* mm = ctx->mmBlock;
  const int32_t p = f->rows.p;
  const double* r = ctx->obsWorkResidual;
  const double* w = ctx->obsWorkWeight;
  const bool hasW = ctx->nWeightVars > 0, hasF = ctx->nFreqVars > 0;
  Moments m{};
  MRows rows;
  MObs o;
  // Standardised rows, mapped back after the sweep: the tolerance then does
  // not depend on the units of the data.
  zmrowsbegin(&rows, ctx, &f->rows, kRowsStandardised);
  for (int32_t i = 0; i < f->rows.n; ++i) {
    zmrowsnext(&rows, &o);
    const double u = r[i] / f->sigma;
    double psi2 = (w[i] * u) * (w[i] * u);
    if (w[i] > 0) {
      if (hasW) psi2 /= o.weight;
      if (hasF) psi2 /= o.freq;
    }
    m.p2 += psi2;
    const double d = zmmdpsi(ctx, u);
    m.s1 += d;
    m.s2 += d * d;
    double mult;
    if (mm->asympH1) {
      mult = 1.0;
    } else if (mm->asympH2 || mm->asympH3) {
      mult = d;
    } else {
      // The working weight already holds the case weight; it enters again
      // here, as the form is defined.
      mult = w[i];
      m.w += w[i];
    }
    if (hasW) mult *= o.weight;
    if (hasF) mult *= o.freq;
    zpkaddouter(ctx->sscp, ctx->designRow, ctx->parmMap, p, mult);
    if (!mm->asympH1 && !mm->asympH2 && mm->asympH3) {
      const double h = w[i] > 0 ? o.f : 1.0;
      zpkaddouter(cov, ctx->designRow, ctx->parmMap, p, h);
    }
  }
  return m;
}

}  // namespace

void zmmcovariance(ProcCtx* ctx, MmFit* f) {
  MmBlock* mm = ctx->mmBlock;
  const int32_t p = f->rows.p, n = f->rows.n, k = ctx->parmRank;
  if (mm->scaleCollapsed) {
    collapsedValues(ctx, p);
    return;
  }
  const int64_t tri = zpacksize(p);
  auto* cov = static_cast<double*>(zfitalloc(ctx, tri * 8));
  auto* work = static_cast<double*>(zfitalloc(ctx, (tri + p) * 8));
  mm->covB = cov;
  std::memset(ctx->sscp, 0, static_cast<size_t>(zpacksize(p + 1)) * sizeof(double));
  std::memset(ctx->sweepTol, 0, (static_cast<size_t>(p) + 1) * sizeof(double));

  const Moments mo = pass(ctx, f, cov);
  if (std::fabs(mo.s1) < kRoundoff) {
    invalid(ctx, p);
    return;
  }
  const double m = mo.s1 / n;
  const double s2 = mo.p2 / (n - k);
  const double kf = k * static_cast<double>(n) * ((mo.s2 - mo.s1 * mo.s1 / n) / n) / (mo.s1 * mo.s1) + 1.0;
  mm->lambda = kf * kf * s2 / m;

  char* status = ctx->sweepStatus;
  std::memset(status, '0', static_cast<size_t>(p) + 1);
  double* a = ctx->sscp;
  for (int32_t j = 0; j < p; ++j) ctx->sweepTol[j] = ctx->singular * std::fmax(a[zpacksize(j) + j], kTolFloor);
  if (ctx->noInt) status[0] = '*';
  for (int32_t j = 0; j < p; ++j)
    if (status[j] != '*') hostSweepPivot(a, j, p + 1, status, ctx->sweepPivotWork, ctx->sweepTol[j]);

  const double sig2 = f->sigma * f->sigma;
  if (mm->asympH1) {
    for (int64_t e = 0; e < tri; ++e) cov[e] = kf * kf * s2 / (m * m) * sig2 * a[e];
  } else if (mm->asympH2) {
    for (int64_t e = 0; e < tri; ++e) cov[e] = kf * s2 / m * sig2 * a[e];
  } else if (mm->asympH3) {
    zpksandwich(p, a, cov, work, work + tri);
    for (int64_t e = 0; e < tri; ++e) cov[e] = s2 / kf * sig2 * work[e];
  } else {
    for (int64_t e = 0; e < tri; ++e) cov[e] = kf * kf * s2 * (mo.w / n) / (m * m) * sig2 * a[e];
  }

  double* se = ctx->parmStdErr;
  if (!zcovdatascale(ctx, p, cov, status, se, work)) {
    invalid(ctx, p);
    return;
  }
  se[p] = 0.0;
  zpoolfree(ctx->fitPool, work);
  mm->covValid = 1;
  for (int32_t j = 0; j <= p; ++j) {
    ctx->parmLowerCL[j] = ctx->parmEstimate[j] - f->zAlpha * se[j];
    ctx->parmUpperCL[j] = ctx->parmEstimate[j] + f->zAlpha * se[j];
  }
}
