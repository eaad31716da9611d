// zfwls: the final weighted least-squares fit of the full model to the
// observations that the diagnostics did not mark as outliers, with its
// ParameterEstimatesF table.
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "mest/cov_scale.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/normal.h"
#include "numeric/packed_size.h"

namespace {

void* workBlock(ProcCtx* ctx, int64_t bytes) { return zpoolneed(ctx, ctx->fitPool, bytes, kPoolWorkZeroed); }

}  // namespace

void zfwls(ProcCtx* ctx) {
  const ModelDesc* md = ctx->designCtx->model;
  const int32_t p = md->colCount, n = ctx->nObsUsed;
  const int64_t q = p + 1;
  const double z = znormquant(1.0 - ctx->alpha * 0.5);

  // A, then the vectors: response crossproducts (then tolerances), sweep
  // work (then estimates), standard errors, lower and upper limits.
  auto* a = static_cast<double*>(workBlock(ctx, 8 * (zpacksize(q) + 5 * q)));
  double* rhs = a + zpacksize(q);
  double* work = rhs + q;
  double* se = work + q;
  double* lower = se + q;
  double* upper = lower + q;
  auto* status = static_cast<char*>(workBlock(ctx, q));
  int32_t* map = ctx->parmMap;

  // Outliers (weight exactly 0) drop out; any other outlier weight, missing
  // included, keeps the observation with its own weight. Without
  // diagnostics (NODIAG) there are no outlier weights of this fit and every
  // observation counts. The system is built on standardised columns, as the
  // fits' own are (their rows, on their slices), so the sweep's tolerance
  // does not depend on the data's units; row p collects sum w y^2.
  const double* outlier = ctx->diagSummaryOn ? ctx->outlierWeight : nullptr;
  const MFit rows = zmfitrows(ctx);
  const WlsSystem sys{a, rhs, status, work, map, p, ctx->singular};
  OneSum sumW{0.0};
  zrowpass(ctx, &rows, &sys, &sumW, [&](const WlsSystem& part, OneSum* s, int32_t i, const double* x, const MObs& o) {
    double w = o.f;
    if (outlier && outlier[i] == 0.0) w = 0.0;
    s->v += w;
    part.a[zpacksize(p) + p] += w * o.y * o.y;
    zwlsadd(part, x, w, o.y, WlsForm::kRefit);
  });
  for (int32_t j = 0; j < p; ++j) a[zpacksize(p) + j] = rhs[j];
  // A NaN diagonal takes the floor too.
  for (int32_t j = 0; j < p; ++j) rhs[j] = ctx->singular * std::fmax(a[zpacksize(j) + j], 0.0625);

  std::memset(status, '0', static_cast<size_t>(q));
  if (ctx->noInt) status[0] = '*';
  int32_t k = 0;
  for (int32_t j = 0; j < p; ++j) {
    if (status[j] == '0') {
      hostSweepPivot(a, j, p + 1, status, work, rhs[j]);
      if (status[j] == '0') status[j] = '*';
    }
    if (status[j] == '*') {
      map[j] = -1;
    } else {
      map[j] = k++;
    }
  }
  if (k >= n) {
    hostMsgIssue(724, msg724::kTooFewObs);
    zprocabort(ctx, 1012, 0);
  }

  double* b = work;
  for (int32_t j = 0; j < p; ++j) b[j] = status[j] == '*' ? 0.0 : a[zpacksize(p) + j];
  zestdatascale(ctx, p, b, nullptr);
  const double sse = a[zpacksize(p) + p];
  double s = 0.0;
  if (!(sse < 0.0)) {
    const double d = sumW.v > k + 1 ? sumW.v - k : 1.0;
    s = std::sqrt(sse / d);
  }
  for (int64_t e = 0; e < zpacksize(p); ++e) a[e] *= s * s;
  zcovdatascale(ctx, p, a, status, se, lower);  // a variance below 0 leaves its standard error 0
  for (int32_t j = 0; j < p; ++j) {
    lower[j] = b[j] - z * se[j];
    upper[j] = b[j] + z * se[j];
  }

  auto* recs = static_cast<ParmEffectRec*>(zfitalloc(ctx, static_cast<int64_t>(sizeof(ParmEffectRec)) * (md->effectCount + 1)));
  const ParmSource src{map, b, se, lower, upper, s, static_cast<int32_t>(ctx->scaleDF)};
  zparmlabelsfrom(ctx, recs, src);
  zparmestf(ctx, recs);
  zpoolfree(ctx->fitPool, status);
  zpoolfree(ctx->fitPool, a);
  zpoolfree(ctx->fitPool, recs);
}
