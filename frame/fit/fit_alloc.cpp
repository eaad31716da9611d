// Blocks of the per-fit pool.
#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"

void* zfitalloc(ProcCtx* ctx, int64_t bytes) {
  void* b = bytes >= 0 && bytes <= 0x7FFFFFFF ? zallocz(ctx->fitPool, static_cast<int32_t>(bytes)) : nullptr;
  if (!b) {
    hostMsgNoMemory(bytes);
    zprocabort(ctx, 1016, 0);
  }
  return b;
}

void* zfitzeroed(ProcCtx* ctx, int64_t bytes) {
  if (bytes < 0 || bytes > 0x7FFFFFFF) return nullptr;
  return zallocz(ctx->fitPool, static_cast<int32_t>(bytes));
}

void* zfittry(ProcCtx* ctx, int64_t bytes) {
  if (bytes < 0 || bytes > 0x7FFFFFFF) return nullptr;
  return zpoolalloc(ctx->fitPool, static_cast<int32_t>(bytes), kPoolWorkZeroed);
}
