// The parts of the Rho test's reduced-model refit that the M and MM members
// share. The systems are built on standardised columns, as the fits' own,
// so the sweep's tolerance does not depend on the data's units; the
// estimates stay on the data scale.
#include "fitmeasures/test_refit.h"

#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "fitmeasures/tests.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/pool.h"
#include "mest/cov_scale.h"
#include "mest/covariance.h"
#include "mest/wls_step.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"
#include "mest/expectations.h"
#include "mest/weight_functions.h"

namespace {

// A view over the refit's arrays that owns nothing, so it can be rebuilt at each use.
WlsSystem systemOf(const TestRefit& f) {
  return WlsSystem{f.a, f.rhs, f.status, f.ctx->sweepPivotWork, f.map, f.p, f.ctx->singular};
}
void completeSystem(TestRefit& f) { zwlscomplete(systemOf(f)); }
void freshStatus(TestRefit& f) { zwlsfresh(systemOf(f), f.ctx->noInt); }
int32_t sweepAll(TestRefit& f) { return zwlssweep(systemOf(f)); }

}  // namespace

// The map, the cross-products and the statuses are the context's own arrays, so the refit
// overwrites what the full fit left there. Only z is allocated here; raw stays null until
// zrefitstart.
TestRefit zrefitbegin(ProcCtx* ctx) {
  TestRefit f{ctx, ctx->designCtx->model->colCount, ctx->nObsUsed, ctx->testBlock->testedFlags, ctx->parmMap,
              ctx->sscp, ctx->sweepTol, ctx->sweepStatus, nullptr, zmfitrows(ctx), nullptr};
  f.z = static_cast<double*>(zfitalloc(ctx, 8 * (static_cast<int64_t>(f.p) + 1)));
  std::memset(ctx->obsResidual, 0, 8 * static_cast<size_t>(f.n));
  std::memset(ctx->obsWorkResidual, 0, 8 * static_cast<size_t>(f.n));
  std::memset(ctx->obsWorkWeight, 0, 8 * static_cast<size_t>(f.n));
  // Set first, so that a refit that ends early does not leave an earlier objective behind.
  ctx->testBlock->rhoReduced = zmissing();
  return f;
}

int32_t zrefitrun(ProcCtx* ctx, int32_t (*refit)(TestRefit& f)) {
  TestRefit f = zrefitbegin(ctx);
  const int32_t rc = refit(f);
  if (f.raw) zpoolfree(ctx->fitPool, f.raw);
  zpoolfree(ctx->fitPool, f.z);
  return rc;
}

// Column 0 is copied unscaled. For another column, x = 12 with location 10 and scale 4 gives 0.5,
// or 3 under NOINT, where nothing is centred. The result lives in f.z and is overwritten by the
// next call.
const double* zrefitstd(TestRefit& f, const double* x) {
  const ProcCtx* ctx = f.ctx;
  f.z[0] = x[0];
  for (int32_t j = 1; j < f.p; ++j)
    f.z[j] = ctx->noInt ? x[j] / ctx->colScale[j] : (x[j] - ctx->colLocation[j]) / ctx->colScale[j];
  return f.z;
}

WlsSystem zrefitsystem(const TestRefit& f) { return systemOf(f); }

void zrefitzero(TestRefit& f) { zwlszero(systemOf(f)); }

// Takes the row as built, not the standardised one, because the coefficients are on the data
// scale. Columns with a negative map entry are skipped, whatever value their coefficient still
// holds.
double zrefitfitted(const TestRefit& f, const double* x) {
  const double* c = f.ctx->parmEstimate;
  double s = 0.0;
  for (int32_t j = 0; j < f.p; ++j)
    if (f.map[j] >= 0) s += c[j] * x[j];
  return s;
}

void zrefitstructure(TestRefit& f, bool storeWeights) {
  ProcCtx* ctx = f.ctx;
  // Tested columns leave the map before the pass, since the map decides which columns enter the
  // system.
  for (int32_t j = 0; j < f.p; ++j)
    if (f.tested[j] == 1) f.map[j] = -1;
  zrefitzero(f);
  const WlsSystem sys = systemOf(f);
  double* w = ctx->obsWorkWeight;
  NoSums none;
  zrowpass(ctx, &f.rows, &sys, &none, [&](const WlsSystem& part, NoSums*, int32_t i, const double* z, const MObs& o) {
    if (storeWeights) w[i] = o.f;
    zrefitadd(part, z, o.f, o.y);
  });
  completeSystem(f);
  freshStatus(f);
  for (int32_t k = 0; k < f.p; ++k) {
    if (f.status[k] != '0') continue;
    hostSweepPivot(f.a, k, f.p + 1, f.status, ctx->sweepPivotWork, f.rhs[k]);
    // A status still '0' after its sweep means the pivot was refused, so the column is marked as
    // not estimable.
    if (f.status[k] == '0') f.status[k] = '*';
  }
  int32_t next = 0;
  // Survivors are renumbered without gaps: with p = 4 and only column 2 dropped, the map becomes
  // 0, 1, -1, 2 and the reduced rank 3. Against a full rank of 4 that leaves rhoDf = 1.
  for (int32_t k = 0; k < f.p; ++k) f.map[k] = f.status[k] == '*' ? -1 : next++;
  ctx->reducedRank = next;
  ctx->testBlock->rhoDf = ctx->parmRank - ctx->reducedRank;
}

// Runs after zrefitstructure, because the fitted values must already leave out the tested columns.
void zrefitstart(TestRefit& f) {
  ProcCtx* ctx = f.ctx;
  const DesignMatrix* m = ctx->designMatrix;
  const int64_t p = f.p;
  if (m && m->ready && !f.raw && p > 0) f.raw = static_cast<double*>(zfittry(ctx, 8 * p * f.n));
  KeptReader rd;
  zkeptbegin(&rd, ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    // Each row read replaces the one in designRow, so a row to be kept has to be copied within
    // this turn of the loop.
    const KeptObs o = zkeptobs(ctx, zkeptnext(&rd));
    const double* x = ctx->designRow;
    if (f.raw) std::memcpy(f.raw + p * i, x, 8 * static_cast<size_t>(p));
    ctx->obsResidual[i] = ctx->obsWorkResidual[i] = (o.y - zrefitfitted(f, x) - o.offset) / ctx->looser;
  }
}

bool zrefitnormallambda(ProcCtx* ctx) {
  if (!ctx->asymptoticLambda) return true;
  int32_t rc = 0;
  if (ctx->methodM) {
    rc = zexpectlambda(ctx, zmwfamily(ctx->mBlock->weightFunction), zmconsts(ctx), &ctx->mBlock->lambda);
  } else if (ctx->methodMM) {
    const MmBlock* mm = ctx->mmBlock;
    rc = zexpectlambda(ctx, zchifamily(mm->chiFunction[0]), zchiconsts(mm->c1), &ctx->mmBlock->lambda);
  }
  if (rc != 0) return false;
  // Cleared only after success, so a later call reuses the stored lambda instead of repeating the
  // quadrature.
  ctx->asymptoticLambda = 0;
  return true;
}

int32_t zrefitstep(TestRefit& f) {
  ProcCtx* ctx = f.ctx;
  completeSystem(f);
  const int32_t mark = sweepAll(f);
  // After the sweep the last packed row holds the solution. For p = 3 the triangle above it takes
  // entries 0 to 5, so the increment is at 6 to 8 and the corner at 9.
  double* inc = f.a + zpacksize(f.p);
  zestdatascale(ctx, f.p, inc, f.status);  // the increment on the data scale
  for (int32_t k = 0; k < f.p; ++k)
    if (f.status[k] != '*') ctx->parmEstimate[k] += inc[k];
  return mark;
}

// Reads the increment out of f.a, so it must run after zrefitstep and before the system is zeroed
// or rebuilt. The coefficients already include that increment.
void zrefitcoefsums(const TestRefit& f, double* dd, double* cc) {
  const double* inc = f.a + zpacksize(f.p);
  const double* c = f.ctx->parmEstimate;
  *dd = *cc = 0.0;
  for (int32_t k = 0; k < f.p; ++k) {
    *dd += inc[k] * inc[k];
    *cc += c[k] * c[k];
  }
}

// Regresses the stored residuals on the reduced columns with the stored weights. This rebuilds
// f.a, so the last step's increment is gone afterwards.
bool zrefitfinalcheck(TestRefit& f, double* finalCrit) {
  ProcCtx* ctx = f.ctx;
  const double* r = ctx->obsResidual;
  const double* w = ctx->obsWorkWeight;
  zrefitzero(f);
  const WlsSystem sys = systemOf(f);
  OneSum wrrSum{0.0};
  zrowpass(ctx, &f.rows, &sys, &wrrSum, [&](const WlsSystem& part, OneSum* s, int32_t i, const double* z, const MObs&) {
    zrefitadd(part, z, w[i], r[i]);
    s->v += w[i] * r[i] * r[i];
  });
  const double wrr = wrrSum.v;
  completeSystem(f);
  // Starting the corner at 0 makes the sweep leave there minus the sum of squares the columns
  // explain. A corner of -0.5 with wrr = 10 gives a criterion of 0.05.
  f.a[zpacksize(f.p) + f.p] = 0.0;
  freshStatus(f);
  sweepAll(f);
  // Tested after the sweep, so the caller gets the final statuses in this case too; *finalCrit is
  // left alone.
  if (wrr < kFitTiny) return true;
  *finalCrit = -f.a[zpacksize(f.p) + f.p] / wrr;
  return *finalCrit < ctx->fitLowerBound;
}

double zrefitrho(TestRefit& f, double sigma, double (*rho)(const ProcCtx*, double)) {
  ProcCtx* ctx = f.ctx;
  const double* r = ctx->obsResidual;
  const int32_t slices = zslicecount(ctx, &f.rows);
  ObsValues obs(ctx, slices);
  OneSum s{0.0};
  zslicepass(ctx, slices, f.n, &s, [&](OneSum* t, int32_t i) { t->v += obs(i).f * rho(ctx, r[i] / sigma); });
  return s.v;
}

void zrefitnostderr(ProcCtx* ctx, uint8_t* stdErrValid) {
  const double miss = zmissing();
  *stdErrValid = 0;
  const int32_t p = ctx->designCtx->model->colCount;
  // Runs to p inclusive, so p + 1 entries of each array are reset.
  for (int32_t k = 0; k <= p; ++k) ctx->parmStdErr[k] = ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = miss;
}

// The matrix allocated here is handed over through reducedCovB and is not freed here, while the
// work array is released before returning.
void zrefitcovariance(TestRefit& f, const CovInput& in, RefitCovOut out) {
  ProcCtx* ctx = f.ctx;
  const int64_t tri = zpacksize(f.p);
  double* mid = static_cast<double*>(zfitalloc(ctx, 8 * (tri + 1)));
  *out.reducedCovB = mid;
  CovPass pass = zcovbegin(ctx, f.p, f.n, ctx->reducedRank, mid);
  CovInput rows = in;
  rows.rows = &f.rows;
  zcovpass(ctx, rows, &pass);
  // H3 needs room for a further packed triangle: with p = 3 that is 6 + 4 = 10 values instead of
  // 4.
  const int64_t need = in.form == CovForm::kH3 ? tri + f.p + 1 : f.p + 1;
  double* work = static_cast<double*>(zfitalloc(ctx, 8 * need));
  const bool valid = zcovend(ctx, in, pass, work, CovOutput{out.reducedCovB, out.stdErrValid, nullptr});
  zpoolfree(ctx->fitPool, work);
  if (!valid) {
    zwarn(ctx, msg724::kTestRefitNoCovariance, {ztestlabelarg(ctx)});
    zrefitnostderr(ctx, out.stdErrValid);
  }
}

void zrefittable(ProcCtx* ctx) {
  const int32_t e = ctx->designCtx->model->effectCount;
  auto* recs = static_cast<ParmEffectRec*>(zfitalloc(ctx, static_cast<int64_t>(sizeof(ParmEffectRec)) * (e + 1)));
  // Raised around these two calls alone, so that tables written later are not taken for the
  // reduced model's.
  ctx->reducedParms = 1;
  zparmlabels(ctx, recs);
  zparmest(ctx, recs);
  ctx->reducedParms = 0;
  zpoolfree(ctx->fitPool, recs);
}
