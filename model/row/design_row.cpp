// zdesignrow: every design column of the current observation, effect by
// effect; inside an effect the Kronecker product of its constructed parts'
// values (first part slowest) and its CLASS-and-continuous block.
#include <cstring>

#include "model/row/design_row.h"

namespace {

// In place from the last copy to the first: block[i*w + k] = v[i] * block[k].
void expand(double* block, int32_t w, const double* v, int32_t m) {
  // Copy 0 is the source of the others, so it must be scaled last. With w = 2, block {3, 4} and v
  // = {2, 10}, i = 1 writes {30, 40} behind the source and i = 0 then turns the source into {6,
  // 8}.
  for (int32_t i = m - 1; i >= 0; --i) {
    double* dst = block + static_cast<int64_t>(i) * w;
    const double s = v[i];
    for (int32_t k = 0; k < w; ++k) dst[k] = s * block[k];
  }
}

// Seeds the innermost factor at the effect's first column, then expands it by the remaining parts
// from last to first. w is the width filled so far: a seed of 4 with parts of 2 and 3 columns
// grows to 12, then 24. A part without columns makes w 0 for good.
void effectColumns(DesignCtx* c, ModelDesc* m, int32_t e, double* row) {
  const EffectRec& r = m->effects[e];
  double* block = row + r.firstCol;
  int32_t w;
  int32_t parts = r.ceCount;
  if (r.contCount == 0 && r.classCount == 0 && parts >= 1) {
    const ConstructedEffect& last = m->ces[r.ceIdx[parts - 1]];
    if (last.colCount > 0) std::memcpy(block, last.values, 8 * static_cast<size_t>(last.colCount));
    w = last.colCount;
    --parts;
  } else {
    zclassblock(c, e, block);
    w = r.classComboCount;
  }
  for (int32_t j = parts - 1; j >= 0; --j) {
    const ConstructedEffect& x = m->ces[r.ceIdx[j]];
    if (x.colCount != 0 && w != 0) expand(block, w, x.values, x.colCount);
    w *= x.colCount;
  }
}

}  // namespace

// Writes at most one cell, the product at the entry's level row. A row outside the effect's
// columns returns 0 and leaves the block as the caller prepared it.
int32_t zclassblock(DesignCtx* c, int32_t effect, double* block) {
  const ModelDesc* m = c->model;
  const EffectObsEntry& o = m->obsEntries[effect];
  if (o.row < 0 || o.row >= m->effects[effect].colCount) return 0;
  block[o.row] = o.product;
  return 1;
}

bool zdensemodel(const ModelDesc* md) {
  if (md->classCount != 0 || md->ceCount != 0 || md->colCount != md->effectCount) return false;
  for (int32_t e = 0; e < md->effectCount; ++e) {
    const EffectRec& r = md->effects[e];
    if (r.firstCol != e || r.colCount != 1 || r.classCount != 0 || r.ceCount != 0) return false;
  }
  return true;
}

void zdesignrow(DesignCtx* c, const double* numeric, const int32_t* classIdx, double* row) {
  ModelDesc* m = c->model;
  // Null keeps the context's current values; the context's own buffer needs no copy onto itself.
  if (numeric != nullptr && numeric != c->curValues && m->contCount > 0)
    std::memcpy(c->curValues, numeric, 8 * static_cast<size_t>(m->contCount));
  if (classIdx != nullptr && classIdx != c->curLevels && m->classCount > 0)
    std::memcpy(c->curLevels, classIdx, 4 * static_cast<size_t>(m->classCount));
  // The flags are cleared in a pass of their own, so no flag set during evaluation is reset by
  // this loop.
  for (int32_t x = 0; x < m->ceCount; ++x) m->ces[x].evaluated = 0;
  for (int32_t x = 0; x < m->ceCount; ++x) zcevalues(c, &m->ces[x]);
  // The zeros are required: zclassblock sets one cell at most, and expand multiplies whatever the
  // block holds.
  if (m->colCount > 0) std::memset(row, 0, 8 * static_cast<size_t>(m->colCount));
  for (int32_t e = 0; e < m->effectCount; ++e) effectColumns(c, m, e, row);
}
