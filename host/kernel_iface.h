// The host kernel interface object carried in the host context, and the typed
// access to the objects it hands out. Every object's first word is its entry
// table; every entry takes its object first. The objects and their entries
// are in one header per service: host/threads.h, host/events.h,
// host/kernel_pools.h, host/extensions.h (host/thread_pool.h,
// host/avl_trees.h, host/text_maps.h, host/formats.h) and host/encoding.h.
#pragma once
#include <cstdint>

#include "host/ctx.h"

struct HostThreadObj;

struct HostKernelIface {
  HostEntryTable entries;
  HostThreadObj* fallbackThread;  // used when the calling thread has no object
};

namespace kifentry {
enum : int {
  kCreateEvent = 2,       // (iface, description, 0, 0) -> event or null
  kCreateKernelPool = 6,  // (iface, UTF-16 name, length, description word) -> pool or null
  kExtensionLoad = 9,     // qvExtensionLoad(iface, UTF-16 name, length, 0) -> extension or null
  kCreateThread = 10,     // (iface, thread description, 0, 0) -> thread handle or null
  kCurrentThread = 11,    // (iface) -> the calling thread's object
  kPropertyByKey = 14,    // (iface, UTF-16 key, length, type, out, size in/out) -> 0 on success
  kEncodingService = 15,  // (iface) -> the encoding service, which makes transcoders
  kQuery = 33,            // (iface, item, code, out word) -> 0 on success
  kCount = 40
};
}  // namespace kifentry

// Status words of the kernel services.
inline constexpr int32_t kKifWaitFailed = static_cast<int32_t>(0x803FC009u);  // a wait named no event
inline constexpr int32_t kKifNoMemory = static_cast<int32_t>(0x803FC002u);
inline constexpr int32_t kKifNotFound = static_cast<int32_t>(0x803FC004u);    // no such property or item
inline constexpr int32_t kKifRefused = static_cast<int32_t>(0x803FC005u);     // an operation the object refused

using KifPropertyFn = int32_t(HostKernelIface* iface, const char16_t* key, int32_t length, int32_t type, void* out,
                              int64_t* size);
using KifQueryFn = int32_t(HostKernelIface* iface, int32_t item, uint32_t code, int32_t* out);

// Entry k of the interface's or an object's table, typed.
template <class Fn>
inline Fn* kifEntry(int k) {
  return reinterpret_cast<Fn*>(gKernelIface->entries[k]);
}
template <class Fn, class Obj>
inline Fn* objEntry(Obj* object, int k) {
  return reinterpret_cast<Fn*>(object->entries[k]);
}

inline int32_t kifProperty(const char16_t* key, int32_t length, int32_t type, void* out, int64_t* size) {
  return kifEntry<KifPropertyFn>(kifentry::kPropertyByKey)(gKernelIface, key, length, type, out, size);
}
inline int32_t kifQuery(int32_t item, uint32_t code, int32_t* out) {
  return kifEntry<KifQueryFn>(kifentry::kQuery)(gKernelIface, item, code, out);
}
