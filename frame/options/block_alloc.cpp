// Run-lived blocks of the option decoding.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/options/method_opts.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"

void* zrunblock(ProcCtx* ctx, int32_t size) {
  void* block = zpoolalloc(gHostCtx->pools[1], size, kPoolZeroed);
  if (!block) {
    hostMsgNoMemory(size);
    zprocabort(ctx, 1016, 0);
  }
  return block;
}

void zsetmethodname(char* field, const char* name) { std::memcpy(field, name, kMethodNameLen); }
