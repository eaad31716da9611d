// The level index of every raw value kept in the first worker's raw-value
// trees, found by its cached formatted text among the final level texts, so
// that later passes find a raw value's level without formatting it.
#include "data/levelize/lev_pool.h"
#include "host/avl_trees.h"
#include "host/text_maps.h"

namespace {
bool isNumeric(const VarRec& v) { return v.info != nullptr && v.info->type == kVarNumeric; }
}  // namespace

void zlevrawindex(LevAccum* acc, ModelDesc* m, int32_t k, char** levels) {
  LevPool* p = acc->levPool;
  if (p == nullptr || !p->keepTrees || !p->rawTreesKept || p->mapExt == nullptr || p->perThread == nullptr) return;
  HostAvlTree* tree = p->perThread[0].rawTree != nullptr ? p->perThread[0].rawTree[k] : nullptr;
  if (tree == nullptr) return;
  const VarRec& v = m->classVars[k];
  HostAaMap* map = aaCreate(p->mapExt);
  if (map == nullptr) return;
  for (int32_t i = 0; i < v.levelCount; ++i) aaAdd(map, levels[i], v.fmtWidth, i);
  const bool numeric = isNumeric(v);
  const int32_t textAt = numeric ? kNumRawText : kCharRawKey + p->longestChar;
  const int32_t levelAt = numeric ? kNumRawLevel : kCharRawLevel;
  for (void* n = avlFirst(tree); n != nullptr; n = avlNext(tree, n)) {
    int32_t level = -1;
    if (aaFind(map, static_cast<char*>(n) + textAt, v.fmtWidth, &level) == 0) level = -1;
    zat<int32_t>(n, levelAt) = level;
  }
  aaRelease(map);
}
