// The least-squares start of M estimation, the residual pass and the pieces
// of the sweep that every stage shares.
#include <cmath>
#include <cstring>

#include "frame/proc_ctx.h"
#include "host/matrix.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"

void zmlsstart(ProcCtx* ctx, MFit* f) {
  const int32_t p = f->p, q = p + 1;
  const WlsSystem sys = zwlsof(ctx, p);
  double* w = ctx->obsWorkWeight;

  NoSums none;
  zrowpass(ctx, f, &sys, &none, [&](const WlsSystem& part, NoSums*, int32_t i, const double* x, const MObs& o) {
    zwlsadd(part, x, o.f, o.y);
    w[i] = o.f;
  });

  zwlscomplete(sys);
  zwlsfresh(sys, ctx->noInt);
  char* status = ctx->sweepStatus;
  int32_t* pmap = ctx->parmMap;
  int32_t rank = 0;
  for (int32_t k = 0; k < p; ++k) {
    if (status[k] == '0') hostSweepPivot(sys.a, k, q, status, sys.work, sys.g[k]);
    if (status[k] == '*' || status[k] == '0') {
      status[k] = '*';
      pmap[k] = -1;
    } else {
      pmap[k] = rank++;
    }
  }
  ctx->parmRank = rank;

  double* b = ctx->parmEstimate;
  const double* rowP = zwlsstep(sys);
  for (int32_t j = 0; j < p; ++j) b[j] = pmap[j] >= 0 ? rowP[j] : 0.0;
}

namespace {

// Observation i's residual into obsResidual and its absolute value into the
// working copy (what the scale's median reads); with sums, its square before
// and the squared change added to them.
void residualRow(ProcCtx* ctx, const MFit* f, int32_t i, const double* x, const MObs& o, double* prevResid,
                 double* residChange) {
  double* r = ctx->obsResidual;
  const double ri = o.y - (zmfitted(x, ctx->parmEstimate, ctx->parmMap, f->p) + o.offset);
  if (prevResid) {
    const double d = ri - r[i];
    *prevResid += r[i] * r[i];
    *residChange += d * d;
  }
  r[i] = ri;
  ctx->obsWorkResidual[i] = std::fabs(ri);
}

}  // namespace

void zmresiduals(ProcCtx* ctx, MFit* f, double* prevResid, double* residChange) {
  // a: the previous residuals' sum, b: the change's.
  TwoSums total{prevResid ? *prevResid : 0.0, residChange ? *residChange : 0.0};
  zrowpass(ctx, f, nullptr, &total, [&](const WlsSystem&, TwoSums* s, int32_t i, const double* x, const MObs& o) {
    residualRow(ctx, f, i, x, o, prevResid ? &s->a : nullptr, &s->b);
  });
  if (!prevResid) return;
  *prevResid = total.a;
  *residChange = total.b;
}
