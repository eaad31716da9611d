// zltsfit: least trimmed squares fit of one BY group. Checks its input,
// builds the data rows, settles the coverage and the consistency factor,
// shows the profile and hands over to the location-scale fit or to the
// subset search and the final scales. zltsscale: the same fit made for its
// scale alone.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/passes/kept.h"
#include "frame/passes/kept_reader.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "lts/lts_fit.h"
#include "lts/toolkit.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

constexpr double kFactorFloor = kRoundoff;

int32_t digitsOf(int32_t n) {
  int32_t d = 1;
  for (int64_t bound = 10; d < 8 && n >= bound; bound *= 10) ++d;
  return d;
}

// What an earlier fit (or BY group) left in the block's result fields: none
// of it may show in this fit, and the old pool's arrays are gone.
void resetResults(LtsBlock* b) {
  b->scaleCollapsed = b->exact;
  b->h = b->p = b->n = 0;
  b->randomSubsets = 0;
  b->subsetsDrawn = b->singularSubsets = 0;
  b->lastCsteps = 0;
  b->sLts = b->wScale = b->rawScale = b->factor = 0;
  b->rSquareScale = b->rSquare = 0;
  b->bestCoef = b->dataRows = b->weights = b->stdResiduals = nullptr;
  b->coef = b->rowWork = b->xprod = b->winWork = nullptr;
  b->pivots = b->bestSubset = nullptr;
  b->rsqWork = b->rsqSquares = nullptr;
  b->factoid = nullptr;
}

template <class T>
T* take(ProcCtx* ctx, LtsWork* w, int64_t count) {
  return static_cast<T*>(zltsalloc(ctx, w, count, sizeof(T)));
}

void allocate(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* b = w->block;
  if (b->pool) hostPoolDestroy(b->pool);
  b->pool = nullptr;
  b->pool = hostPoolCreate(8192, 8192, 4);
  if (!b->pool) zprocabort(ctx, 1016, 0);
  const int64_t n = w->n, p = w->p, row = p + 1;
  b->dataRows = take<double>(ctx, w, n * row);
  b->weights = take<double>(ctx, w, n);
  b->stdResiduals = take<double>(ctx, w, n);
  b->bestCoef = take<double>(ctx, w, p);
  b->bestSubset = take<int32_t>(ctx, w, n);
  b->pivots = take<int32_t>(ctx, w, p);
  b->coef = take<double>(ctx, w, p);
  b->xprod = take<double>(ctx, w, (p + 1) * (p + 2) / 2);
  b->rowWork = take<double>(ctx, w, n * p + n + p);
  b->winWork = take<double>(ctx, w, 2 * n + 1);
  b->rsqWork = take<double>(ctx, w, 2 * n);
  b->rsqSquares = take<double>(ctx, w, n);
  w->X = b->dataRows;
  w->resid = take<double>(ctx, w, n);
  w->sorted = take<double>(ctx, w, n);
  w->absResid = take<double>(ctx, w, n);
  w->order = take<int32_t>(ctx, w, n);
  w->front = take<int32_t>(ctx, w, n);
  w->combo = take<int32_t>(ctx, w, p);
  w->subset = take<double>(ctx, w, n * row);
  w->loc = take<double>(ctx, w, n + 1);
  w->b = take<double>(ctx, w, p);
  w->listObj = take<double>(ctx, w, kListSlots);
  w->listCoef = take<double>(ctx, w, kListSlots * p);
  w->stageRows = take<double>(ctx, w, n * row);
  w->absSorted = take<double>(ctx, w, n);
  w->order2 = take<int32_t>(ctx, w, n);
  w->gathered = take<double>(ctx, w, n);
  w->window = take<double>(ctx, w, n + 200);
  w->tableRow = take<double>(ctx, w, ctx->designCtx->model->colCount);
  w->scratchRows = w->n;
}

// Row i: the non-aliased design columns in parameter order, then the response
// less its offset (the fit of y with offset o is the fit of y - o).
// WEIGHT and frequency values play no part in the LTS fit.
void dataRows(ProcCtx* ctx, LtsWork* w) {
  const ModelDesc* m = ctx->designCtx->model;
  const int32_t cols = m->colCount, E = m->effectCount, p = w->p;
  double* X = w->block->dataRows;
  KeptReader r;
  zkeptbegin(&r, ctx);
  for (int32_t i = 0; i < w->n; ++i) {
    const uint8_t* row = zkeptnext(&r);
    double* xi = X + static_cast<int64_t>(i) * (p + 1);
    for (int32_t j = 0; j < cols; ++j) {
      const int32_t k = ctx->parmMap[j];
      if (k >= 0) xi[k] = ctx->designRow[j];
    }
    xi[p] = zslotvalue(row, E) - (ctx->offsetOn ? zslotvalue(row, ctx->offsetSlot) : 0.0);
  }
}

int32_t coverage(ProcCtx* ctx, int32_t n, int32_t p) {
  const int32_t hmin = n / 2 + 1;
  const auto hmax = static_cast<int32_t>(0.999 * static_cast<double>(n));
  const int32_t hdef = (3 * n + p + 1) / 4;
  const int32_t given = ctx->ltsH;
  if (given == 0) return hdef;
  if (hmin <= given && given <= hmax) return given;
  zwarn(ctx, msg724::kCoverageReplaced, {msgInt(hmin), msgInt(hmax)});
  const int32_t h = given > hmin ? given : hmin;
  return h > hmax ? hdef : h;
}

double consistencyFactor(int32_t n, int32_t h) {
  const double dn = n, dh = h;
  const double c = znormquant((dn + dh) / (2.0 * dn));
  const double d = 1.0 - (2.0 * dn / (dh / c)) * (zexp(-0.5 * c * c) / kSqrt2Pi);
  return d >= kFactorFloor ? 1.0 / std::sqrt(d) : 0.0;
}

// The work record of a fit of n observations and p parameters: its arrays,
// the data rows, the coverage and the consistency factor.
void prepare(ProcCtx* ctx, LtsWork* w, int32_t n, int32_t p) {
  LtsBlock* b = ctx->ltsBlock;
  w->block = b;
  w->n = n;
  w->p = p;
  allocate(ctx, w);
  dataRows(ctx, w);
  w->h = b->h = coverage(ctx, n, p);
  w->factor = b->factor = consistencyFactor(n, w->h);
}

void profile(ProcCtx* ctx, LtsBlock* b, int32_t n, int32_t p) {
  double pct = 0;
  zbdpercent(b->h, n, p, &pct);
  b->outManager = ctx->outManager;
  void* f = zltsfactoid(ctx, "LTSProfile", "Vorn.Durafit.LTSProfile", 110);
  b->factoid = f;
  zltsentryint(f, 111, n);
  zltsentryint(f, 112, b->h);
  zltsentryint(f, 113, p);
  zltsentrydouble(f, 114, pct / 100.0);
  zltsfactoidend(f);
  b->factoid = nullptr;
}

}  // namespace

void* zltsalloc(ProcCtx* ctx, LtsWork* w, int64_t count, int64_t size) {
  return zpoolneed(ctx, w->block->pool, count * size, kPoolWorkZeroed);
}

int32_t zltsfit(ProcCtx* ctx) {
  LtsBlock* b = ctx->ltsBlock;
  resetResults(b);
  b->pivotTol = kLtsPivotTol;
  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  b->nDigits = digitsOf(n);
  if (n <= 2 * p) {
    hostMsgIssue(724, msg724::kTooFewObsForParms, {msgInt(n), msgInt(p)});
    zltsfitstatus(ctx, 175);
    return -1;
  }
  if (p < 1) {
    hostMsgIssue(724, msg724::kNoParmToEstimate, {msgInt(p)});
    zltsfitstatus(ctx, 176);
    return -2;
  }
  // A cutoff that is missing, infinite, zero or negative means 3.
  b->cutoff = zismiss(ctx->cutoff) || !(ctx->cutoff > 0) ? 3.0 : ctx->cutoff;
  ctx->scaleDF = 0.0;

  LtsWork w{};
  prepare(ctx, &w, n, p);
  profile(ctx, b, n, p);

  if (p == 1 && !ctx->noInt) return zltslocation(ctx, &w);
  const int32_t rc = zltssearch(ctx, &w);
  if (rc != 0) {
    hostMsgIssue(724, rc == kLtsSearchDependent ? msg724::kLtsSubgroupDependent : msg724::kLtsSubsetsSingular);
    return -1;
  }
  if (zltsfinal(ctx, &w) != 0) return -1;
  if (b->scaleCollapsed) return -3;
  zltsfitstatus(ctx, 177);
  return 0;
}

double zltsscale(ProcCtx* ctx) {
  LtsBlock* b = ctx->ltsBlock;
  resetResults(b);
  b->pivotTol = kLtsPivotTol;
  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  double scale = 0.0;
  if (n > 2 * p && p >= 1) {
    LtsWork w{};
    prepare(ctx, &w, n, p);
    if (p == 1 && !ctx->noInt) {
      double location = 0.0;
      scale = zltslocationscale(ctx, &w, &location);
    } else if (zltssearch(ctx, &w) == 0 && w.bestObj < kLargest) {
      scale = std::sqrt(w.bestObj / w.h) * w.factor;
    }
  }
  // The M fit keeps only the scale.
  if (b->pool) hostPoolDestroy(b->pool);
  b->pool = nullptr;
  resetResults(b);
  return scale;
}
