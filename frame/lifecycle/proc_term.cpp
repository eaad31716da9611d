// The termination clean-up of a run and the common failure exit.
#include "data/levelize/lev_pool.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/msg_send.h"
#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/session.h"
#include "host/stores.h"

namespace {

void closeStore(HostStore** store) {
  if (*store) hostStoreClose(*store, 1);
  *store = nullptr;
}

}  // namespace

// termDone is set before the steps run: a step that ends the step itself (a
// failed release goes through zrccheck) then cannot start the clean-up a
// second time from the termination handler.
void zproccleanup(ProcCtx* ctx) {
  if (!ctx || ctx->termDone) return;
  ctx->termDone = 1;
  hostStmtBufRelease(ctx->stmtBuffer);
  if (ctx->outManager) {
    void* manager = ctx->outManager;
    ctx->outManager = nullptr;
    const int32_t status = omRelease(manager);
    if (status < 0) zrccheck(status);
  }
  closeStore(&ctx->rowStore);
  closeStore(&ctx->numStore);
  closeStore(&ctx->classStore);
  closeStore(&ctx->quantStore);
  zlevpoolend(ctx->designCtx);
  zparfree(&ctx->winTeam);
  zparfree(&ctx->xprodTeam);
  ztaskfree(&ctx->taskTeam);
  zranseed(&ctx->seed, kSeedPublishEnd);
}

void zprocterm() { zproccleanup(static_cast<ProcCtx*>(gHostCtx->session->proc->procCtx)); }

void zprocabort(ProcCtx* ctx, int32_t code, int32_t arg) {
  zproccleanup(ctx);
  hostStepEnd(code, arg);
}
