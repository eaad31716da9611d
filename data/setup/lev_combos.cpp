// The level combinations of the effects' CLASS variables that the counted
// observations hold, collected serially into one sort tree per effect, then
// laid out as each effect's observed combination table.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "frame/pool_need.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/sort.h"
#include "model/collect/eff_collect.h"

namespace {

constexpr int32_t kKeyOffset = 24;

struct Collection {
  HostPool* pool;
  SortTreeNode** roots;
  SortTreeNode** spares;
  double* resp;
  double* weight;
  double* freq;
};

int32_t* keyOf(SortTreeNode* n) { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(n) + kKeyOffset); }

template <class T>
T* privateBlock(HostPool* pool, int64_t n) {
  return static_cast<T*>(zpoolneedornull(nullptr, pool, static_cast<int64_t>(sizeof(T)) * n, kPoolZeroed));
}

bool counted(const ModelDesc* m, uint32_t flags) {
  return (m->flags5 & kMdPerEffectMissing) || (flags & ~static_cast<uint32_t>(kObsLevelNotFound | kObsEmptyMultimember)) == 0;
}

// The key is the nested indexes, then the crossed ones.
void addCombination(const DesignCtx* c, ModelDesc* m, Collection& k, int32_t e) {
  EffectRec& r = m->effects[e];
  const int32_t n = r.classCount;
  SortTreeNode*& spare = k.spares[e];
  if (spare == nullptr) spare = static_cast<SortTreeNode*>(zpoolneed(nullptr, k.pool, kKeyOffset + 4 * n, kPoolZeroed));
  int32_t* key = keyOf(spare);
  int32_t pos = 0;
  for (int32_t i = r.crossedCount; i < n; ++i) key[pos++] = c->curLevels[r.classIdx[i]];
  for (int32_t i = 0; i < r.crossedCount; ++i) key[pos++] = c->curLevels[r.classIdx[i]];
  if (m->flags5 & kMdPerEffectMissing)
    for (int32_t i = 0; i < n; ++i)
      if (key[i] < 0) return;
  if (ztrebld(&k.roots[e], spare, 4 * n, kKeyOffset, &zcmpintkey) == spare) {
    ++r.comboCount;
    spare = nullptr;
  }
}

void collectSerially(DesignCtx* c, Collection& k) {
  ModelDesc* m = c->model;
  for (int32_t e = 0; e < m->effectCount; ++e) m->effects[e].observedTable = nullptr;
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (hostEntryFn<RecNextFn>(c->src.next)(c)) {
    const uint32_t flags = zobsfetch(c, k.resp, k.weight, k.freq);
    if (!counted(m, flags)) continue;
    for (int32_t e = 0; e < m->effectCount; ++e)
      if (m->effects[e].classCount > 0) addCombination(c, m, k, e);
  }
}

// Row r: the r-th combination's crossed indexes, then its nested ones.
void buildTables(DesignCtx* c, Collection& k) {
  ModelDesc* m = c->model;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    EffectRec& r = m->effects[e];
    const int32_t n = r.classCount;
    if (n == 0) continue;
    SortTreeNode* node = hostTreeToList(&k.roots[e]);
    r.observedTable = static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(r.comboCount) * n, false));
    const int32_t nested = n - r.crossedCount;
    for (int32_t row = 0; row < r.comboCount && node != nullptr; ++row, node = node->left) {
      const int32_t* key = keyOf(node);
      int32_t* out = r.observedTable + static_cast<int64_t>(row) * n;
      std::memcpy(out, key + nested, 4 * static_cast<size_t>(r.crossedCount));
      std::memcpy(out + r.crossedCount, key, 4 * static_cast<size_t>(nested));
    }
  }
}

}  // namespace

void zlevcombinations(DesignCtx* c) {
  ModelDesc* m = c->model;
  for (int32_t e = 0; e < m->effectCount; ++e) m->effects[e].comboCount = m->effects[e].classCount == 0 ? 1 : 0;
  if (m->classCount == 0) return;
  Collection k{};
  k.pool = hostPoolCreate(0, 1024, 0x1006);
  if (k.pool == nullptr) {
    hostMsgNoMemory(1024);
    hostStepEnd(1016, 0);
  }
  k.roots = privateBlock<SortTreeNode*>(k.pool, m->effectCount);
  k.spares = privateBlock<SortTreeNode*>(k.pool, m->effectCount);
  if (!(m->flags4 & kMdNoChecks)) {
    k.resp = privateBlock<double>(k.pool, c->respCount);
    k.weight = privateBlock<double>(k.pool, 1);
    k.freq = privateBlock<double>(k.pool, 1);
  }
  // On the levelize pool's threads when levelization ran there; a pool that
  // cannot take the collection, or a worker that failed, leaves it to the
  // serial collection (a failure raises the run's return code to 4).
  bool threaded = false;
  if (c->threadsWord == 1) {
    const bool ready = zefflevpar(c) != 0;
    threaded = ready && zefflevcollect(c, k.roots, k.spares, k.pool, k.resp, k.weight, k.freq) != 0;
    zefflevfree(c);
    if (ready && !threaded) zlevrecovered();
  }
  if (!threaded) collectSerially(c, k);
  buildTables(c, k);
  hostPoolDestroy(k.pool);
}
