// Level indexes of a design column, per label part, from its effect's
// level-tuple table.
#include "model/model_desc.h"

const int32_t* zcollevels(const ModelDesc* m, int32_t col, int32_t* effect, int32_t* width) {
  *effect = -1;
  *width = 0;
  if (m == nullptr || col < 0 || col >= m->colCount) return nullptr;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    if (col < r.firstCol || col >= r.firstCol + r.colCount) continue;
    *effect = e;
    *width = r.tupleWidth;
    if (r.tupleTable == nullptr || r.tupleWidth == 0) return nullptr;
    return r.tupleTable + static_cast<int64_t>(col - r.firstCol) * r.tupleWidth;
  }
  return nullptr;
}
