// The H1 to H4 covariance of M, S and MM estimates.
#include "frame/host_services.h"
#include "mest/covariance.h"

#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/passes/design_matrix.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/pool.h"
#include "mest/cov_scale.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"
#include "numeric/constants.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"

CovPass zcovbegin(ProcCtx* ctx, int32_t p, int32_t n, int32_t rank, double* cov) {
  zwlszero(zwlsof(ctx, p));
  return CovPass{p, n, rank, cov, 0.0, 0.0, 0.0, 0.0};
}

namespace {

// Row i's sums into *s, M into mTarget (packed p), B (H3) into s->cov.
void addRow(const ProcCtx* ctx, const CovInput& in, CovPass* s, int32_t i, const double* x, const CovCase& c,
            double* mTarget) {
  const bool hasW = ctx->nWeightVars > 0, hasF = ctx->nFreqVars > 0, once = in.order.caseWeightOnce;
  const double u = in.r[i] / in.sigma, wi = ctx->obsWorkWeight[i];
  // w holds the case weight as a factor: divided out, this is W F psi(u)^2.
  double psi2 = in.order.psiSqOfProducts ? (wi * u) * (wi * u) : wi * wi * u * u;
  if (wi > 0) {
    if (once) {
      psi2 /= c.f;
    } else {
      if (hasW) psi2 /= c.weight;
      if (hasF) psi2 /= c.freq;
    }
  }
  s->psi2 += psi2;
  const double d = in.dpsi ? in.dpsi(u, in.k) : 0.0;
  s->s1 += d;
  s->s2 += d * d;
  double m = d;
  if (in.rowFactor == CovRows::kOne) {
    m = 1.0;
  } else if (in.rowFactor == CovRows::kWeight) {
    // The working weight already holds the case weight; it enters again
    // here, as the form is defined.
    m = wi;
    s->sw += wi;
  }
  if (once) {
    m *= c.f;
  } else {
    if (hasW) m *= c.weight;
    if (hasF) m *= c.freq;
  }
  zpkaddouter(mTarget, x, ctx->parmMap, s->p, m);
  if (in.form == CovForm::kH3) zpkaddouter(s->cov, x, ctx->parmMap, s->p, wi > 0 ? c.f : 1.0);
}

// The pass in fixed slices of the dense matrix's rows: each slice's sums,
// M and B from zero, merged in slice order into the pass and the sweep block.
void slicedPass(ProcCtx* ctx, const CovInput& in, CovPass* pass, int32_t slices) {
  const int64_t tri = zpacksize(pass->p);
  const bool h3 = in.form == CovForm::kH3;
  struct Arg {
    ProcCtx* ctx;
    const CovInput* in;
    CovPass* parts;
    double* m;  // per slice packed p, then B (H3)
    int64_t stride;
    int32_t p, n;
  };
  const SliceLines lines = zslicelines(ctx, tri * (h3 ? 2 : 1), slices);
  Arg a{ctx, &in, zslicesums<CovPass>(ctx, slices), lines.first, lines.stride, pass->p, pass->n};
  zslicesrun(ctx, slices, [](void* v, int32_t k) {
    const Arg* a = static_cast<const Arg*>(v);
    const DesignMatrix* dm = a->ctx->designMatrix;
    double* m = a->m + a->stride * k;
    // The slice's sums build up here and are stored once: the slots of
    // neighbouring slices share cache lines.
    CovPass s = a->parts[k];
    s.p = a->p;
    s.cov = m + zpacksize(a->p);
    MObs o;
    for (int32_t i = zslicebegin(k), end = zsliceend(k, a->n); i < end; ++i) {
      zmmatrixobs(dm, i, &o);
      addRow(a->ctx, *a->in, &s, i, zmmatrixrow(dm, i), CovCase{o.weight, o.freq, o.f}, m);
    }
    a->parts[k] = s;
  }, &a);
  for (int32_t k = 0; k < slices; ++k) {
    const CovPass& s = a.parts[k];
    const double* m = a.m + a.stride * k;
    pass->psi2 += s.psi2;
    pass->s1 += s.s1;
    pass->s2 += s.s2;
    pass->sw += s.sw;
    for (int64_t e = 0; e < tri; ++e) ctx->sscp[e] += m[e];
    if (h3)
      for (int64_t e = 0; e < tri; ++e) pass->cov[e] += m[tri + e];
  }
  zslicesfree(ctx, lines.block);
  zslicesfree(ctx, a.parts);
}

}  // namespace

void zcovadd(ProcCtx* ctx, const CovInput& in, CovPass* s, int32_t i, const double* x, const CovCase& c) {
  addRow(ctx, in, s, i, x, c, ctx->sscp);
}

void zcovpass(ProcCtx* ctx, const CovInput& in, CovPass* pass) {
  if (const int32_t slices = zslicecount(ctx, in.rows); slices > 0) {
    slicedPass(ctx, in, pass, slices);
    return;
  }
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, in.rows, kRowsStandardised);
  for (int32_t i = 0; i < in.rows->n; ++i) {
    zmrowsnext(&rows, &o);
    zcovadd(ctx, in, pass, i, ctx->designRow, CovCase{o.weight, o.freq, o.f});
  }
}

bool zcovend(ProcCtx* ctx, const CovInput& in, const CovPass& s, double* work, const CovOutput& out) {
  if (std::fabs(s.s1) < kRoundoff) return false;
  const int32_t p = s.p, n = s.n, rank = s.rank;
  const int64_t tri = zpacksize(p);
  double* cov = s.cov;
  const double a = s.psi2 / (n - rank), mean = s.s1 / n;
  const double k = in.order.kOfVariance
                       ? 1.0 + rank * static_cast<double>(n) * ((s.s2 - s.s1 * s.s1 / n) / n) / (s.s1 * s.s1)
                       : 1.0 + rank * (s.s2 - s.s1 * s.s1 / n) / (s.s1 * s.s1);
  if (out.lambda) *out.lambda = k * k * a / mean;

  const WlsSystem sys = zwlsof(ctx, p);
  zwlsfresh(sys, ctx->noInt);
  zwlstolerances(sys);
  zwlssweep(sys);

  const bool kFirst = in.order.kSquaredFirst;
  const double* minv = ctx->sscp;
  double fac = 0.0;
  switch (in.form) {
    case CovForm::kH1: fac = kFirst ? k * k * a / (mean * mean) : a * k * k / (mean * mean); break;
    case CovForm::kH2: fac = k * a / mean; break;
    case CovForm::kH3:
      zpksandwich(p, minv, cov, work, work + tri);
      minv = work;
      fac = a / k;
      break;
    case CovForm::kH4:
      fac = kFirst ? k * k * a * (s.sw / n) / (mean * mean) : a * (s.sw / n) * k * k / (mean * mean);
      break;
  }
  const double sig2 = in.sigma * in.sigma;
  for (int64_t e = 0; e < tri; ++e) cov[e] = fac * sig2 * minv[e];

  double* se = ctx->parmStdErr;
  if (!zcovdatascale(ctx, p, cov, sys.status, se, work)) return false;
  for (int32_t j = p; j < in.entries; ++j) se[j] = 0.0;
  *out.covValid = 1;
  for (int32_t j = 0; j < in.entries; ++j) {
    ctx->parmLowerCL[j] = ctx->parmEstimate[j] - in.z * se[j];
    ctx->parmUpperCL[j] = ctx->parmEstimate[j] + in.z * se[j];
  }
  return true;
}

bool zcovariance(ProcCtx* ctx, const CovInput& in, const CovOutput& out) {
  const int32_t p = in.rows->p, n = in.rows->n;
  const int64_t tri = zpacksize(p);
  auto* cov = static_cast<double*>(zfitalloc(ctx, tri * 8));
  auto* work = static_cast<double*>(zfitalloc(ctx, (tri + p) * 8));
  *out.covB = cov;
  CovPass pass = zcovbegin(ctx, p, n, ctx->parmRank, cov);
  // Standardised rows, mapped back after the sweep: the tolerance then does
  // not depend on the units of the data.
  zcovpass(ctx, in, &pass);
  const bool valid = zcovend(ctx, in, pass, work, out);
  zpoolfree(ctx->fitPool, work);
  if (!valid) zwarn(ctx, msg724::kNoCovariance);
  return valid;
}
