// Named kernel memory pools: blocks from malloc under the pool's own mutex (any
// thread may allocate), all freed when the pool is released or the step ends.
#include <cstdlib>

#include "host/kernel_pools.h"
#include "host/pool.h"
#include "vorn/core/host.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

// 2 to the power 40 bytes, the largest single request that poolAlloc accepts.
constexpr int64_t kMaxBlock = int64_t{1} << 40;

KernelPoolImpl* impl(HostKernelPool* p) { return reinterpret_cast<KernelPoolImpl*>(p); }

// Erasing the entry destroys the pool, and its destructor frees the blocks still recorded, so
// pointers from this pool must not be used afterwards.
void poolRelease(HostKernelPool* p) {
  ThreadServices* s = impl(p)->owner;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->kernelPools.erase(impl(p));
}

void* poolAlloc(HostKernelPool* p, int64_t bytes, uint32_t flags) {
  KernelPoolImpl* pool = impl(p);
  if (bytes < 0 || bytes > kMaxBlock) return nullptr;
  if (pool->owner->host().failThisAllocation() || ext::failKernelPoolAlloc()) return nullptr;
  // A request for 0 bytes still gets a real one-byte block, so the caller can tell it from a
  // failure and pass it to poolFree. The size recorded for it stays 0.
  const size_t n = bytes == 0 ? 1 : static_cast<size_t>(bytes);
  void* b = (flags & kPoolZeroBit) ? std::calloc(1, n) : std::malloc(n);
  if (b == nullptr) return nullptr;
  // The memory is obtained before locking; the mutex guards only the block map.
  std::lock_guard<std::mutex> lock(pool->mutex);
  pool->blocks.emplace(b, bytes);
  return b;
}

void poolFree(HostKernelPool* p, void* block) {
  KernelPoolImpl* pool = impl(p);
  if (block == nullptr) return;
  std::lock_guard<std::mutex> lock(pool->mutex);
  // Only a block recorded in this pool is freed. A pointer from another pool, or one already freed
  // and not handed out again, erases nothing and is ignored.
  if (pool->blocks.erase(block)) std::free(block);
}

HostEntryTable poolTable() {
  static const HostEntryTable table = makeEntryTable(kpoolentry::kCount, {
      {kpoolentry::kRelease, VORN_SERVICE(KpoolReleaseFn, poolRelease)},
      {kpoolentry::kAlloc, VORN_SERVICE(KpoolAllocFn, poolAlloc)},
      {kpoolentry::kFree, VORN_SERVICE(KpoolFreeFn, poolFree)},
  });
  return table;
}

HostKernelPool* createKernelPool(HostKernelIface*, const char16_t* name, int32_t length, uint32_t) {
  ThreadServices* s = services();
  // A null or empty name skips this test and makes a pool without a name.
  if (name != nullptr && length > 0 && ext::failKernelPoolCreate(std::u16string(name, static_cast<size_t>(length))))
    return nullptr;
  auto p = std::make_unique<KernelPoolImpl>();
  p->base.entries = poolTable();
  p->owner = s;
  if (name != nullptr && length > 0) p->name.assign(name, static_cast<size_t>(length));
  KernelPoolImpl* raw = p.get();
  std::lock_guard<std::mutex> lock(s->mutex);
  s->kernelPools.emplace(raw, std::move(p));
  return &raw->base;
}

}  // namespace

// No lock is taken here, so no other thread may still be allocating from or freeing to the pool
// when it is destroyed.
KernelPoolImpl::~KernelPoolImpl() {
  for (auto& [b, size] : blocks) std::free(b);
}

void installKernelPools(Host& h) {
  h.setKernelEntry(kifentry::kCreateKernelPool, VORN_SERVICE(KifCreateKernelPoolFn, createKernelPool));
}

}  // namespace vorn::threads
