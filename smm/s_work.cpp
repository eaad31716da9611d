// The S block's private pool and work arrays, and the standardised data
// rows that every candidate of the subset search reuses.
#include <algorithm>
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "mest/m_rows.h"
#include "model/model_desc.h"
#include "smm/s_est.h"

namespace {

constexpr int64_t kPoolSize = 8192;
constexpr uint32_t kPoolFlags = 4;

double* doubles(ProcCtx* ctx, HostPool* pool, int64_t count) {
  return static_cast<double*>(zpoolneed(ctx, pool, 8 * count, kPoolWorkZeroed));
}

}  // namespace

// Destroying the old pool invalidates every array pointer taken from it, so a repeat call must
// replace them all, as the lines below do.
void zsworkarrays(ProcCtx* ctx, SBlock* b, int32_t n, int32_t p, int32_t h) {
  if (b->pool) hostPoolDestroy(b->pool);
  b->pool = hostPoolCreate(kPoolSize, kPoolSize, kPoolFlags);
  if (!b->pool) zprocabort(ctx, 1016, 0);
  HostPool* pool = b->pool;
  // Widened to 64 bits first, so that products such as n * row cannot overflow int32_t.
  const int64_t n64 = n, p64 = p, h64 = h, row = p64 + 1;
  b->sData = doubles(ctx, pool, n64 * row);
  b->subsetRows = doubles(ctx, pool, h64 * row);
  b->best = doubles(ctx, pool, p64);
  b->coef = doubles(ctx, pool, p64);
  // Shares storage with coef: a write through either name changes both.
  b->candidate = b->coef;
  b->work1 = doubles(ctx, pool, n64);
  b->work2 = doubles(ctx, pool, n64);
  b->drawIdx = static_cast<int32_t*>(zpoolneed(ctx, pool, 4 * h64, kPoolWorkZeroed));
  b->pivots = static_cast<int32_t*>(zpoolneed(ctx, pool, 4 * p64, kPoolWorkZeroed));
  // A packed triangle of order p + 1: p = 3 needs 4 * 5 / 2 = 10 doubles.
  b->xprod = doubles(ctx, pool, (p64 + 1) * (p64 + 2) / 2);
  b->workMatrix = doubles(ctx, pool, h64 * p64 + h64 + p64);
}

// Needs sData from zsworkarrays, sized for the same p and at least nObsUsed rows.
void zsdatarows(ProcCtx* ctx, SBlock* b, int32_t p, MDesignRowFn rowFn) {
  MFit f{};
  // The model's full column count, which may differ from the argument p, the number of columns
  // kept per row.
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = rowFn;
  const int32_t* map = ctx->parmMap;
  const double* x = ctx->designRow;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &f, kRowsStandardised);
  double* out = b->sData;
  for (int32_t i = 0; i < f.n; ++i, out += p + 1) {
    zmrowsnext(&rows, &o);
    for (int32_t j = 0; j < f.p; ++j)
      if (map[j] >= 0 && map[j] < p) out[map[j]] = x[j];
    // Slot p, after the p regressors, holds the response less its offset.
    out[p] = o.y - o.offset;
  }
}

int32_t zscandidates(int32_t rule, int32_t nrep, int32_t p) {
  static constexpr int32_t kDefault[] = {150, 300, 400, 500, 600, 700, 850, 1250, 1500, 1500};
  static constexpr int32_t kNrep1[] = {1000, 1500, 2000, 2500, 3000, 3000, 3000, 3000, 3000, 3000};
  if (rule == 0) return nrep;
  // Beyond ten parameters the last entry serves: p = 12 gives k = 9.
  const int32_t k = std::clamp(p, 1, 10) - 1;
  return rule == 2 ? kNrep1[k] : kDefault[k];
}

double zsbreakdown(int32_t chiType, double c, double beta) {
  const LossFamily* f = zchifamily(chiType);
  const double top = f ? f->chiMax(c) : 1.0;
  // With beta 0.25, a top of 1 gives 0.25, while 0.4 gives 0.625, capped at 0.5.
  return std::min(0.5, beta / top);
}
