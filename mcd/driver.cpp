// zmcd: one MCD run per BY group and fit. Takes the regressors (from the
// design matrix while it is on the data scale, else from the kept rows), settles
// the coverage and cutoffs, does the classical analysis and hands over to
// the univariate, exact-fit or multivariate path; the tail publishes the
// dependence equations and the MCD tables.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/method_blocks.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept_reader.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "mcd/row_passes.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/packed_size.h"

namespace {

double* doubles(McdRun* run, HostPool* pool, double count) {
  return static_cast<double*>(zmcdalloc(run, pool, 8.0 * count));
}

// What a BY group may read after the run, reset so that nothing of an
// earlier group shows through.
void resetResults(McdBlock* b) {
  b->droppedCount = 0.0;
  b->leverageCount = 0;
  b->depMismatch = 0;
  b->keptComponents = 0;
  b->randomSubsets = 0;
  b->determinant = zmissing();
  b->columns = nullptr;
  b->mcdDistances = b->orthD2 = b->subspaceD2 = nullptr;
  b->classicalMeans = b->eigenvalues = b->components = b->robustEstimate = nullptr;
}

// The run's private pool, made afresh (what an earlier group left in it
// goes).
void freshPool(ProcCtx* ctx, McdBlock* b) {
  hostPoolDestroy(b->pool);
  b->pool = nullptr;
  b->pool = hostPoolCreate(8192, 8192, 4);
  if (!b->pool) zprocabort(ctx, 1016, 0);
}

// Pointers into the private pool, which the exit destroys.
void dropPrivate(McdBlock* b) {
  b->data = b->data2 = b->center = b->robustScatter = nullptr;
  b->eigenMatrixWork = b->eigenvalueWork = nullptr;
  b->pivotWork = nullptr;
}

// `rows`: the regressors taken from the design matrix, which then need no
// block of their own.
void allocate(McdRun* run, double* rows) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const double n = run->n, p = run->p, m = run->m;
  HostPool* group = ctx->fitPool;
  HostPool* own = b->pool;
  b->columns = static_cast<int32_t*>(zmcdalloc(run, group, 4.0 * p));
  b->mcdDistances = doubles(run, group, 3.0 * n);
  b->orthD2 = doubles(run, group, n);
  b->subspaceD2 = doubles(run, group, n);
  b->classicalMeans = doubles(run, group, p);
  b->eigenvalues = doubles(run, group, p);
  b->components = doubles(run, group, p * p);
  b->robustEstimate = doubles(run, group, 2.0 * p + zpacksize(p));

  b->data = rows ? rows : doubles(run, own, n * p);
  b->center = doubles(run, own, p);
  b->robustScatter = doubles(run, own, zpacksize(p));
  b->eigenMatrixWork = doubles(run, own, p + p * p);
  b->eigenvalueWork = doubles(run, own, 2.0 * p);
  b->pivotWork = static_cast<int32_t*>(zmcdalloc(run, own, 4.0 * p));
  run->sums = doubles(run, own, p);
  run->sd = doubles(run, own, p);
  run->marks = static_cast<char*>(zmcdalloc(run, own, p));
  if (b->mcdInfo) run->matrix = doubles(run, own, m * (m - 1) / 2);

  const double missing = zmissing();
  // The arrays of n rows are filled in slices, on the team when there is
  // one, which then also takes the first touch of the data rows' fresh pages
  // off the gather.
  ParTeam* team = zmcdrowteam(run, run->n);
  struct Fill {
    McdBlock* b;
    int32_t n, p;
    bool touch;
  } fill{b, run->n, run->p, team != nullptr && rows == nullptr};
  zmcdrows(team, run->n, [](void* v, int32_t begin, int32_t end) {
    const Fill* f = static_cast<const Fill*>(v);
    McdBlock* b = f->b;
    const double missing = zmissing();
    for (int32_t i = begin; i < end; ++i) {
      b->mcdDistances[i] = b->mcdDistances[f->n + i] = b->mcdDistances[2 * f->n + i] = missing;
      b->orthD2[i] = 0.0;
      b->subspaceD2[i] = missing;
    }
    if (f->touch)
      std::memset(b->data + static_cast<int64_t>(begin) * f->p, 0,
                  sizeof(double) * static_cast<size_t>(end - begin) * static_cast<size_t>(f->p));
  }, &fill);
  zdset(missing, b->robustEstimate, 2 * run->p);
  zdset(missing, b->robustScatter, static_cast<int32_t>(zpacksize(run->p)));
  std::memset(run->marks, '1', static_cast<size_t>(run->p));
}

// The regressors on the divided scale. The rows are read in order; with a
// team the divisions follow as a pass in slices, which gives the same
// numbers.
void gather(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t p = run->p;
  ParTeam* team = zmcdrowteam(run, run->n);
  KeptReader r;
  zkeptbegin(&r, ctx);
  for (int32_t i = 0; i < run->n; ++i) {
    zkeptnext(&r);
    const double* row = ctx->designRow;
    double* out = b->data + static_cast<int64_t>(i) * p;
    if (team) {
      for (int32_t k = 0; k < p; ++k) out[k] = row[b->columns[k]];
      continue;
    }
    for (int32_t k = 0; k < p; ++k) {
      const int32_t j = b->columns[k];
      out[k] = row[j] / ctx->colScale[j];
    }
  }
  if (!team) return;
  zmcdrows(team, run->n, [](void* v, int32_t begin, int32_t end) {
    const McdRun* run = static_cast<const McdRun*>(v);
    const int32_t p = run->p;
    const int32_t* columns = run->b->columns;
    const double* scale = run->ctx->colScale;
    for (int32_t i = begin; i < end; ++i) {
      double* out = run->b->data + static_cast<int64_t>(i) * p;
      for (int32_t k = 0; k < p; ++k) out[k] /= scale[columns[k]];
    }
  }, run);
}

// Rows taken from the design matrix hold every regressor column; the run
// keeps those it analyses, in place: a cell moves only to an earlier place,
// never over one still to be read.
void keepColumns(McdRun* run) {
  const int32_t all = run->m - 1, p = run->p;
  if (p == all) return;
  double* data = run->b->data;
  for (int64_t i = 0; i < run->n; ++i)
    for (int32_t k = 0; k < p; ++k) data[i * p + k] = data[i * all + run->b->columns[k] - 1];
}

// The classical means, covariance and distances; -4 or -3 when a path
// other than the search ends the run, else 1.
int32_t classical(McdRun* run) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p;
  double* scatter = b->robustEstimate + 2 * p;
  zdset(0.0, run->sums, p);
  zdset(0.0, scatter, static_cast<int32_t>(zpacksize(p)));
  zsscpmarked(p, b->data, n, nullptr, run->sums, scatter);
  zsscpcov(scatter, run->sums, run->sd, n, p);
  zdcopy(p, run->sums, 1, b->classicalMeans, 1);
  for (int32_t j = 0; j < p; ++j)
    if (run->sd[j] == 0.0) return zmcdexactfit(run);

  double* copy = b->robustScatter;  // free until the reweighting fills it
  zdcopy(static_cast<int32_t>(zpacksize(p)), scatter, 1, copy, 1);
  double det = 0.0, dropped = 0.0;
  if (zmcddet(b, copy, &det, &dropped) != 0) return -3;
  b->projCutoff = 0.0;
  zdcopy(p, b->classicalMeans, 1, b->center, 1);
  zmcdeigdistteam(zmcdrowteam(run, n), b, n, b->data);
  zdcopy(n, b->mcdDistances + n, 1, b->mcdDistances, 1);
  zdcopy(p, b->eigenvalueWork, 1, b->eigenvalues, 1);
  zdcopy(p * p, b->eigenMatrixWork + p, 1, b->components, 1);
  b->projCutoff = run->projCutoffOption;
  zdset(zmissing(), copy, static_cast<int32_t>(zpacksize(p)));
  zmcdprojcutoff(run);
  return 1;
}

// Rows of aliased design columns from the divided scale to the units of
// the data (LTS works on unstandardised columns and needs none).
void aliasedRowsToData(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  if (!ctx->depRows || ctx->methodLTS) return;
  for (int32_t j = 1; j < run->m; ++j) {
    if (run->map[j] >= 0) continue;
    double* row = ctx->depRows + zpacksize(j);
    const double sj = ctx->colScale[j];
    for (int32_t l = 0; l < j; ++l) row[l] *= sj / (l == 0 ? 1.0 : ctx->colScale[l]);
  }
}

void tail(McdRun* run) {
  McdBlock* b = run->b;
  aliasedRowsToData(run);
  if (b->droppedCount == 0.0 && run->m <= run->p + 1) hostMsgIssue(724, msg724::kMcdNothingDropped);
  else zmcddependence(run);
  if (run->bound && run->ctx->methodM) zmcdwarn(run, msg724::kLeveragePointsFound);
  if (b->mcdInfo) zmcdinfo(run);
}

int32_t leave(McdRun* run, int32_t result) {
  McdBlock* b = run->b;
  b->mcdCutoff = run->mcdCutoffOption;
  b->projCutoff = run->projCutoffOption;
  hostPoolDestroy(b->pool);
  b->pool = nullptr;
  dropPrivate(b);
  b->h = run->hOption;
  return result;
}

int32_t fail(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  zmcdwarn(run, msg724::kMcdFailed);
  ctx->leverageOn = 0;
  if (ctx->plotRD || ctx->plotDD) ctx->plotRD = ctx->plotDD = 0;
  return leave(run, -3);
}

}  // namespace

void zmcdmatrixrows(ProcCtx* ctx) {
  McdBlock* b = ctx->mcdBlock;
  if (!b) return;
  hostPoolDestroy(b->pool);
  b->pool = nullptr;
  b->data = nullptr;
  const DesignMatrix* dm = ctx->designMatrix;
  const bool mcd = ctx->leverageOn || ctx->plotDD || ctx->plotRD;
  if (!mcd || !dm || !dm->filled || dm->ready || dm->p < 2 || dm->n != ctx->nObsUsed) return;
  freshPool(ctx, b);
  McdRun run{};
  run.ctx = ctx;
  run.b = b;
  run.n = ctx->nObsUsed;
  run.p = dm->p - 1;
  b->data = doubles(&run, b->pool, static_cast<double>(run.n) * run.p);
  // Each cell is divided on its own, so the slices give the gather's numbers
  // on any team.
  zmcdrows(zmcdrowteam(&run, run.n), run.n, [](void* v, int32_t begin, int32_t end) {
    const McdRun* run = static_cast<const McdRun*>(v);
    const DesignMatrix* dm = run->ctx->designMatrix;
    const double* scale = run->ctx->colScale;
    const int32_t p = run->p;
    for (int64_t i = begin; i < end; ++i) {
      const double* row = dm->x + i * dm->p;
      double* out = run->b->data + i * p;
      for (int32_t k = 0; k < p; ++k) out[k] = row[k + 1] / scale[k + 1];
    }
  }, &run);
}

void* zmcdalloc(McdRun* run, HostPool* pool, double bytes) {
  return zpoolneedd(run->ctx, pool, bytes, kPoolWorkZeroed);
}

int32_t zmcd(ProcCtx* ctx) {
  McdRun run{};
  McdBlock* b = ctx->mcdBlock;
  run.ctx = ctx;
  run.b = b;
  run.hOption = b->h;
  run.mcdCutoffOption = b->mcdCutoff;
  run.projCutoffOption = b->projCutoff;
  run.map = ctx->parmMap[0] < 0 && ctx->depMap ? ctx->depMap : ctx->parmMap;
  run.m = ctx->designCtx->model->colCount;
  for (int32_t j = 1; j < run.m; ++j)
    if (run.map[j] >= 0) ++run.p;
  run.n = ctx->nObsUsed;
  b->p = run.p;
  b->n = run.n;
  double* taken = b->data;  // this group's rows from the design matrix, in the private pool
  resetResults(b);
  dropPrivate(b);

  if (run.n <= run.p) {
    hostMsgIssue(724, msg724::kMcdTooFewObs);
    return fail(&run);
  }
  if (run.p == 0) return fail(&run);

  if (!taken) freshPool(ctx, b);
  allocate(&run, taken);
  for (int32_t j = 1, k = 0; j < run.m; ++j)
    if (run.map[j] >= 0) b->columns[k++] = j;
  if (taken) keepColumns(&run);
  else gather(&run);
  zmcdcoverage(&run);
  zbdpercent((run.n + run.p + 1) / 2, run.n, run.p, &run.percentMax);
  zbdpercent(run.h, run.n, run.p, &run.percentH);

  int32_t result;
  if (run.p == 1) {
    result = zmcdunivariate(&run);
  } else {
    result = classical(&run);
    if (result == 1) result = zmcdmultivariate(&run);
  }
  if (result == -3) return fail(&run);
  tail(&run);
  return leave(&run, result);
}
