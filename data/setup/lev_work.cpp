// The data check, the per-observation work arrays and the label widths of
// the CLASS variables.
#include <cmath>

#include "data/setup/setup_steps.h"
#include "data/source/record_source.h"
#include "frame/text/text.h"
#include "host/datasets.h"

namespace {

// Once levels and ranges are known, these steps check that the model has data, then size the
// buffers that hold one observation. All arrays come from the design pool unzeroed, so they must
// be filled before they are read. Label widths are worked out separately, from the level count or
// from the level texts, depending on the coding.
template <class T>
T* designArray(DesignCtx* c, int32_t n) {
  return static_cast<T*>(zdesignalloc(c, static_cast<int64_t>(sizeof(T)) * n, false));
}

// The added half keeps the logarithm defined for 0 levels and rounds down cleanly: with extra 5.0,
// 9 levels give 5 and 10 levels give 6.
int32_t stemWidth(int32_t levels, double extra) { return static_cast<int32_t>(std::log10(levels + 0.5) + extra); }

}  // namespace

// A continuous variable without data is told by its range status: its centre
// stays as it was, so a missing-value test of the centre cannot see it.
int32_t zlevdatacheck(const DesignCtx* c) {
  const ModelDesc* m = c->model;
  if (m->flags5 & kMdPerEffectMissing) return 0;
  // With an auxiliary source entry present, a CLASS variable without levels is accepted here;
  // continuous variables are still checked.
  if (c->src.aux == nullptr)
    for (int32_t k = 0; k < m->classCount; ++k)
      if (m->classVars[k].levelCount == 0) return 1;
  for (int32_t j = 0; j < m->contCount; ++j)
    if (m->contVars[j].levelCount == 0) return 1;
  return 0;
}

void zlevworkarrays(DesignCtx* c) {
  const ModelDesc* m = c->model;
  c->curValues = designArray<double>(c, m->contCount);
  c->curLevels = designArray<int32_t>(c, m->classCount);
  c->classBufs = designArray<char*>(c, m->classCount);
  for (int32_t k = 0; k < m->classCount; ++k) c->classBufs[k] = designArray<char>(c, m->classVars[k].fmtWidth);
  c->respLinks = designArray<int32_t*>(c, c->respCount);
  for (int32_t r = 0; r < c->respCount; ++r) c->respLinks[r] = nullptr;
  // Must follow the allocation of curLevels, because the links it stores point into that array.
  zrespmap(c);
  c->maxLevels = 0;
  for (int32_t k = 0; k < m->classCount; ++k)
    if (m->classVars[k].levelCount > c->maxLevels) c->maxLevels = m->classVars[k].levelCount;
  // One row serves every CLASS variable in turn, as it is sized for the one with the most levels.
  c->codingRow = designArray<double>(c, c->maxLevels);
}

void zlevlabelwidths(ModelDesc* m) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec& v = m->classVars[k];
    v.labelWidth = 0;
    v.rawWidth = 0;
    switch (v.paramCode) {
      case 1: case 3: case 4: case 8: v.labelWidth = stemWidth(v.levelCount, 5.0); break;
      case 5: case 10: v.labelWidth = stemWidth(v.levelCount, 6.0); break;
      default:
        // Other types leave with both widths still 0.
        if (v.info == nullptr || v.info->type != kVarCharacter) break;
        for (int32_t i = 0; i < v.levelCount; ++i) {
          const auto t = static_cast<int32_t>(zlentrim(v.levelTexts[i], static_cast<uint64_t>(v.fmtWidth)));
          if (t > v.labelWidth) v.labelWidth = t;
          if (v.rawLevels != nullptr && v.rawLevels[i].length > v.rawWidth) v.rawWidth = v.rawLevels[i].length;
        }
    }
  }
}
