// Design columns of the effects: their counts and first columns, and the
// level-tuple table of each effect (one row of level indexes per column,
// constructed parts first, then the CLASS variables).
#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "frame/host_services.h"

namespace {

// Counts the CLASS columns of an effect under full-rank coding: a crossed variable gives one
// column fewer than its levels, a nested one gives all its levels. Crossing 3 and 4 levels gives 2
// * 3 = 6. Without an intercept, the first crossed variable of the first effect keeps all its
// levels, making 3 * 3 = 9. An effect without CLASS variables gives 1.
int32_t fullRankCombinations(const ModelDesc* m, const EffectRec& r, bool firstEffect) {
  int32_t n = 1;
  for (int32_t i = 0; i < r.crossedCount; ++i) {
    const int32_t levels = m->classVars[r.crossedIdx[i]].levelCount;
    n *= (i == 0 && firstEffect && (m->flags4 & kMdNoIntercept)) ? levels : levels - 1;
  }
  for (int32_t i = 0; i < r.nestedCount; ++i) n *= m->classVars[r.nestedIdx[i]].levelCount;
  return n;
}

int32_t* classTable(const ModelDesc* m, const EffectRec& r) {
  return (m->flags4 & kMdFullRank) ? r.fullRankTable : r.observedTable;
}

// Row t: the digits of t in the radix of the parts' column counts, then
// row (t mod block columns) of the CLASS table.
void constructedTuples(DesignCtx* c, EffectRec& r, int32_t* radix) {
  const ModelDesc* m = c->model;
  const int32_t p = r.ceCount, n = r.classCount;
  r.tupleWidth = p + n;
  // The CLASS rows vary fastest and the first constructed part slowest. With parts of 2 and 3
  // columns and 4 CLASS rows, radix is {12, 4}, and column 17 gets digits 1 and 1 and CLASS row 1.
  // The caller ensures p is at least 1.
  radix[p - 1] = r.classComboCount;
  for (int32_t i = p - 1; i > 0; --i) radix[i - 1] = radix[i] * m->ces[r.ceIdx[i]].colCount;
  r.tupleTable = static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(r.colCount) * r.tupleWidth, false));
  const int32_t* cls = classTable(m, r);
  // A zero count in any factor makes colCount 0 as well, so the loop body never divides by a zero
  // radix.
  for (int32_t t = 0; t < r.colCount; ++t) {
    int32_t* row = r.tupleTable + static_cast<int64_t>(t) * r.tupleWidth;
    for (int32_t i = 0; i < p; ++i) {
      const int32_t cols = m->ces[r.ceIdx[i]].colCount;
      row[i] = cols > 0 ? (t / radix[i]) % cols : 0;
    }
    if (n > 0 && cls != nullptr && r.classComboCount > 0) {
      const int32_t* src = cls + static_cast<int64_t>(t % r.classComboCount) * n;
      for (int32_t i = 0; i < n; ++i) row[p + i] = src[i];
    }
  }
}

}  // namespace

// Needs the effects' comboCount and the constructed parts' colCount, and must run before
// zlevtuples, which sizes its tables from the results. Effects of 1, 3 and 6 columns start at 0, 1
// and 4, for a total of 10.
void zlevcolumncounts(ModelDesc* m) {
  m->colCount = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    EffectRec& r = m->effects[e];
    r.firstCol = m->colCount;
    r.classComboCount = (m->flags4 & kMdFullRank) ? fullRankCombinations(m, r, e == 0) : r.comboCount;
    int32_t cols = r.classComboCount;
    for (int32_t j = 0; j < r.ceCount; ++j) cols *= m->ces[r.ceIdx[j]].colCount;
    r.colCount = cols;
    m->colCount += cols;
  }
}

void zlevtuples(DesignCtx* c) {
  ModelDesc* m = c->model;
  const bool fullRank = (m->flags4 & kMdFullRank) != 0;
  if (fullRank) {
    // Three 32-bit integers per CLASS variable, shared by the calls in the loop below.
    auto* scratch = static_cast<int32_t*>(zdesignalloc(c, 12 * static_cast<int64_t>(m->classCount), true));
    for (int32_t e = 0; e < m->effectCount; ++e)
      if (m->effects[e].classCount > 0) zeffcolidx(m, c->data->pool, &m->effects[e], scratch);
    if (scratch != nullptr) zpoolfree(c->data->pool, scratch);
  }
  // One radix array serves all effects in turn, so it is sized for the effect with the most
  // constructed parts.
  int32_t longestParts = 0;
  for (int32_t e = 0; e < m->effectCount; ++e)
    if (m->effects[e].ceCount > longestParts) longestParts = m->effects[e].ceCount;
  int32_t* radix =
      m->ceCount > 0 ? static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(longestParts), false)) : nullptr;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    EffectRec& r = m->effects[e];
    // Reaches the effects that the first loop passed over because they have no CLASS variables.
    if (m->ceCount > 0 && fullRank && r.fullRankTable == nullptr) zeffcolidx(m, c->data->pool, &r, nullptr);
    if (r.ceCount == 0) {
      r.tupleWidth = r.classCount;
      // The effect shares its CLASS table here instead of copying it, so the two pointers must not
      // be released separately.
      r.tupleTable = classTable(m, r);
    } else {
      constructedTuples(c, r, radix);
    }
  }
  if (radix != nullptr) zpoolfree(c->data->pool, radix);
}
