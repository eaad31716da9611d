// The collection worker: each row's tuple of every effect with CLASS
// variables goes into the thread's tree for the effect; a key is used up only
// when its tuple is new.
#include <cstring>

#include "data/levelize/lev_pool.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"
#include "model/collect/eff_collect.h"

namespace {

int32_t body(void* record) {
  auto* t = static_cast<LevThread*>(record);
  t->abortCode = 0;
  return zefflevwork(t);
}

// The next free key of effect k; null when a new chunk was not obtained.
char* freeKey(LevThread* t, int32_t k) {
  LevPool* p = t->pool;
  const int32_t E = p->effectCount;
  int32_t& cap = t->capUsed[k];
  int32_t& used = t->capUsed[E + k];
  const int32_t size = t->worker->keySizes[k];
  if (used >= cap) {
    char* chunk = static_cast<char*>(kpoolAlloc(t->keyHeap[k], static_cast<int64_t>(cap) * size, 0));
    if (chunk == nullptr) return nullptr;
    t->chunk[k] = chunk;
    used = 0;
  }
  return t->chunk[k] + static_cast<int64_t>(used) * size;
}

}  // namespace

int32_t zefflevwork(LevThread* t) {
  LevWorker* w = t->worker;
  const ModelDesc* m = w->model;
  const bool perEffectMissing = (m->flags5 & kMdPerEffectMissing) != 0;
  const char* row = w->buffer;
  w->pos = w->buffer;
  for (int32_t r = 0; r < w->rows; ++r, row += w->rowSize) {
    std::memcpy(t->scratchRow, row, 4 * static_cast<size_t>(m->classCount));
    for (int32_t e = 0, k = 0; e < m->effectCount; ++e) {
      const EffectRec& E = m->effects[e];
      if (E.classCount == 0) continue;
      char* key = freeKey(t, k);
      if (key == nullptr) return 1;
      auto* tuple = reinterpret_cast<int32_t*>(key + kCollKeyTuple);
      zat<int32_t*>(key, 16) = tuple;
      int32_t pos = 0;
      bool absent = false;
      for (int32_t i = E.crossedCount; i < E.classCount; ++i) tuple[pos++] = t->scratchRow[E.classIdx[i]];
      for (int32_t i = 0; i < E.crossedCount; ++i) tuple[pos++] = t->scratchRow[E.classIdx[i]];
      for (int32_t i = 0; perEffectMissing && i < pos; ++i) absent = absent || tuple[i] < 0;
      if (!absent && avlInsert(t->effTree[k], key) == key) ++t->capUsed[t->pool->effectCount + k];
      ++k;
    }
  }
  return 0;
}

int32_t zefflevworker(void* record) { return zlevworkerloop(static_cast<LevThread*>(record), &body); }
