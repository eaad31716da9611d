// Plain pool blocks of the level builder, and the checked request that ends
// the step when memory is exhausted.
#include "data/levels/levels.h"
#include "host/kernel.h"

void* zpoolget(HostPool* pool, int64_t size, int32_t) { return pool->vtbl->alloc(pool, size, kPoolPlain); }

int32_t zpoolrelease(HostPool* pool, void* block, int64_t size, int32_t mode) {
  pool->vtbl->free(pool, block, size, mode);
  return 0;
}

void* zpoolneed(HostPool* pool, int64_t size, uint32_t flags) {
  if (size <= 0) return nullptr;
  void* block = pool->vtbl->alloc(pool, size, flags);
  if (block == nullptr) {
    hostMsgNoMemory(size);
    hostStepEnd(1016, 0);
  }
  return block;
}
