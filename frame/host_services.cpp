// Module-side helpers over the host's pools, status codes, events and queries.
#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/threads.h"

// Wraps the host's pool, message, wait and query entries in plain functions. Pool calls go through
// the pool's own function table, and zallocz is zpoolalloc with the zero-fill flag.
void* zpoolalloc(HostPool* pool, int32_t size, int32_t flags) {
  return pool->vtbl->alloc(pool, size, static_cast<uint32_t>(flags));
}

void* zallocz(HostPool* pool, int32_t size) { return zpoolalloc(pool, size, kPoolZeroed); }

int32_t zpoolfree(HostPool* pool, void* block) {
  pool->vtbl->free(pool, block, -1, 4);
  return 0;
}

// After a host call or object message that returned a negative status.
void zrccheck(int32_t status) {
  hostMsgForCode(0, status);
  const uint32_t s = static_cast<uint32_t>(status);
  // Only the low 22 bits decide: 0x8001F835 gives 0x1F800 under the first mask and 53 under the
  // second, so the caller carries on. Other statuses end the step with 120.
  const bool tolerated = (s & 0x3FF800u) == 0x1F800u && (s & 0x7FFu) == 53u;
  if (!tolerated) hostStepEnd(120, 0);
}

int32_t zwaitevents(HostThreadObj* thread, int32_t count, void** events, int32_t* index, uint8_t flag,
                    int32_t timeout) {
  if (thread == nullptr) {
    thread = kifCurrentThread();
    if (thread == nullptr) thread = gKernelIface->fallbackThread;
    if (thread == nullptr) return kKifWaitFailed;
  }
  return threadWaitEvents(thread, count, events, index, flag, timeout);
}

int32_t zhostquery() {
  int32_t word = 0;
  kifQuery(33, 0x11000000u, &word);
  return word;
}
