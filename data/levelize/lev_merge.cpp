// The merge of a threaded levelization pass: the other threads' raw values
// join the first thread's raw-value trees (when the trees are kept), then
// every thread's formatted levels go into the accumulator's level trees in
// thread order, as the serial pass would have collected them.
#include <cstring>

#include "data/levelize/lev_pool.h"
#include "frame/host_services.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"
#include "host/pool.h"

namespace {

// Folds what the worker threads collected into one result. zlevmerge reads the per-thread trees
// without locking, so it must run after the last buffers are finished. Raw values are gathered in
// the first thread's trees, formatted levels in the accumulator's, and each source tree is
// released with its pool once it has been read. A refused allocation that ends the merge empties
// the accumulator's trees and returns false, after which the caller repeats the pass serially.
bool isNumeric(const VarRec& v) { return v.info != nullptr && v.info->type == kVarNumeric; }

// A copy of a raw node of another thread in the first thread's current block.
bool keepRawNodes(LevPool* p, const ModelDesc* m, int32_t k) {
  LevThread& first = p->perThread[0];
  const int32_t size = p->rawNodeSizes[k];
  const bool numeric = isNumeric(m->classVars[k]);
  for (int32_t i = 1; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    for (void* n = avlFirst(t.rawTree[k]); n != nullptr; n = avlNext(t.rawTree[k], n)) {
      // The other thread's node serves as its own search key; a value the first thread already
      // holds is skipped.
      if (avlFind(first.rawTree[k], n) != nullptr) continue;
      // A full block is only replaced as the current one. It stays in rawPool, so the nodes
      // already inserted from it remain valid.
      if (first.rawBlock[k] == nullptr || first.rawBlockUsed[k] >= kRawBlockNodes) {
        first.rawBlock[k] = static_cast<char*>(kpoolAlloc(first.rawPool[k], int64_t{kRawBlockNodes} * size, 0x2));
        first.rawBlockUsed[k] = 0;
        if (first.rawBlock[k] == nullptr) return false;
      }
      char* copy = first.rawBlock[k] + static_cast<int64_t>(first.rawBlockUsed[k]++) * size;
      // The first 16 bytes are the tree's own links, which avlInsert sets for the copy.
      std::memcpy(copy + 16, static_cast<char*>(n) + 16, static_cast<size_t>(size - 16));
      // The copied pointer is still the other thread's, whose pool is released below, so it must
      // be turned to the key bytes inside the copy.
      if (!numeric) zat<char*>(copy, kCharRawPtr) = copy + kCharRawKey;
      avlInsert(first.rawTree[k], copy);
    }
    avlRelease(t.rawTree[k]);
    t.rawTree[k] = nullptr;
    kpoolRelease(t.rawPool[k]);
    t.rawPool[k] = nullptr;
  }
  return true;
}

// A known level keeps the smaller raw value, as the serial pass does, so the
// result does not depend on which thread met which value first.
void keepSmaller(LevAccum* acc, const VarRec& v, LevelNode* level, const char* node) {
  if (isNumeric(v)) {
    const double x = zat<double>(const_cast<char*>(node), kFmtRawNum);
    if (x < level->raw.num) level->raw.num = x;
    return;
  }
  const int32_t len = zat<int32_t>(const_cast<char*>(node), kFmtRawLen);
  const char* bytes = zat<char*>(const_cast<char*>(node), kFmtRawPtr);
  if (len <= 0 || level->raw.bytes == nullptr || std::memcmp(bytes, level->raw.bytes, static_cast<size_t>(len)) >= 0)
    return;
  if (static_cast<uint32_t>(len) > level->rawLength) {
    level->raw.bytes = static_cast<char*>(zpoolalloc(acc->pool, len, kPoolPlain));
    if (level->raw.bytes == nullptr) return;
  }
  std::memcpy(level->raw.bytes, bytes, static_cast<size_t>(len));
  level->rawLength = static_cast<uint32_t>(len);
}

// Fills a level just added to the tree. Character bytes are copied into the accumulator's pool
// because the worker's node goes away with its kernel pool; an empty value keeps a null pointer
// and still succeeds.
bool newLevel(LevAccum* acc, const VarRec& v, LevelNode* level, char* node) {
  level->freq = zat<int64_t>(node, kFmtFreq);
  level->firstSeen = zat<int64_t>(node, kFmtFirst);
  if (isNumeric(v)) {
    level->raw.num = zat<double>(node, kFmtRawNum);
    return true;
  }
  const int32_t len = zat<int32_t>(node, kFmtRawLen);
  level->rawLength = static_cast<uint32_t>(len);
  level->raw.bytes = nullptr;
  if (len <= 0) return true;
  level->raw.bytes = static_cast<char*>(zpoolalloc(acc->pool, len, kPoolPlain));
  if (level->raw.bytes == nullptr) return false;
  std::memcpy(level->raw.bytes, zat<char*>(node, kFmtRawPtr), static_cast<size_t>(len));
  return true;
}

bool mergeLevels(LevPool* p, LevAccum* acc, const ModelDesc* m, int32_t k, LevelNode** spare) {
  const VarRec& v = m->classVars[k];
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    for (void* n = avlFirst(t.fmtTree[k]); n != nullptr; n = avlNext(t.fmtTree[k], n)) {
      auto* node = static_cast<char*>(n);
      // One spare node is carried from insert to insert. If the text is new, the tree takes the
      // node and the next round allocates another; if it is known, the insert returns the existing
      // node and the spare is reused with its key overwritten.
      if (*spare == nullptr) *spare = static_cast<LevelNode*>(zpoolalloc(acc->pool, acc->nodeSize, kPoolZeroed));
      if (*spare == nullptr) return false;
      LevelNode* level = *spare;
      std::memcpy(levelText(level), zat<char*>(node, kFmtKeyPtr), static_cast<size_t>(v.fmtWidth));
      auto* got = reinterpret_cast<LevelNode*>(hostTreeInsert(&acc->trees[k], &level->link, v.fmtWidth, kLevelKeyOffset));
      if (got == level) {
        *spare = nullptr;
        ++acc->levelCounts[k];
        if (!newLevel(acc, v, level, node)) return false;
        continue;
      }
      // Frequency 3 first seen at row 9, merged with frequency 5 first seen at row 2, gives
      // frequency 8 and row 2.
      got->freq += zat<int64_t>(node, kFmtFreq);
      if (zat<int64_t>(node, kFmtFirst) < got->firstSeen) got->firstSeen = zat<int64_t>(node, kFmtFirst);
      keepSmaller(acc, v, got, node);
    }
    avlRelease(t.fmtTree[k]);
    t.fmtTree[k] = nullptr;
    kpoolRelease(t.fmtPool[k]);
    t.fmtPool[k] = nullptr;
  }
  return true;
}

// A merge that stopped leaves the accumulator as before the pass.
void resetAccumulator(LevAccum* acc, const ModelDesc* m) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    acc->trees[k] = nullptr;
    acc->levelCounts[k] = 0;
  }
}

}  // namespace

bool zlevmerge(LevPool* p, LevAccum* acc, ModelDesc* m) {
  for (int32_t k = 0; k < m->classCount; ++k) acc->levelCounts[k] = 0;
  if (p->keepTrees) {
    for (int32_t k = 0; k < m->classCount; ++k)
      if (!keepRawNodes(p, m, k)) {
        resetAccumulator(acc, m);
        return false;
      }
  }
  LevelNode* spare = nullptr;
  for (int32_t k = 0; k < m->classCount; ++k) {
    if (m->classVars[k].info == nullptr) continue;
    if (!mergeLevels(p, acc, m, k, &spare)) {
      resetAccumulator(acc, m);
      return false;
    }
  }
  // Still held when the last insert met a known level.
  if (spare != nullptr) zpoolfree(acc->pool, spare);
  return true;
}
