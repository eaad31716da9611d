// ztestnumm: the reduced model of a TEST statement refitted by M estimation
// with the full fit's scale held fixed, from the full fit's estimates, on
// the design rows as built; its objective, covariance and parameter table.
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "mest/cov_scale.h"
#include "fitmeasures/tests.h"
#include "frame/fit/fit.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/pool.h"
#include "mest/weight_functions.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"
#include "numeric/packed_products.h"
#include "numeric/scale_constants.h"

namespace {

constexpr double kInvSqrt2Pi = 0.3989422804014327;

int64_t packedSize(int64_t order) { return order * (order + 1) / 2; }

struct Refit {
  ProcCtx* ctx;
  int32_t p;
  int32_t n;
  const int16_t* tested;
  int32_t* map;  // the reduced map once the structure pass has run
  double* a;     // packed, order p + 1
  double* rhs;   // then the tolerances
  char* status;
  double* z;     // p: the current design row standardised
};

// The standardised row of x into f.z: the reduced model's systems are built
// on standardised columns, as the fit's own, so the sweep's tolerance does
// not depend on the data's units; the estimates stay on the data scale.
const double* standardised(Refit& f, const double* x) {
  const ProcCtx* ctx = f.ctx;
  f.z[0] = x[0];
  for (int32_t j = 1; j < f.p; ++j)
    f.z[j] = ctx->noInt ? x[j] / ctx->colScale[j] : (x[j] - ctx->colLocation[j]) / ctx->colScale[j];
  return f.z;
}


// a += w x x' and rhs += w r x over the columns with map >= 0.
void accumulate(Refit& f, const double* x, double w, double r) {
  for (int32_t j = 0; j < f.p; ++j) {
    if (f.map[j] < 0) continue;
    const double wx = w * x[j];
    double* row = f.a + packedSize(j);
    for (int32_t k = 0; k <= j; ++k)
      if (f.map[k] >= 0) row[k] += wx * x[k];
    f.rhs[j] += wx * r;
  }
}

void zeroSystem(Refit& f) {
  std::memset(f.a, 0, static_cast<size_t>(packedSize(f.p + 1)) * sizeof(double));
  std::memset(f.rhs, 0, static_cast<size_t>(f.p + 1) * sizeof(double));
}

// Row p := rhs; the tolerances from the diagonal into rhs.
void completeSystem(Refit& f) {
  const double sing = f.ctx->singular;
  for (int32_t j = 0; j < f.p; ++j) f.a[packedSize(f.p) + j] = f.rhs[j];
  for (int32_t j = 0; j < f.p; ++j) f.rhs[j] = std::fmax(f.a[packedSize(j) + j], 0.0625) * sing;
}

void freshStatus(Refit& f) {
  std::memset(f.status, '0', static_cast<size_t>(f.p + 1));
  if (f.ctx->noInt) f.status[0] = '*';
}

// Sweeps every pivot not marked '*'; returns k + 1 of the last pivot the
// sweep could not take, 0 when it took them all.
int32_t sweepAll(Refit& f) {
  int32_t mark = 0;
  for (int32_t k = 0; k < f.p; ++k) {
    if (f.status[k] == '*') continue;
    const char before = f.status[k];
    hostSweepPivot(f.a, k, f.p + 1, f.status, f.ctx->sweepPivotWork, f.rhs[k]);
    if (f.status[k] == before) mark = k + 1;
  }
  return mark;
}

double fitted(const Refit& f, const double* x) {
  const double* c = f.ctx->parmEstimate;
  double s = 0.0;
  for (int32_t j = 0; j < f.p; ++j)
    if (f.map[j] >= 0) s += c[j] * x[j];
  return s;
}

// The weighted least-squares structure of the reduced model: which of its
// columns are estimable. Leaves the reduced map in ctx->parmMap.
void structure(Refit& f) {
  ProcCtx* ctx = f.ctx;
  for (int32_t j = 0; j < f.p; ++j)
    if (f.tested[j] == 1) f.map[j] = -1;
  zeroSystem(f);
  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    ctx->obsWorkWeight[i] = o.f;
    accumulate(f, standardised(f, ctx->designRow), o.f, o.y);
  }
  completeSystem(f);
  freshStatus(f);
  for (int32_t k = 0; k < f.p; ++k) {
    if (f.status[k] != '0') continue;
    hostSweepPivot(f.a, k, f.p + 1, f.status, ctx->sweepPivotWork, f.rhs[k]);
    if (f.status[k] == '0') f.status[k] = '*';
  }
  int32_t next = 0;
  for (int32_t k = 0; k < f.p; ++k) f.map[k] = f.status[k] == '*' ? -1 : next++;
  ctx->reducedRank = next;
}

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
  if (ctx->asymptoticLambda) {
    ctx->wantBeta = ctx->wantSChi = ctx->wantEfficiency = 0;
    ctx->wantLambda = 1;
    const int32_t rc = zeconst(ctx);
    ctx->wantLambda = 0;
    if (rc != 0) return false;
    ctx->asymptoticLambda = 0;
  }
  tb->lambda = m->lambda;
  return true;
}

struct Sums {
  double prevResid, residChange, prevWeight, weightChange;
};

// One reweighted step; returns the last pivot too small to sweep (k + 1).
int32_t iterate(Refit& f, int32_t t, double sigma, Sums* s) {
  ProcCtx* ctx = f.ctx;
  const MBlock* m = ctx->mBlock;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  zeroSystem(f);
  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    const double* x = ctx->designRow;
    double ri = r[i];
    if (t > 1) {
      ri = o.y - fitted(f, x) - o.offset;
      if (m->critResid) {
        s->prevResid += r[i] * r[i];
        s->residChange += (ri - r[i]) * (ri - r[i]);
      }
    }
    const double wi = zmwgt(ctx, ri / sigma) * o.weight * o.freq;
    if (m->critWeight) s->weightChange += (wi - w[i]) * (wi - w[i]);
    s->prevWeight += w[i] * w[i];
    r[i] = wr[i] = ri;
    w[i] = wi;
    accumulate(f, standardised(f, x), wi, ri);
  }
  completeSystem(f);
  // A status carried from the last sweep would make the sweep take that
  // pivot back on the fresh matrix.
  for (int32_t k = 0; k < f.p; ++k)
    if (f.status[k] != '*') f.status[k] = '0';
  const int32_t mark = sweepAll(f);
  double* inc = f.a + packedSize(f.p);
  zestdatascale(ctx, f.p, inc, f.status);  // the increment on the data scale
  for (int32_t k = 0; k < f.p; ++k)
    if (f.status[k] != '*') ctx->parmEstimate[k] += inc[k];
  return mark;
}

bool converged(const Refit& f, int32_t t, const Sums& s) {
  const ProcCtx* ctx = f.ctx;
  const MBlock* m = ctx->mBlock;
  if (t == 1) return false;
  // A vanishing divisor counts as converged.
  if (m->critResid) return s.prevResid < kFitTiny || std::sqrt(s.residChange / s.prevResid) < ctx->convResid;
  if (m->critWeight) return std::sqrt(s.weightChange / s.prevWeight) < ctx->convWeight;
  const double* inc = f.a + packedSize(f.p);
  double dd = 0.0, cc = 0.0;
  for (int32_t k = 0; k < f.p; ++k) {
    dd += inc[k] * inc[k];
    cc += ctx->parmEstimate[k] * ctx->parmEstimate[k];
  }
  return cc < kFitTiny || std::sqrt(dd / cc) < ctx->convCoef;
}

// The final check on standardised rows; leaves the sweep's statuses.
bool finalCheck(Refit& f) {
  ProcCtx* ctx = f.ctx;
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  const double* mean = ctx->colLocation;
  const double* scale = ctx->colScale;
  zeroSystem(f);
  double wrr = 0.0;
  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    zkeptnext(&rd);
    double* x = ctx->designRow;
    for (int32_t j = 1; j < f.p; ++j) x[j] = ctx->noInt ? x[j] / scale[j] : (x[j] - mean[j]) / scale[j];
    accumulate(f, x, w[i], r[i]);
    wrr += w[i] * r[i] * r[i];
  }
  completeSystem(f);
  f.a[packedSize(f.p) + f.p] = 0.0;
  freshStatus(f);
  sweepAll(f);
  if (wrr < kFitTiny) return true;
  ctx->mBlock->finalCrit = -f.a[packedSize(f.p) + f.p] / wrr;
  return ctx->mBlock->finalCrit < ctx->fitLowerBound;
}

void noCovariance(ProcCtx* ctx) {
  const double miss = zmissing();
  hostMsgIssue(724, 479, {ztestlabelarg(ctx)});
  zrcmerge(ctx, 4);
  ctx->mBlock->stdErrValid = 0;
  const int32_t p = ctx->designCtx->model->colCount;
  for (int32_t k = 0; k <= p; ++k) ctx->parmStdErr[k] = ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = miss;
}

// The covariance of the reduced estimates, their standard errors and limits.
void covariance(Refit& f, double sigma, double z) {
  ProcCtx* ctx = f.ctx;
  MBlock* m = ctx->mBlock;
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  const int64_t tri = packedSize(f.p);
  double* mid = static_cast<double*>(zfitalloc(ctx, 8 * (tri + 1)));
  m->reducedCovB = mid;
  zeroSystem(f);
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    const double u = r[i] / sigma;
    if (w[i] > 0.0) s0 += (w[i] * u) * (w[i] * u) / o.f;
    const double d = zmdpsi(ctx, u);
    s1 += d;
    s2 += d * d;
    const double* zr = standardised(f, ctx->designRow);
    accumulate(f, zr, m->asympH1 ? o.f : d * o.f, 0.0);
    if (m->asympH3) {
      const double g = w[i] > 0.0 ? o.f : 1.0;
      for (int32_t j = 0; j < f.p; ++j) {
        if (f.map[j] < 0) continue;
        for (int32_t k = 0; k <= j; ++k)
          if (f.map[k] >= 0) mid[packedSize(j) + k] += g * zr[j] * zr[k];
      }
    }
  }
  if (std::fabs(s1) < kFitTiny) {
    noCovariance(ctx);
    return;
  }
  const double n = f.n, rank = ctx->reducedRank;
  const double k = 1.0 + rank * n * ((s2 - s1 * s1 / n) / n) / (s1 * s1);
  const double s = s0 / (n - rank), mm = s1 / n, sig2 = sigma * sigma;
  completeSystem(f);
  freshStatus(f);
  sweepAll(f);
  double* c = mid;
  if (m->asympH2) {
    for (int64_t e = 0; e < tri; ++e) c[e] = k * s / mm * sig2 * f.a[e];
  } else if (m->asympH3) {
    double* out = static_cast<double*>(zfitalloc(ctx, 8 * (tri + f.p + 1)));
    zpksandwich(f.p, f.a, mid, out, out + tri);
    for (int64_t e = 0; e < tri; ++e) c[e] = s / k * sig2 * out[e];
    zpoolfree(ctx->fitPool, out);
  } else {
    for (int64_t e = 0; e < tri; ++e) c[e] = k * k * s / (mm * mm) * sig2 * f.a[e];
  }
  double* se = ctx->parmStdErr;
  for (int32_t j = 0; j <= f.p; ++j) se[j] = 0.0;
  double* u = static_cast<double*>(zfitalloc(ctx, 8 * (static_cast<int64_t>(f.p) + 1)));
  const bool valid = zcovdatascale(ctx, f.p, c, f.status, se, u);
  zpoolfree(ctx->fitPool, u);
  if (!valid) {
    noCovariance(ctx);
    return;
  }
  m->stdErrValid = 1;
  for (int32_t j = 0; j <= f.p; ++j) {
    ctx->parmLowerCL[j] = ctx->parmEstimate[j] - z * se[j];
    ctx->parmUpperCL[j] = ctx->parmEstimate[j] + z * se[j];
  }
}

void reducedTable(ProcCtx* ctx) {
  const int32_t e = ctx->designCtx->model->effectCount;
  auto* recs = static_cast<ParmEffectRec*>(zfitalloc(ctx, static_cast<int64_t>(sizeof(ParmEffectRec)) * (e + 1)));
  ctx->reducedParms = 1;
  zparmlabels(ctx, recs);
  zparmest(ctx, recs);
  ctx->reducedParms = 0;
  zpoolfree(ctx->fitPool, recs);
}

}  // namespace

int32_t ztestnumm(ProcCtx* ctx) {
  MBlock* m = ctx->mBlock;
  TestBlock* tb = ctx->testBlock;
  Refit f{ctx, ctx->designCtx->model->colCount, ctx->nObsUsed, tb->testedFlags, ctx->parmMap,
          ctx->sscp, ctx->sweepTol, ctx->sweepStatus, nullptr};
  f.z = static_cast<double*>(zfitalloc(ctx, 8 * (static_cast<int64_t>(f.p) + 1)));
  const double z = znormquant(1.0 - ctx->alpha / 2.0);
  ctx->nDesignCols = f.p;
  std::memset(ctx->obsResidual, 0, 8 * static_cast<size_t>(f.n));
  std::memset(ctx->obsWorkResidual, 0, 8 * static_cast<size_t>(f.n));
  std::memset(ctx->obsWorkWeight, 0, 8 * static_cast<size_t>(f.n));
  tb->rhoReduced = zmissing();

  structure(f);
  tb->rhoDf = ctx->parmRank - ctx->reducedRank;
  if (tb->rhoDf == 0) {
    hostMsgIssue(724, 247, {ztestlabelarg(ctx)});
    return 0;
  }

  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    ctx->obsResidual[i] = ctx->obsWorkResidual[i] = (o.y - fitted(f, ctx->designRow) - o.offset) / ctx->looser;
  }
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
      hostMsgIssue(724, 455, {ztestlabelarg(ctx)});
      return 0;
    }
    if (m->critResid) {
      m->prevResidSq = s.prevResid;
      m->residChangeSq = s.residChange;
    }
    if (m->critWeight) {
      m->prevWeightSq = s.prevWeight;
      m->weightChangeSq = s.weightChange;
    }
    done = converged(f, t, s);
  }

  const bool met = finalCheck(f);
  if (t == ctx->maxIter) {
    hostMsgIssue(724, 184, {ztestlabelarg(ctx), msgInt(ctx->maxIter)});
    zrcmerge(ctx, 4);
  } else if (met && mark == 0) {
    hostMsgIssue(724, 185, {ztestlabelarg(ctx)});
  } else if (met) {
    // The coefficients of every pivot the final sweep could not take are
    // void (the tested and aliased ones among them).
    for (int32_t k = 0; k < f.p; ++k)
      if (f.status[k] == '0') ctx->parmEstimate[k] = 0.0;
    hostMsgIssue(724, 457, {ztestlabelarg(ctx)});
    zrcmerge(ctx, 4);
  } else {
    hostMsgIssue(724, 476, {ztestlabelarg(ctx), msgDouble(m->finalCrit), msgDouble(ctx->fitLowerBound)});
    zrcmerge(ctx, 4);
  }

  double rho = 0.0;
  zkeptbeginvalues(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    rho += o.f * zmrho(ctx, ctx->obsResidual[i] / sigma);
  }
  tb->rhoReduced = rho;

  covariance(f, sigma, z);
  ctx->scale = sigma;
  ctx->scaleDF = 0.0;
  if (ctx->printOn) reducedTable(ctx);
  return 1;
}
