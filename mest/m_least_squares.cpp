// The least-squares start of M estimation, the residual pass and the pieces
// of the sweep that every stage shares.
#include <cstring>

#include "frame/proc_ctx.h"
#include "host/matrix.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/wls_step.h"

void zmlsstart(ProcCtx* ctx, MFit* f) {
  const int32_t p = f->p, q = p + 1;
  const WlsSystem sys = zwlsof(ctx, p);
  double* w = ctx->obsWorkWeight;

  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < f->n; ++i) {
    zmrowsnext(&rows, &o);
    zwlsadd(sys, ctx->designRow, o.f, o.y);
    w[i] = o.f;
  }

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

void zmresiduals(ProcCtx* ctx, MFit* f, double* prevResid, double* residChange) {
  const int32_t p = f->p;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < f->n; ++i) {
    zmrowsnext(&rows, &o);
    const double ri = o.y - (zmfitted(ctx->designRow, ctx->parmEstimate, ctx->parmMap, p) + o.offset);
    if (prevResid) {
      const double d = ri - r[i];
      *prevResid += r[i] * r[i];
      *residChange += d * d;
    }
    r[i] = ri;
    wr[i] = ri;
  }
}
