// The producer of the threaded collection: reads the records, finds each
// CLASS value's level through the raw-value trees the levelization kept,
// hands rows of level indexes to idle workers, and merges the workers' trees
// into the effects' trees once all are idle.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/levelize/lev_pool.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "frame/pool_need.h"
#include "host/avl_trees.h"
#include "host/callable.h"
#include "host/events.h"
#include "host/kernel_pools.h"
#include "model/collect/eff_collect.h"
#include "numeric/basic.h"

namespace {

// Where the level indexes begin in a tree node; a combination of 3 class variables needs 24 + 12 =
// 36 bytes.
constexpr int32_t kKeyOffset = 24;

bool isSet(HostEvent* e, uint32_t* status = nullptr) { return eventTest(e, status) != 0; }
bool bad(double x, bool zeroOk) { return zismiss(x) || (zeroOk ? x < 0 : x <= 0); }

struct Producer {
  DesignCtx* c;
  LevPool* p;
  ModelDesc* m;
  double* resp;
  double* weight;
  double* freq;
};

// Flags of the values the fetch gave (response 4, weight or frequency 1,
// continuous value 2).
uint32_t valueFlags(const Producer& d) {
  const bool zeroOk = (d.m->flags5 & kMdZeroWeightOk) != 0;
  uint32_t f = 0;
  for (int32_t j = 0; d.resp != nullptr && j < d.c->respCount; ++j)
    if (zismiss(d.resp[j])) f |= kObsRespMissing;
  if (d.weight != nullptr && d.c->weights != nullptr && bad(*d.weight, zeroOk)) f |= kObsWeight;
  if (d.freq != nullptr && d.c->freqVar != nullptr && bad(*d.freq, zeroOk)) f |= kObsWeight;
  for (int32_t j = 0; j < d.m->contCount; ++j)
    if (zismiss(d.c->curValues[j])) f |= kObsExplMissing;
  return f;
}

// The level of a raw value in the first worker's raw-value tree; -1 when none.
int32_t levelOf(const Producer& d, int32_t k, int32_t numSlot, int32_t charSlot) {
  LevThread& first = d.p->perThread[0];
  char* probe = first.scratch;
  const HostVarInfo* info = d.m->classVars[k].info;
  void* node = nullptr;
  if (info->type == kVarNumeric) {
    std::memcpy(probe + kNumRawKey, &d.p->rawNum[numSlot], 8);
    node = avlFind(first.rawTree[k], probe);
    return node != nullptr ? zat<int32_t>(node, kNumRawLevel) : -1;
  }
  const RawEntry& raw = d.p->rawChar[charSlot];
  // Blanks the whole key width first, so a short value carries no bytes of a longer one looked up
  // before it.
  std::memset(probe + kCharRawKey, ' ', static_cast<size_t>(d.p->longestChar));
  std::memcpy(probe + kCharRawKey, raw.bytes, static_cast<size_t>(raw.length));
  node = avlFind(first.rawTree[k], probe);
  return node != nullptr ? zat<int32_t>(node, kCharRawLevel) : -1;
}

// Level indexes into the context; flag 2 for a value without a level.
uint32_t classIndexes(const Producer& d, uint32_t f) {
  const ModelDesc* m = d.m;
  const int32_t* mask = nullptr;
  if (m->classCount > 0 && d.c->src.aux != nullptr) {
    hostEntryFn<RecAuxFn>(d.c->src.aux)(d.p->spare, m->auxArg, d.c);
    mask = d.p->spare;
  }
  // Numeric and character values come in separate arrays, so each kind counts its own slot:
  // variables of type numeric, character, numeric read rawNum[0], rawChar[0] and rawNum[1]. A
  // variable without info takes no slot.
  int32_t nn = 0, nc = 0;
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    int32_t level = -1;
    if (info != nullptr) level = levelOf(d, k, nn, nc);
    if (info != nullptr) (info->type == kVarNumeric ? nn : nc) += 1;
    d.c->curLevels[k] = level >= 0 ? level : -1;
    // A zero in the mask excuses a missing level: curLevels still gets -1, but no flag is raised.
    if (level < 0 && !(mask != nullptr && mask[k] == 0)) f |= kObsExplMissing;
    // Without constructed effects any flag already makes feed drop the row; with them the loop
    // goes on, as constructedFlags reads the levels of all effects.
    if (m->ceCount == 0 && f != 0) return f;
  }
  return f;
}

// With constructed effects every effect with constructed parts is tested; a
// missing value counts only when some effect cannot use the observation.
uint32_t constructedFlags(const Producer& d, uint32_t f) {
  ModelDesc* m = d.m;
  // Taken before the loop, because zeffusable is given f to change.
  const bool missing = (f & kObsExplMissing) != 0;
  bool classOk = true;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& E = m->effects[e];
    if (E.ceCount > 0) zeffusable(&f, d.c, m, e);
    for (int32_t i = 0; missing && i < E.classCount; ++i) classOk = classOk && d.c->curLevels[E.classIdx[i]] != -1;
  }
  if (f & kObsEffectUnusable) return f;
  // Every class variable that an effect uses has its level here, so the missing value is forgiven;
  // response and weight flags stay and still drop the row.
  if (missing && classOk) f &= ~static_cast<uint32_t>(kObsExplMissing | kObsEmptyMultimember);
  return f & ~static_cast<uint32_t>(kObsEmptyMultimember);
}

void resetBlock(LevWorker& w) {
  w.rows = 0;
  w.pos = w.buffer;
}

// The first idle worker (or, with all, 0 once every one is idle); -1 when a
// failed event is set, its status word in *failure.
int32_t poll(LevPool* p, bool all, uint32_t* failure) {
  // Goes round until a worker qualifies. Each round tests failed ahead of work, so a worker
  // already marked failed is reported rather than handed rows.
  for (;;) {
    bool busy = false;
    for (int32_t i = 0; i < p->threadCount; ++i) {
      LevThread& t = p->perThread[i];
      if (isSet(t.failed, failure)) return -1;
      if (isSet(t.work))
        busy = true;
      else if (!all)
        return i;
    }
    if (all && !busy) return 0;
  }
}

// Fills one worker's buffer at a time and hands it over when full, moving on to whichever worker
// is idle. The result is true only once the records have run out and all workers are idle, which
// merge depends on because it reads and releases their trees.
bool feed(Producer& d, uint32_t* failure) {
  LevPool* p = d.p;
  ModelDesc* m = d.m;
  p->status = 0;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    resetBlock(p->workers[i]);
    p->workers[i].handedOver = 0;
  }
  p->obsCounter = 0;
  p->running = 1;
  int32_t cur = 0;
  hostEntryFn<RecRewindFn>(d.c->src.rewind)(d.c);
  for (;;) {
    LevWorker& w = p->workers[cur];
    bool more = true;
    while (w.rows < w.capacity) {
      if (!hostEntryFn<RecNextFn>(d.c->src.next)(d.c)) {
        more = false;
        break;
      }
      hostEntryFn<RecFetchFn>(d.c->src.fetch)(d.c, "zubywf", d.c->curValues, p->rawNum, p->rawChar, d.resp,
                                                d.weight, d.freq);
      // Counts the records read, including those dropped below.
      ++p->obsCounter;
      uint32_t f = valueFlags(d);
      // Without per-effect handling of missing values a bad value settles the row, so the level
      // lookups are skipped.
      if (f != 0 && !(m->flags5 & kMdPerEffectMissing)) continue;
      f = classIndexes(d, f);
      if (m->ceCount > 0) f = constructedFlags(d, f);
      if (f != 0) continue;
      std::memcpy(w.pos, d.c->curLevels, 4 * static_cast<size_t>(m->classCount));
      w.pos += w.rowSize;
      ++w.rows;
    }
    ++w.handedOver;
    // From here the worker has the buffer, so its rows must be complete before the event is set.
    // The last buffer goes out even when empty: 200 kept rows at a capacity of 100 make three
    // handovers.
    eventSet(p->perThread[cur].work, 0);
    if (!more) return poll(p, true, failure) >= 0;
    cur = poll(p, false, failure);
    if (cur < 0) return false;
    resetBlock(p->workers[cur]);
  }
}

void merge(Producer& d, SortTreeNode** roots, SortTreeNode** spares, HostPool* pool) {
  LevPool* p = d.p;
  ModelDesc* m = d.m;
  // k numbers only the effects with class variables, and the workers' trees are indexed by it:
  // with the effects intercept, A, x and A*B, trees 0 and 1 belong to effects 1 and 3.
  for (int32_t e = 0, k = 0; e < m->effectCount; ++e) {
    EffectRec& E = m->effects[e];
    const int32_t n = E.classCount;
    if (n == 0) continue;
    for (int32_t i = 0; i < p->threadCount; ++i) {
      LevThread& t = p->perThread[i];
      for (void* key = avlFirst(t.effTree[k]); key != nullptr; key = avlNext(t.effTree[k], key)) {
        // One spare node per effect is kept across keys and threads: a duplicate combination
        // leaves it free for the next key, and one still unused at the end stays in spares for the
        // caller.
        if (spares[e] == nullptr)
          spares[e] = static_cast<SortTreeNode*>(zpoolneed(nullptr, pool, kKeyOffset + 4 * n, kPoolZeroed));
        // The levels are copied into the node because the worker's tree and key heap are released
        // below.
        std::memcpy(reinterpret_cast<char*>(spares[e]) + kKeyOffset, zat<int32_t*>(key, 16), 4 * static_cast<size_t>(n));
        // Getting the spare itself back means it went into the tree as a new combination, so it
        // must not be reused.
        if (ztrebld(&roots[e], spares[e], 4 * n, kKeyOffset, &zcmpintkey) == spares[e]) {
          ++E.comboCount;
          spares[e] = nullptr;
        }
      }
      avlRelease(t.effTree[k]);
      t.effTree[k] = nullptr;
      kpoolRelease(t.keyHeap[k]);
      t.keyHeap[k] = nullptr;
    }
    ++k;
  }
}

}  // namespace

int32_t zefflevcollect(DesignCtx* c, SortTreeNode** roots, SortTreeNode** spares, HostPool* pool, double* resp,
                       double* weight, double* freq) {
  Producer d{c, c->levPool, c->model, resp, weight, freq};
  uint32_t failure = 0;
  if (!feed(d, &failure)) {
    // A worker that ran out of memory gives 56, any other failure 55.
    d.p->status = failure == kWorkerNoMemory ? 56 : 55;
    return 0;
  }
  zlevnotehandovers(d.p, 1);
  merge(d, roots, spares, pool);
  return 1;
}
