// The least-squares start of M estimation, the residual pass and the pieces
// of the sweep that every stage shares.
#include <cstring>

#include "frame/proc_ctx.h"
#include "host/matrix.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "numeric/packed_size.h"

namespace {


}  // namespace

void zmtolerances(ProcCtx* ctx, int32_t p) {
  const double* a = ctx->sscp;
  double* tol = ctx->sweepTol;
  for (int32_t j = 0; j < p; ++j) {
    const double d = a[zpacksize(j) + j];
    tol[j] = ctx->singular * (d > 0.0625 ? d : 0.0625);
  }
}

void zmresetstatus(ProcCtx* ctx, int32_t p) {
  std::memset(ctx->sweepStatus, '0', static_cast<size_t>(p) + 1);
  if (ctx->noInt) ctx->sweepStatus[0] = '*';
}

void zmlsstart(ProcCtx* ctx, MFit* f) {
  const int32_t p = f->p, q = p + 1;
  double* a = ctx->sscp;
  double* rhs = ctx->sweepTol;
  double* w = ctx->obsWorkWeight;
  const double* x = ctx->designRow;
  const int32_t* map = ctx->parmMap;

  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, f, kRowsStandardised);
  for (int32_t i = 0; i < f->n; ++i) {
    zmrowsnext(&rows, &o);
    for (int32_t r = 0; r < p; ++r) {
      if (map[r] < 0) continue;
      const double fx = o.f * x[r];
      double* row = a + zpacksize(r);
      for (int32_t c = 0; c <= r; ++c)
        if (map[c] >= 0) row[c] += fx * x[c];
      rhs[r] += o.f * o.y * x[r];
    }
    w[i] = o.f;
  }

  double* rowP = a + zpacksize(p);
  for (int32_t j = 0; j < p; ++j) rowP[j] = rhs[j];
  zmtolerances(ctx, p);
  zmresetstatus(ctx, p);
  char* status = ctx->sweepStatus;
  int32_t* pmap = ctx->parmMap;
  int32_t rank = 0;
  for (int32_t k = 0; k < p; ++k) {
    if (status[k] == '0') hostSweepPivot(a, k, q, status, ctx->sweepPivotWork, rhs[k]);
    if (status[k] == '*' || status[k] == '0') {
      status[k] = '*';
      pmap[k] = -1;
    } else {
      pmap[k] = rank++;
    }
  }
  ctx->parmRank = rank;

  double* b = ctx->parmEstimate;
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
