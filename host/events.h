// Kernel events: made from a one-byte description, set, reset and tested
// through their entries, and waited for through the HostKernel vector.
#pragma once
#include <cstdint>

#include "host/entries.h"
#include "host/kernel_iface.h"

struct HostEvent {
  HostEntryTable entries;
};

namespace evententry {
enum : int {
  kRelease = 2,  // (event)
  kReset = 4,    // (event)
  kSet = 5,      // (event, status word)
  kTest = 6,     // (event, status word out) -> 1 set, 0 clear
  kCount = 8
};
}  // namespace evententry

// Event description: one byte; kind 0 is a manual-reset event, initially clear.
struct HostEventDesc {
  uint8_t kind;
};
static_assert(sizeof(HostEventDesc) == 1);

using KifCreateEventFn = HostEvent*(HostKernelIface* iface, const HostEventDesc* desc, int64_t, int64_t);
using EventReleaseFn = void(HostEvent* event);
using EventResetFn = void(HostEvent* event);
using EventSetFn = void(HostEvent* event, uint32_t status);
using EventTestFn = int32_t(HostEvent* event, uint32_t* status);

// HostKernel vector: event descriptions and waits.
using HostEventDescInitFn = void(HostEventDesc* desc);
using HostEventWaitFn = int32_t(HostThreadObj* thread, int32_t count, uint8_t waitAll, HostEvent* const* events);

inline HostEvent* kifCreateEvent(const HostEventDesc* desc) {
  return kifEntry<KifCreateEventFn>(kifentry::kCreateEvent)(gKernelIface, desc, 0, 0);
}
inline void eventRelease(HostEvent* e) { objEntry<EventReleaseFn>(e, evententry::kRelease)(e); }
inline void eventReset(HostEvent* e) { objEntry<EventResetFn>(e, evententry::kReset)(e); }
inline void eventSet(HostEvent* e, uint32_t status) { objEntry<EventSetFn>(e, evententry::kSet)(e, status); }
inline int32_t eventTest(HostEvent* e, uint32_t* status) { return objEntry<EventTestFn>(e, evententry::kTest)(e, status); }

inline void hostEventDescInit(HostEventDesc* desc) {
  zhostcall<HostEventDescInitFn>(HostKernel, hostentry::kKernEventDescInit, desc);
}
// Waits through the thread object (null: the calling thread's) until one, or
// with waitAll every one, of the events is set.
inline int32_t hostEventWait(HostThreadObj* thread, int32_t count, uint8_t waitAll, HostEvent* const* events) {
  return zhostcall<HostEventWaitFn>(HostKernel, hostentry::kKernEventWait, thread, count, waitAll, events);
}
