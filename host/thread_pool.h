// The thread pool made by the qvepdl extension: items queued to a fixed set
// of threads, with a completion event armed once the queue is full.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/events.h"
#include "host/extensions.h"

struct HostPuddle {  // a thread pool made by the qvepdl extension
  HostEntryTable entries;
};

namespace puddleentry {
enum : int {
  kRelease = 2,        // (pool)
  kEnqueue = 3,        // (pool, item, 0, 0, 0) -> 0 on success
  kShutdown = 4,       // (pool, 0, 0, 0): stops taking items and joins the pool's threads
  kEndWait = 5,        // (pool): after an armed completion event fired
  kArmCompletion = 7,  // (pool, event) -> 0; the event is set once every queued item is done
  kCount = 8
};
}  // namespace puddleentry

// The pool's worker: called once per queued item, the pool first and the
// item second.
using PuddleWorkerFn = void(HostPuddle* pool, void* item);

// tpdlCreate's parameter block (104 bytes, zeroed before the fields are set).
struct PuddleParams {
  int64_t threads;         // 0x00: threads to start
  int64_t threadsAgain;    // 0x08: the same count
  int64_t one;             // 0x10: 1
  PuddleWorkerFn* worker;  // 0x18
  uint8_t reserved20[16];
  uint32_t flags;          // 0x30: 0xA0000000, passed unchanged
  uint8_t reserved34[52];
};
static_assert(sizeof(PuddleParams) == 104);
static_assert(offsetof(PuddleParams, threads) == 0x00);
static_assert(offsetof(PuddleParams, threadsAgain) == 0x08);
static_assert(offsetof(PuddleParams, one) == 0x10);
static_assert(offsetof(PuddleParams, worker) == 0x18);
static_assert(offsetof(PuddleParams, flags) == 0x30);

using TpdlCreateFn = HostPuddle*(HostExtension* ext, const PuddleParams* params, int64_t, int64_t);
using PuddleReleaseFn = void(HostPuddle* pool);
using PuddleEnqueueFn = int32_t(HostPuddle* pool, void* item, int64_t, int64_t, int64_t);
using PuddleShutdownFn = void(HostPuddle* pool, int64_t, int64_t, int64_t);
using PuddleEndWaitFn = void(HostPuddle* pool);
using PuddleArmFn = int32_t(HostPuddle* pool, HostEvent* event);

inline HostPuddle* tpdlCreate(HostExtension* x, const PuddleParams* params) {
  return objEntry<TpdlCreateFn>(x, extentry::kTpdlCreate)(x, params, 0, 0);
}
inline void tpdlRelease(HostPuddle* p) { objEntry<PuddleReleaseFn>(p, puddleentry::kRelease)(p); }
inline int32_t tpdlEnqueue(HostPuddle* p, void* item) {
  return objEntry<PuddleEnqueueFn>(p, puddleentry::kEnqueue)(p, item, 0, 0, 0);
}
inline void tpdlShutdown(HostPuddle* p) { objEntry<PuddleShutdownFn>(p, puddleentry::kShutdown)(p, 0, 0, 0); }
inline void tpdlEndWait(HostPuddle* p) { objEntry<PuddleEndWaitFn>(p, puddleentry::kEndWait)(p); }
inline int32_t tpdlArmCompletion(HostPuddle* p, HostEvent* e) {
  return objEntry<PuddleArmFn>(p, puddleentry::kArmCompletion)(p, e);
}
