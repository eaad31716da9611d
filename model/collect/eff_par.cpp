// zefflevpar: sets the threaded collection up on a ready levelize pool: per
// thread the key heaps, trees and first key chunks of the effects with CLASS
// variables, new threads, the row buffers and the fetch's raw value slots.
#include <cstring>
#include <string>

#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"
#include "host/session.h"
#include "host/threads.h"
#include "model/collect/eff_collect.h"

namespace {

constexpr char16_t kKeyHeapName[] = u"Levelize keys";
constexpr int32_t kRowFloor = 20;

template <class T>
T* take(LevPool* p, int64_t count) {
  return static_cast<T*>(zlevtake(p, count * static_cast<int64_t>(sizeof(T))));
}

// The result is the length of the per-effect arrays. Their index k advances on effects with CLASS
// variables only, so k is not the effect number e.
int32_t classEffects(const ModelDesc* m) {
  int32_t n = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) n += m->effects[e].classCount > 0;
  return n;
}

// The pool test comes first because the later terms dereference p. A false result leaves the pool
// exactly as it was.
bool wanted(const DesignCtx* c) {
  const LevPool* p = c->levPool;
  const ModelDesc* m = c->model;
  return p != nullptr && c->threadsWord == 1 && m->classCount > 0 && p->threadCount != 0 && p->ready &&
         p->memory != nullptr && p->rawTreesKept && m->effectCount >= 1 && classEffects(m) > 0;
}

bool startThreads(LevPool* p, int32_t E) {
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    t.keyHeap = take<HostKernelPool*>(p, E);
    if (t.keyHeap == nullptr) return false;
    // Each thread gets one heap per counted effect, so a worker takes new chunks from its own
    // heaps.
    for (int32_t k = 0; k < E; ++k)
      if ((t.keyHeap[k] = zlevkpool(kKeyHeapName)) == nullptr) return false;
    t.recovery = nullptr;
    t.abortCode = 0;
    // The record's heaps and codes are set before the start because the new thread can read them
    // from then on. Its trees follow in makeTrees.
    if (!zlevstartthread(p, &t, &zefflevworker)) return false;
    p->threads[i] = t.handle;
  }
  return true;
}

bool makeTrees(LevPool* p, const ModelDesc* m, int32_t E) {
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    t.effTree = take<HostAvlTree*>(p, E);
    // One array holds two runs: E chunk capacities, then E used counts. With E = 3, effect 1 has
    // its capacity at index 1 and its used count at index 4.
    t.capUsed = take<int32_t>(p, 2 * E);
    t.chunk = take<char*>(p, E);
    t.scratchRow = take<int32_t>(p, m->classCount);
    if (!t.effTree || !t.capUsed || !t.chunk || !t.scratchRow) return false;
    for (int32_t e = 0, k = 0; e < m->effectCount; ++e) {
      const int32_t n = m->effects[e].classCount;
      if (n == 0) continue;
      t.capUsed[k] = kKeyChunkKeys;
      const HostAvlDesc d{n, kCollKeyTuple, kAvlKeyInts, 1};
      t.effTree[k] = avlCreate(p->treeExt, &d);
      // The key sizes are the same for all threads, so only the first pass fills them, and it must
      // do so before the chunk below is sized. Three variables give zround8(44).
      if (i == 0) p->keySizes[k] = zround8(4 * static_cast<int64_t>(n) + 32);
      t.chunk[k] = static_cast<char*>(kpoolAlloc(t.keyHeap[k], int64_t{kKeyChunkKeys} * p->keySizes[k], 0));
      if (t.effTree[k] == nullptr || t.chunk[k] == nullptr) return false;
      ++k;
    }
  }
  return true;
}

// Counts the variables by type first, then takes one array per type. Variables without info get no
// slot, so a slot number is a position within its type and not the CLASS position k.
bool rawSlots(LevPool* p, const ModelDesc* m) {
  int32_t nn = 0, nc = 0;
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    if (info == nullptr) continue;
    (info->type == kVarNumeric ? nn : nc) += 1;
  }
  if (nn > 0 && (p->rawNum = take<double>(p, nn)) == nullptr) return false;
  if (nc > 0 && (p->rawChar = take<RawEntry>(p, nc)) == nullptr) return false;
  for (int32_t k = 0, j = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    if (info == nullptr || info->type == kVarNumeric) continue;
    p->rawChar[j].length = info->storedLength;
    // One byte more than the stored length is taken for each character value.
    if ((p->rawChar[j].bytes = take<char>(p, info->storedLength + 1)) == nullptr) return false;
    ++j;
  }
  return true;
}

// The buffers over all threads stay within 102 x the memory figure (bytes),
// with at least 20 rows each.
void sizeRows(LevPool* p, const ModelDesc* m) {
  p->rowSize = zround8(4 * static_cast<int64_t>(m->classCount));
  const int64_t limit = 102 * hostMemInfo();
  const int64_t perRow = static_cast<int64_t>(p->threadCount) * p->rowSize;
  // With 4 threads and a row size of 16, perRow is 64, so a limit of 102000 bytes allows 1593
  // rows.
  if (perRow * p->rowsPerBuffer > limit) p->rowsPerBuffer = static_cast<int32_t>(limit / perRow);
  // The floor is applied after the limit and wins over it: 12 rows become 20.
  if (p->rowsPerBuffer < kRowFloor) p->rowsPerBuffer = kRowFloor;
}

bool makeBlocks(LevPool* p, ModelDesc* m) {
  if (p->workers == nullptr) p->workers = take<LevWorker>(p, p->threadCount);
  if (p->workers == nullptr) return false;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevWorker& w = p->workers[i];
    w.keySizes = p->keySizes;
    w.index = i;
    w.rowSize = p->rowSize;
    w.capacity = p->rowsPerBuffer;
    w.model = m;
    w.pool = p;
    w.buffer = take<char>(p, static_cast<int64_t>(p->rowSize) * p->rowsPerBuffer);
    if (w.buffer == nullptr) return false;
    w.pos = w.buffer;
    // zefflevwork finds its rows, key sizes and model through this link, so it must be set before
    // any work is handed out.
    p->perThread[i].worker = &w;
  }
  return true;
}

bool build(DesignCtx* c) {
  LevPool* p = c->levPool;
  ModelDesc* m = c->model;
  p->threadsStarted = 0;
  p->running = 0;
  p->threads = take<HostThread*>(p, p->threadCount);
  if (p->threads == nullptr) return false;
  const int32_t E = classEffects(m);
  const bool started = startThreads(p, E);
  // Set even when startThreads failed, together with effectCount, so that zefflevfree stops the
  // threads that did start and releases the heaps already made.
  p->threadsStarted = 1;
  p->effectCount = E;
  if (!started) return false;
  p->keySizes = take<int32_t>(p, E);
  // The order matters: makeTrees fills the key sizes that makeBlocks hands on, and sizeRows sets
  // the row size and row count that makeBlocks uses for its buffers.
  return p->keySizes != nullptr && makeTrees(p, m, E) && rawSlots(p, m) && (sizeRows(p, m), true) &&
         makeBlocks(p, m);
}

}  // namespace

int32_t zefflevpar(DesignCtx* c) {
  if (!wanted(c)) return 0;
  if (build(c)) {
    c->levPool->collectionReady = 1;
    return 1;
  }
  // A failed setup gives up the whole pool state, including the raw trees, and returns the same 0
  // as a setup that was not wanted.
  zefflevfree(c);
  return 0;
}
