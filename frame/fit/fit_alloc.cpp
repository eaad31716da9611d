// Checked blocks of the host pools, and those of the per-fit pool.
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"

namespace {
// Checks block sizes before they are narrowed to the pool's 32-bit size. zpoolneed ends the step
// when a block cannot be had, and zpoolneedd and zfitalloc go through it; zfitzeroed and zfittry
// return null, so their callers must test the result.
constexpr int64_t kLargestBlock = 0x7FFFFFFF;
}  // namespace

void* zpoolneed(ProcCtx* ctx, HostPool* pool, int64_t bytes, uint32_t flags) {
  void* b = pool != nullptr && bytes >= 0 && bytes <= kLargestBlock
                ? zpoolalloc(pool, static_cast<int32_t>(bytes), static_cast<int32_t>(flags))
                : nullptr;
  if (!b) {
    hostMsgNoMemory(bytes);
    zprocabort(ctx, 1016, 0);
  }
  return b;
}

void* zpoolneedd(ProcCtx* ctx, HostPool* pool, double bytes, uint32_t flags) {
  // The comparison is made in double, because converting a value beyond the range of int64_t is
  // undefined. A request of 3e9 bytes stops here and is reported as kLargestBlock.
  if (bytes >= static_cast<double>(kLargestBlock)) {
    hostMsgNoMemory(kLargestBlock);
    zprocabort(ctx, 1016, 0);
  }
  return zpoolneed(ctx, pool, static_cast<int64_t>(bytes), flags);
}

void* zfitalloc(ProcCtx* ctx, int64_t bytes) { return zpoolneed(ctx, ctx->fitPool, bytes, kPoolZeroed); }

void* zfitzeroed(ProcCtx* ctx, int64_t bytes) {
  if (bytes < 0 || bytes > kLargestBlock) return nullptr;
  return zallocz(ctx->fitPool, static_cast<int32_t>(bytes));
}

void* zfittry(ProcCtx* ctx, int64_t bytes) {
  if (bytes < 0 || bytes > kLargestBlock) return nullptr;
  return zpoolalloc(ctx->fitPool, static_cast<int32_t>(bytes), kPoolWorkZeroed);
}
