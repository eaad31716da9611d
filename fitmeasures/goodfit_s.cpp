// zgoodfits: R-Square and Deviance of an S fit, from the ratio of its scale
// to the scale of the null model (the response about its median, or about 0
// under NOINT), with the table "GoodFit".
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/quantiles.h"
#include "host/pool.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "smm/s_chi.h"
#include "smm/s_est.h"

namespace {

// The S scale of the null residuals e: the normalised median absolute
// residual, or, when more than half are 0, the smallest nonzero one grown
// by half until the chi sum is at most (n - p) b.
double startScale(ProcCtx* ctx, const double* e, double* a) {
  const int32_t n = ctx->nObsUsed;
  const double med = zmedianteam(ctx, n, a);  // may reorder a
  double s0 = med / 0.6745;
  if (s0 >= kFitTiny) return s0;
  double smallest = 0.0;
  for (int32_t i = 0; i < n; ++i)
    if (a[i] > kFitTiny && (smallest == 0.0 || a[i] < smallest)) smallest = a[i];
  s0 = smallest;
  const double bound = (n - ctx->parmRank) * ctx->chiBeta;
  const auto chiSum = [&] {
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += zschi(ctx, e[i] / s0);
    return s;
  };
  while (chiSum() > bound) s0 *= 1.5;
  return s0;
}

// The refinement of the location-only model from the centre m at scale s0:
// every column but the intercept is set aside (also when an earlier column
// is aliased). The fit's estimates, map, rank, scale and status are put
// back afterwards.
double refit(ProcCtx* ctx, double m, double s0) {
  SBlock* b = ctx->sBlock;
  const int32_t p = ctx->designCtx->model->colCount;
  const int32_t rank = ctx->parmRank;
  const double scale = ctx->scale;
  char status[sizeof ctx->fitStatus];
  std::memcpy(status, ctx->fitStatus, sizeof status);
  auto* est = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(p)));
  auto* map = static_cast<int32_t*>(zfitalloc(ctx, 4 * static_cast<int64_t>(p)));
  std::memcpy(est, ctx->parmEstimate, 8 * static_cast<size_t>(p));
  std::memcpy(map, ctx->parmMap, 4 * static_cast<size_t>(p));

  ctx->scale = s0;
  ctx->parmEstimate[0] = m;
  for (int32_t j = 1; j < p; ++j) ctx->parmMap[j] = -1;
  ctx->parmRank = 1;
  // The null refit is part of the statistic: it reports no end of its own.
  b->quietRefine = 1;
  zsrefine(ctx);
  b->quietRefine = 0;
  if (b->refinedTaken) s0 = b->refinedScale;

  ctx->scale = scale;
  ctx->parmRank = rank;
  std::memcpy(ctx->parmEstimate, est, 8 * static_cast<size_t>(p));
  std::memcpy(ctx->parmMap, map, 4 * static_cast<size_t>(p));
  std::memcpy(ctx->fitStatus, status, sizeof status);
  zpoolfree(ctx->fitPool, map);
  zpoolfree(ctx->fitPool, est);
  return s0;
}

void table(ProcCtx* ctx, double rSquare, double deviance) {
  auto* name = static_cast<char*>(zfitalloc(ctx, 8));
  double value = 0.0;
  DataTable t = ztablecreate(ctx, "GoodFit", hostStrMsg(0, 144));
  MsgAttr nameCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("Name", -1)),
                       attrInt(akLength, 8), attrString(akLabel, hostStrMsg(0, 145)), attrBinding(name)};
  ztablecolumnrecs(t, nameCol);
  ztablecolumn(t, vtDouble, "Value", 146, &value);
  ztableopen(ctx, t, "Vorn.Durafit.GoodFit");
  std::memcpy(name, "R-Square", 8);
  value = rSquare;
  ztablerow(t);
  std::memcpy(name, "Deviance", 8);
  value = deviance;
  ztablerow(t);
  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, name);
}

}  // namespace

int32_t zgoodfits(ProcCtx* ctx) {
  SBlock* b = ctx->sBlock;
  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  double* a = b->work1;
  double* e = b->work2;
  for (int32_t i = 0; i < n; ++i) a[i] = b->sData[static_cast<int64_t>(i) * (p + 1) + p];
  double m = 0.0;
  if (!ctx->noInt) m = zmedianteam(ctx, n, a);
  for (int32_t i = 0; i < n; ++i) {
    e[i] = b->sData[static_cast<int64_t>(i) * (p + 1) + p] - m;
    a[i] = std::fabs(e[i]);
  }
  // Null residuals within rounding of 0 count as all 0: no scale to grow.
  bool allZero = true;
  for (int32_t i = 0; i < n && allZero; ++i) allZero = !(a[i] > kFitTiny);
  double s0 = 0.0;
  if (allZero) {
    b->scaleCollapsed = 1;
  } else {
    s0 = startScale(ctx, e, a);
    if (b->refine) s0 = refit(ctx, m, s0);
  }

  const double s = b->scale;
  const double q = ctx->noInt ? n : n - 1.0;
  const double r = b->scaleCollapsed ? 0.0 : 1.0 - (n - p) * s * s / (q * s0 * s0);
  if (ctx->printOn) table(ctx, std::fmax(0.0, r), s * s);
  hostPoolDestroy(b->pool);
  b->pool = nullptr;
  b->sData = b->work1 = b->work2 = nullptr;
  return b->scaleCollapsed ? -1 : 1;
}
