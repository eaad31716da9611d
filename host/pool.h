// Host memory pools.
#pragma once
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

// Flag words of an allocation request: bit 0x0002 asks for zero-filled memory.
enum HostPoolFlags : uint32_t {
  // The plain and zeroed forms differ by the zero bit alone: 0x3004 | 0x0002 = 0x3006, and
  // likewise 0x2004 becomes 0x2006.
  kPoolPlain = 0x3004,
  kPoolZeroed = 0x3006,
  kPoolWorkZeroed = 0x2006,
  kPoolWorkZeroed2 = 0x2002,
  kPoolWorkPlain = 0x2004,
  kPoolZeroBit = 0x0002,
};

// Entries are reached by position, so their order must not change. Only alloc and free are called
// through the pool itself; the functions below go through HostKernel.
struct HostPoolVtbl {
  void* (*alloc)(HostPool* pool, int64_t size, uint32_t flags);          // entry 0
  int32_t (*free)(HostPool* pool, void* block, int64_t size, int32_t how);  // entry 1
};

struct HostPool {
  const HostPoolVtbl* vtbl;
};

using HostPoolCreateFn = HostPool*(int64_t initial, int64_t increment, uint32_t flags);
using HostPoolDestroyFn = int32_t(HostPool* pool);
using HostPoolReallocFn = void*(HostPool* pool, void* block, int64_t newSize, uint32_t flags);

inline HostPool* hostPoolCreate(int64_t initial, int64_t increment, uint32_t flags) {
  return zhostcall<HostPoolCreateFn>(HostKernel, hostentry::kKernPoolCreate, initial, increment, flags);
}
inline int32_t hostPoolDestroy(HostPool* pool) {
  return zhostcall<HostPoolDestroyFn>(HostKernel, hostentry::kKernPoolDestroy, pool);
}
// Takes the new size only, whereas the free entry is also given the size of the block.
inline void* hostPoolRealloc(HostPool* pool, void* block, int64_t newSize, uint32_t flags) {
  return zhostcall<HostPoolReallocFn>(HostKernel, hostentry::kKernPoolRealloc, pool, block, newSize, flags);
}
