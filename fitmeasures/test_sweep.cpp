// ztestsweep: the Rn2 form b_T' V_TT^-1 b_T of the tested estimates, by
// sweeping their pivots of the fit's covariance bordered by the estimates.
#include <cmath>
#include <cstring>

#include "fitmeasures/tests.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/msg_ids.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/packed_size.h"

int32_t ztestsweep(ProcCtx* ctx) {
  TestBlock* tb = ctx->testBlock;
  const int32_t p = ctx->designCtx->model->colCount;
  const double* v = ctx->methodM ? ctx->mBlock->covB : ctx->mmBlock->covB;
  double* a = ctx->sscp;
  const int64_t tri = zpacksize(p);
  std::memset(a, 0, static_cast<size_t>(tri + p + 1) * sizeof(double));
  // On the standardised scale of the columns (the form does not change), so
  // that the tolerance does not depend on the data's units.
  const double* s = ctx->colScale;
  for (int32_t j = 0; j < p; ++j) {
    for (int32_t k = 0; k <= j; ++k) a[zpackidx(j, k)] = v[zpackidx(j, k)] * s[j] * s[k];
    a[tri + j] = ctx->fitEstimate[j] * s[j];
  }
  char* status = ctx->sweepStatus;
  std::memset(status, '0', static_cast<size_t>(p + 1));
  if (ctx->noInt) status[0] = '*';
  tb->rn2Df = 0;
  for (int32_t k = 0; k < p; ++k) {
    if (tb->testedFlags[k] != 1 || ctx->depMap[k] < 0) continue;
    ++tb->rn2Df;
    if (status[k] != '0') continue;
    const double tol = std::fmax(a[zpackidx(k, k)], 0.0625) * ctx->singular;
    hostSweepPivot(a, k, p + 1, status, ctx->sweepPivotWork, tol);
    if (status[k] == '0') status[k] = '*';
  }
  tb->rn2 = -a[tri + p];
  if (tb->rn2Df > 0) return 1;
  hostMsgIssue(724, msg724::kTestRemovesNothing, {ztestlabelarg(ctx)});
  return 0;
}
