// Blocks of the model description come from the host context's general pool.
#include "data/levels/levels.h"
#include "frame/pool_need.h"
#include "host/ctx.h"
#include "model/desc/model_desc_build.h"

void* zdescalloc(int64_t size, bool zeroed) {
  return zpoolneedornull(nullptr, gHostCtx->pools[1], size, zeroed ? kPoolZeroed : kPoolPlain);
}
