// zschi: the chi of the S block's family and tuning constant.
#include "smm/s_chi.h"

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"

double zschi(const ProcCtx* ctx, double u) {
  const SBlock* b = ctx->sBlock;
  const LossFamily* f = zchifamily(b->chiFunction[0]);
  return f ? f->chi(u, zchiconsts(b->k0)) : 0.0;
}
