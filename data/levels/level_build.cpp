// Level tables of a CLASS variable from the accumulator's level tree: level
// texts and raw values in final order, and the sorted lookup copy.
#include <cstring>

#include "data/levelize/lev_pool.h"
#include "data/levels/levels.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"

namespace {

// Shell sort of the lookup texts, bytewise, carrying their level indexes.
void sortLookup(char** texts, int32_t* idx, int32_t n, int32_t width) {
  // The gap halves down to 1, for n = 7 it runs 3, 1. The last round is a plain insertion sort,
  // which leaves the list fully ordered.
  for (int32_t gap = n / 2; gap >= 1; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      // The order has to be bytewise because zlevfind halves this list with memcmp. The inner loop
      // ends at the first pair already in order.
      for (int32_t j = i - gap; j >= 0 && zkeycmp(texts[j], texts[j + gap], width, 0) > 0; j -= gap) {
        char* t = texts[j];
        texts[j] = texts[j + gap];
        texts[j + gap] = t;
        // The index moves with its text, so lookupIdx[i] stays the level of lookupTexts[i].
        const int32_t x = idx[j];
        idx[j] = idx[j + gap];
        idx[j + gap] = x;
      }
    }
  }
}

}  // namespace

int32_t zlevbuild(HostPool* pool, LevAccum* acc, ModelDesc* m, int32_t k, char*** levels) {
  VarRec& v = m->classVars[k];
  // From here on trees[k] is a list linked through link.left, which sortLevels walks a second
  // time. No level may be inserted into it afterwards.
  auto* node = reinterpret_cast<LevelNode*>(hostTreeToList(&acc->trees[k]));
  const int32_t n = acc->levelCounts[k];
  const int32_t width = v.fmtWidth;
  const bool numeric = v.info != nullptr && v.info->type == kVarNumeric;

  char** texts = static_cast<char**>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  v.lookupTexts = static_cast<char**>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  v.lookupIdx = static_cast<int32_t*>(zpoolneedornull(nullptr, pool, 4 * static_cast<int64_t>(n), kPoolPlain));
  v.rawLevels = static_cast<RawEntry*>(zpoolneedornull(nullptr, pool, 16 * static_cast<int64_t>(n), kPoolPlain));
  *levels = texts;

  for (int32_t i = 0; i < n && node != nullptr; ++i) {
    texts[i] = static_cast<char*>(zpoolneedornull(nullptr, pool, width, kPoolPlain));
    std::memset(texts[i], ' ', static_cast<size_t>(width));
    std::memcpy(texts[i], levelText(node), static_cast<size_t>(width));
    // zlevfind justifies the text it looks for under the same condition; the two must agree or a
    // level would not be found.
    if (!v.keepLeadingBlanks) zjustify(texts[i], width, 'l', nullptr, nullptr);
    RawEntry& raw = v.rawLevels[i];
    raw.length = 0;
    if (numeric) {
      raw.num = node->raw.num;
    } else {
      raw.length = static_cast<int32_t>(node->rawLength);
      raw.bytes = nullptr;
      if (raw.length > 0) {
        // Raw bytes are copied into the caller's pool, so the level table does not point into the
        // accumulator's nodes.
        raw.bytes = static_cast<char*>(zpoolneedornull(nullptr, pool, raw.length, kPoolPlain));
        std::memcpy(raw.bytes, node->raw.bytes, static_cast<size_t>(raw.length));
      }
    }
    node = reinterpret_cast<LevelNode*>(node->link.left);
  }
  // zlevorder takes the number of levels from here, so it is set before the call.
  v.levelCount = n;

  zlevorder(pool, acc, m, k, levels);

  // Filled only after zlevorder, which rearranges the texts. Thus i is the final level number, and
  // the lookup copy can be sorted without disturbing the level order.
  for (int32_t i = 0; i < n; ++i) {
    v.lookupTexts[i] = (*levels)[i];
    v.lookupIdx[i] = i;
  }
  sortLookup(v.lookupTexts, v.lookupIdx, n, width);
  // Needs the texts in final order, since it records their positions as level indexes.
  zlevrawindex(acc, m, k, *levels);
  return n;
}
