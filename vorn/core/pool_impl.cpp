/*
 * Hands out blocks from the C heap and remembers each in a set, so that realloc and release act
 * only on blocks this pool holds and the destructor can free the rest. Calls through the function
 * table get from the HostPool pointer to the object by the owner stored beside it. One mutex,
 * shared by all pools, guards changes to the sets in alloc, realloc and release.
 */
#include "vorn/core/pool_impl.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "vorn/core/host.h"

namespace vorn {

namespace {
// Requests beyond this are refused as exhausted memory rather than tried.
constexpr int64_t kMaxBlock = int64_t{1} << 40;
std::mutex gPoolMutex;

void* poolAlloc(HostPool* p, int64_t size, uint32_t flags) { return PoolImpl::from(p)->alloc(size, flags); }
int32_t poolFree(HostPool* p, void* block, int64_t, int32_t) { return PoolImpl::from(p)->release(block); }
const HostPoolVtbl kVtbl = {&poolAlloc, &poolFree};
}  // namespace

PoolImpl::PoolImpl(Host& host, uint32_t) : host_(host) {
  base_.pool.vtbl = &kVtbl;
  base_.owner = this;
}

PoolImpl::~PoolImpl() {
  for (void* b : blocks_) std::free(b);
}

void* PoolImpl::alloc(int64_t size, uint32_t flags) {
  if (size < 0 || size > kMaxBlock) return nullptr;
  if (host_.failThisAllocation()) return nullptr;
  if (stepPool_ && host_.failWorkAllocation(size, flags)) return nullptr;
  // An empty request still takes one byte, so that null can only mean failure.
  const size_t n = size == 0 ? 1 : static_cast<size_t>(size);
  void* b = (flags & kPoolZeroBit) ? std::calloc(1, n) : std::malloc(n);
  if (!b) return nullptr;
  std::lock_guard<std::mutex> lock(gPoolMutex);
  blocks_.insert(b);
  return b;
}

void* PoolImpl::realloc(void* block, int64_t size, uint32_t flags) {
  if (!block) return alloc(size, flags);
  if (size < 0 || size > kMaxBlock) return nullptr;
  if (host_.failThisAllocation()) return nullptr;
  std::lock_guard<std::mutex> lock(gPoolMutex);
  if (!blocks_.count(block)) return nullptr;
  void* b = std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
  // A failed realloc leaves the old block valid, and it is still in the set, so the pool goes on
  // owning it.
  if (!b) return nullptr;
  blocks_.erase(block);
  blocks_.insert(b);
  return b;
}

int32_t PoolImpl::release(void* block) {
  if (!block) return 0;
  std::lock_guard<std::mutex> lock(gPoolMutex);
  if (blocks_.erase(block)) std::free(block);
  return 0;
}

}  // namespace vorn
