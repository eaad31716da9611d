// Labelling CLASS variables of each effect: the CLASS variables of its
// constructed parts that are not its own, in part order, then its own.
#include <cstring>

#include "model/desc/desc_internal.h"
#include "model/desc/model_desc_build.h"

namespace {

// An upper bound for the list's size, as a variable shared by several parts is counted each time.
int32_t partClassCount(const ModelDesc* m, const EffectRec& e) {
  int32_t n = 0;
  for (int32_t j = 0; j < e.ceCount; ++j) n += m->ces[e.ceIdx[j]].classCount;
  return n;
}

void labelList(const ModelDesc* m, EffectRec& e) {
  const int32_t parts = e.ceCount > 0 ? partClassCount(m, e) : 0;
  // Without part variables the label list is the effect's own classIdx, not a copy, so the two
  // must not be freed separately.
  if (parts == 0) {
    e.labelIdx = e.classIdx;
    e.labelCount = e.classCount;
    return;
  }
  auto* list = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(parts + e.classCount), false));
  for (int32_t i = 0; i < parts + e.classCount; ++i) list[i] = -1;
  int32_t added = 0;
  for (int32_t j = 0; j < e.ceCount; ++j) {
    const ConstructedEffect& x = m->ces[e.ceIdx[j]];
    for (int32_t q = 0; q < x.classCount; ++q) {
      const int32_t v = x.classIdx[q];
      // Parts with variables 4, 2 and 2, 5 in an effect whose own variable is 5 give the list 4,
      // 2, 5: the second 2 is a duplicate, and 5 waits for its place at the end.
      if (zcountequal(list, added, &v, 4) < added) continue;
      if (zcountequal(e.classIdx, e.classCount, &v, 4) < e.classCount) continue;
      list[added++] = v;
    }
  }
  if (e.classCount > 0) std::memcpy(list + added, e.classIdx, 4 * static_cast<size_t>(e.classCount));
  e.labelIdx = list;
  e.labelCount = added + e.classCount;
}

}  // namespace

void zdesclabelvars(ModelDesc* m) {
  for (int32_t i = 0; i < m->effectCount; ++i) labelList(m, m->effects[i]);
}
