// The host kernel interface object carried in the host context, and the
// thread objects it hands out. Every entry takes its object first.
#pragma once
#include <cstdint>

#include "host/ctx.h"

struct HostThreadObj {
  HostEntryTable entries;
};

struct HostKernelIface {
  HostEntryTable entries;
  HostThreadObj* fallbackThread;  // used when the calling thread has no object
};

namespace kifentry {
enum : int {
  kCreateEvent = 2,
  kCreateKernelPool = 6,
  kExtensionLoad = 9,
  kCreateThread = 10,
  kCurrentThread = 11,
  kPropertyByKey = 14,
  kQuery = 33,
  kCount = 40
};
}  // namespace kifentry

namespace threadentry {
enum : int {
  kWaitEvents = 14,
  kCount = 20
};
}  // namespace threadentry

using KifCurrentThreadFn = HostThreadObj*(HostKernelIface* iface);
using KifQueryFn = int32_t(HostKernelIface* iface, int32_t item, uint32_t code, int32_t* out);
using ThreadWaitEventsFn = int32_t(HostThreadObj* thread, int32_t count, void** events, int32_t* index,
                                   uint8_t flag, int32_t timeout);

template <class Fn>
inline Fn* kifEntry(int k) {
  return reinterpret_cast<Fn*>(gKernelIface->entries[k]);
}
template <class Fn>
inline Fn* threadEntry(HostThreadObj* t, int k) {
  return reinterpret_cast<Fn*>(t->entries[k]);
}

// frame/host_services.cpp
int32_t zwaitevents(HostThreadObj* thread, int32_t count, void** events, int32_t* index, uint8_t flag,
                    int32_t timeout);
int32_t zhostquery();
