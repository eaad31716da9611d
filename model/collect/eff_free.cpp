// zefflevfree: stops the collection's workers, reports their failures and
// frees the pool's threaded state; the pool record stays for the design
// context's release.
#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"

namespace {

// Takes the pointer by reference so that the slot itself, even one inside an array, becomes null
// and a repeated release does nothing.
template <class T>
void release(T*& object, void (*fn)(T*)) {
  if (object != nullptr) fn(object);
  object = nullptr;
}

// Must run before effectCount is zeroed, since that count bounds the loop. Either array can be
// null when the setup stopped partway.
void effectState(LevPool* p, LevThread& t) {
  for (int32_t k = 0; k < p->effectCount; ++k) {
    if (t.keyHeap != nullptr) release(t.keyHeap[k], &kpoolRelease);
    if (t.effTree != nullptr) release(t.effTree[k], &avlRelease);
  }
}

}  // namespace

void zefflevfree(DesignCtx* c) {
  LevPool* p = c->levPool;
  if (p == nullptr) return;
  ModelDesc* m = c->model;
  // Stop the workers before the first release, because they insert into the trees and take keys
  // from the heaps freed below.
  if (p->running || p->threadsStarted) zlevstopthreads(p, m);
  p->running = 0;
  for (int32_t i = 0; p->perThread != nullptr && i < p->threadCount; ++i) effectState(p, p->perThread[i]);
  if (p->rawTreesKept && p->perThread != nullptr) {
    LevThread& first = p->perThread[0];
    for (int32_t k = 0; k < m->classCount; ++k) {
      if (first.rawTree != nullptr) release(first.rawTree[k], &avlRelease);
      if (first.rawPool != nullptr) release(first.rawPool[k], &kpoolRelease);
    }
    p->rawTreesKept = 0;
  }
  release(p->treeExt, &extRelease);
  release(p->mapExt, &extRelease);
  release(p->memory, &kpoolRelease);
  // These arrays are not released one by one; clearing perThread also keeps a second call out of
  // the loops above.
  p->threads = nullptr;
  p->workers = nullptr;
  p->perThread = nullptr;
  p->keySizes = nullptr;
  p->rawOffsets = p->fmtNodeSizes = p->rawNodeSizes = p->rawLengths = p->spare = nullptr;
  p->rawNum = nullptr;
  p->rawChar = nullptr;
  p->threadsStarted = p->collectionReady = p->ready = 0;
  p->effectCount = 0;
}
