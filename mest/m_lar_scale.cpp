// SCALE=LAR: the fixed scale of an M fit from the least absolute residuals
// fit of the same model, made here and shown nowhere.
#include <cmath>

#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "frame/tables/quantiles.h"
#include "host/pool.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "model/model_desc.h"
#include "numeric/l1_fit.h"

double zmlarscale(ProcCtx* ctx, const MFit* f) {
  const int32_t n = f->n, p = ctx->parmRank;
  if (p <= 0 || n <= p) return 0.0;
  const int64_t q = p + 1;
  auto* X = static_cast<double*>(zfitalloc(ctx, 8 * (static_cast<int64_t>(n) * q + 2 * static_cast<int64_t>(n) + p +
                                                   zl1fitwork(n, p))));
  double* y = X + static_cast<int64_t>(n) * q;
  double* r = y + n;
  double* b = r + n;
  double* work = b + p;
  auto* iwork = static_cast<int32_t*>(zfitalloc(ctx, 4 * zl1fitiwork(n, p)));

  // The non-aliased design columns in parameter order and the response less
  // its offset; the case weights play no part, as in the LTS fit.
  MFit rowsFit = *f;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &rowsFit, kRowsStandardised);
  for (int32_t i = 0; i < n; ++i) {
    zmrowsnext(&rows, &o);
    double* xi = X + static_cast<int64_t>(i) * q;
    for (int32_t j = 0; j < f->p; ++j) {
      const int32_t k = ctx->parmMap[j];
      if (k >= 0 && k < p) xi[k] = ctx->designRow[j];
    }
    y[i] = o.y - o.offset;
  }

  double scale = 0.0;
  if (zl1fit(n, p, X, static_cast<int32_t>(q), y, b, r, work, iwork) == 0) {
    for (int32_t i = 0; i < n; ++i) r[i] = std::fabs(r[i]);
    double med = 0.0;
    zmedian(1, 0, n, r, &med);
    scale = med / f->qMedian;
  }
  zpoolfree(ctx->fitPool, iwork);
  zpoolfree(ctx->fitPool, X);
  return scale;
}
