// zlevpoolterm: stops the workers, reports their failures and frees what the
// pool holds; after a successful pass (full = 0) it keeps the first worker's
// raw-value trees and what the collection of level combinations reuses.
#include <initializer_list>

#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "frame/host_services.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"

namespace {

void releaseTree(HostAvlTree*& t) {
  if (t != nullptr) avlRelease(t);
  t = nullptr;
}
void releasePool(HostKernelPool*& p) {
  if (p != nullptr) kpoolRelease(p);
  p = nullptr;
}

void releaseThreadState(LevPool* p, LevThread& t, int32_t i, int32_t n, bool keepRaw) {
  for (int32_t k = 0; k < n; ++k) {
    if (t.fmtTree != nullptr) releaseTree(t.fmtTree[k]);
    if (t.fmtPool != nullptr) releasePool(t.fmtPool[k]);
    if (keepRaw && i == 0) continue;
    if (t.rawTree != nullptr) releaseTree(t.rawTree[k]);
    if (t.rawPool != nullptr) releasePool(t.rawPool[k]);
  }
  if (!keepRaw) return;
  // Only the raw-value trees and their pools (the first thread's) stay.
  zlevgive(p, t.worker != nullptr ? t.worker->buffer : nullptr);
  if (t.worker != nullptr) t.worker->buffer = t.worker->pos = nullptr;
  for (void** a : {reinterpret_cast<void**>(&t.fmtBlock), reinterpret_cast<void**>(&t.rawBlock),
                   reinterpret_cast<void**>(&t.fmtTree), reinterpret_cast<void**>(&t.fmtPool),
                   reinterpret_cast<void**>(&t.fmtBlockUsed)}) {
    zlevgive(p, *a);
    *a = nullptr;
  }
  zlevgive(p, t.recovery);
  t.recovery = nullptr;
}

}  // namespace

void zlevpoolterm(LevPool* p, ModelDesc* m, int32_t full) {
  // Threads that exist are stopped whether or not a pass ran (a set-up that
  // failed after starting them must not leave them waiting).
  if (p->running || p->threadsStarted) zlevstopthreads(p, m);
  p->running = 0;
  const int32_t n = p->classCount > 0 ? p->classCount : m->classCount;
  const bool keepRaw = full == 0 && p->keepTrees;
  for (int32_t i = 0; p->perThread != nullptr && i < p->threadCount; ++i)
    releaseThreadState(p, p->perThread[i], i, n, keepRaw);
  if (keepRaw) p->rawTreesKept = 1;
  p->threadsStarted = 0;
  p->classCount = 0;
  zfmtpoolfree(&p->fmtPool);
  if (keepRaw) {
    for (int32_t** a : {&p->fmtNodeSizes, &p->rawOffsets, &p->rawLengths}) {
      zlevgive(p, *a);
      *a = nullptr;
    }
    zlevgive(p, p->threads);
    p->threads = nullptr;
    return;
  }
  releasePool(p->memory);
  p->rawOffsets = p->fmtNodeSizes = p->rawNodeSizes = p->rawLengths = p->spare = p->keySizes = nullptr;
  p->rawNum = nullptr;
  p->rawChar = nullptr;
  p->threads = nullptr;
  p->workers = nullptr;
  p->perThread = nullptr;
  p->ready = p->collectionReady = p->rawTreesKept = 0;
  if (p->treeExt != nullptr) extRelease(p->treeExt);
  if (p->mapExt != nullptr) extRelease(p->mapExt);
  p->treeExt = p->mapExt = nullptr;
}

void zlevpoolrelease(DesignCtx* c) {
  if (c->levPool == nullptr) return;
  zpoolfree(gHostCtx->pools[0], c->levPool);
  c->levPool = nullptr;
}

// The run's clean-up: a pool still working (the step ended during a pass)
// stops its threads and gives back everything it holds.
void zlevpoolend(DesignCtx* c) {
  if (c == nullptr || c->levPool == nullptr) return;
  LevPool* p = c->levPool;
  if (p->fmtPool != nullptr || (p->running && !p->collectionReady)) zlevpoolterm(p, c->model, 1);
  zefflevfree(c);
  zlevpoolrelease(c);
}
