// Host-callable entries: a module routine made callable by the host (record
// sources, sort routines, predicates). A handle is called directly through its
// slot; an empty slot means the entry is absent.
#pragma once
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

using HostEntry = void*;

// Makes an entry of `routine` into *slot; 0 on success.
using HostEntryMakeFn = int32_t(void* routine, HostEntry* slot, void* session, void* module);
// Releases an entry made by the host; nonzero when it was not one.
using HostEntryReleaseFn = int32_t(HostEntry entry);

template <class Fn>
inline int32_t hostEntryMake(Fn* routine, HostEntry* slot) {
  return zhostcall<HostEntryMakeFn>(HostCore, hostentry::kCoreEntryMake, reinterpret_cast<void*>(routine), slot,
                                    static_cast<void*>(gHostCtx->session), gModuleHandle);
}
inline int32_t hostEntryRelease(HostEntry entry) {
  return zhostcall<HostEntryReleaseFn>(HostObjects, hostentry::kObjEntryRelease, entry);
}
// The routine behind an entry, typed for the call.
template <class Fn>
inline Fn* hostEntryFn(HostEntry entry) {
  return reinterpret_cast<Fn*>(entry);
}
