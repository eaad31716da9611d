// Plain pool blocks of the level builder (its checked requests go through
// zpoolneed).
#include "data/levels/levels.h"
#include "host/pool.h"

void* zpoolget(HostPool* pool, int64_t size, int32_t) { return pool->vtbl->alloc(pool, size, kPoolPlain); }

int32_t zpoolrelease(HostPool* pool, void* block, int64_t size, int32_t mode) {
  pool->vtbl->free(pool, block, size, mode);
  return 0;
}
