// zprocprep: once per run, after the set-up and before the first BY group.
#include "frame/lifecycle/lifecycle.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "model/model_desc.h"

namespace {

// CLASS-variable references of the model effects after the intercept.
int32_t classRefs(const ModelDesc* m) {
  int32_t n = 0;
  for (int32_t e = 1; e < m->effectCount; ++e) n += m->effects[e].classCount;
  return n;
}

}  // namespace

void zprocprep(ProcCtx* ctx, StmtNode* model) {
  zmodelopts(ctx, model);
  zdesignsetup(ctx, model);
  zlevelize(ctx);
  if (ctx->outestSet || ctx->inestSet) zoutestopen(ctx);
  if (ctx->inestGiven && ctx->inestRec) zinestmap(ctx);
  ctx->nClassRefs = classRefs(ctx->designCtx->model);
  zmcdblock(ctx, model);
  zoutputdefs(ctx, model);
}
