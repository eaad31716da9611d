// The LTS fit of an intercept-only model: the exact univariate LTS location
// and scale of the responses.
#include <cmath>

#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "lts/lts_fit.h"
#include "lts/toolkit.h"
#include "model/model_desc.h"

double zltslocationscale(ProcCtx* ctx, LtsWork* w, double* location) {
  const int32_t n = w->n, p = w->p;
  double* y = w->resid;
  for (int32_t i = 0; i < n; ++i) y[i] = w->X[static_cast<int64_t>(i) * (p + 1) + p];
  zdcopy(n, y, 1, w->sorted, 1);
  zshelld(1, n, w->sorted);
  double scale = 0;
  int32_t start = 0;
  zltsuniv(w->block, w->factor, w->sorted, w->loc, &scale, w->h, n, &start, &ctx->winTeam);
  *location = w->loc[0];
  return scale;
}

int32_t zltslocation(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  const int32_t n = w->n;
  const double* y = w->resid;
  double location = 0;
  const double scale = zltslocationscale(ctx, w, &location);

  void* f = zltsfactoid(ctx, "LTSLocationScale", "Vorn.Durafit.LTSLocationScale", 137);
  zltsentrydouble(f, 138, location);
  zltsentrydouble(f, 139, scale);
  zltsfactoidend(f);

  // The intercept's estimate, for what reads the estimates after the fit
  // (also after a collapse); every other column is aliased.
  const int32_t cols = ctx->designCtx->model->colCount;
  for (int32_t j = 0; j < cols; ++j) ctx->parmEstimate[j] = j == 0 ? location : 0.0;

  if (scale < kScaleCollapse) {
    zwarn(ctx, msg724::kScaleCollapsed);
    return -3;
  }
  for (int32_t i = 0; i < n; ++i) {
    const double z = (y[i] - location) / scale;
    o->stdResiduals[i] = z;
    o->weights[i] = std::fabs(z) >= o->cutoff ? 0.0 : 1.0;
  }
  ctx->scale = scale;
  zltsfitstatus(ctx, 177);
  return 0;
}
