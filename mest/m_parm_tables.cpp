// The parameter estimates tables of an M fit.
#include <cstdint>

#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "mest/m_pending.h"
#include "model/model_desc.h"

void zmparmtables(ProcCtx* ctx) {
  const int32_t records = ctx->designCtx->model->effectCount + 1;
  // Multiplied in 64 bits so that the size can be tested before it is narrowed to the int32 that
  // zallocz is given.
  const int64_t bytes = static_cast<int64_t>(records) * static_cast<int64_t>(sizeof(ParmEffectRec));
  auto* recs = bytes <= INT32_MAX ? static_cast<ParmEffectRec*>(zallocz(ctx->fitPool, static_cast<int32_t>(bytes)))
                                  : nullptr;
  // Reached by an oversized request as well as by a failed allocation.
  if (!recs) {
    hostMsgNoMemory(bytes);
    zprocabort(ctx, 1016, 0);
  }
  zparmlabels(ctx, recs);
  zparmest(ctx, recs);
}
