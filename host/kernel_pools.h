// Kernel memory pools: named pools of the kernel interface, from which any
// thread may take blocks; releasing a pool frees every block.
#pragma once
#include <cstdint>

#include "host/kernel_iface.h"

struct HostKernelPool {
  HostEntryTable entries;
};

namespace kpoolentry {
enum : int {
  kRelease = 2,  // (pool): frees every block
  kAlloc = 3,    // (pool, bytes, flags) -> block or null; flag 0x2 zero-fills
  kFree = 4,     // (pool, block)
  kCount = 8
};
}  // namespace kpoolentry

using KifCreateKernelPoolFn = HostKernelPool*(HostKernelIface* iface, const char16_t* name, int32_t length,
                                              uint32_t descWord);
using KpoolReleaseFn = void(HostKernelPool* pool);
using KpoolAllocFn = void*(HostKernelPool* pool, int64_t bytes, uint32_t flags);
using KpoolFreeFn = void(HostKernelPool* pool, void* block);

inline HostKernelPool* kifCreateKernelPool(const char16_t* name, int32_t length, uint32_t descWord) {
  return kifEntry<KifCreateKernelPoolFn>(kifentry::kCreateKernelPool)(gKernelIface, name, length, descWord);
}
inline void kpoolRelease(HostKernelPool* p) { objEntry<KpoolReleaseFn>(p, kpoolentry::kRelease)(p); }
inline void* kpoolAlloc(HostKernelPool* p, int64_t bytes, uint32_t flags) {
  return objEntry<KpoolAllocFn>(p, kpoolentry::kAlloc)(p, bytes, flags);
}
inline void kpoolFree(HostKernelPool* p, void* block) { objEntry<KpoolFreeFn>(p, kpoolentry::kFree)(p, block); }
