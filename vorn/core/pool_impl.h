// A host memory pool: blocks from malloc, all freed when the pool goes.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "host/pool.h"

namespace vorn {

class Host;

class PoolImpl {
 public:
  PoolImpl(Host& host, uint32_t flags);
  ~PoolImpl();
  PoolImpl(const PoolImpl&) = delete;
  PoolImpl& operator=(const PoolImpl&) = delete;

  HostPool* asHostPool() { return &base_.pool; }
  static PoolImpl* from(HostPool* p) { return reinterpret_cast<Base*>(p)->owner; }

  void* alloc(int64_t size, uint32_t flags);
  void* realloc(void* block, int64_t size, uint32_t flags);
  int32_t release(void* block);
  // A pool of the step (hostPoolCreate): the failable-request hook applies.
  void markStepPool() { stepPool_ = true; }

 private:
  struct Base {
    HostPool pool;  // must be first: the module sees a HostPool*
    PoolImpl* owner;
  };
  Base base_;
  Host& host_;
  std::unordered_set<void*> blocks_;
  bool stepPool_ = false;
};

}  // namespace vorn
