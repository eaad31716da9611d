// Row routines of the crossproducts build. The dense one builds the whole
// design row; the sparse ones touch one column per effect (the observation's
// level combination), so an observation costs (effects + responses)^2 updates.
#include <cstring>

#include "data/xprod/xpx.h"
#include "model/row/design_row.h"
#include "numeric/packed_forms.h"
#include "numeric/packed_size.h"

namespace {

inline int64_t at(int32_t i, int32_t j) {
  return i >= j ? zpacksize(i) + j : zpacksize(j) + i;
}

// The effect's column for this observation, through the map when one is given
// (-1: left out).
int32_t columnOf(const XpxBlock* b, const ModelDesc* m, int32_t e, bool mapped) {
  const int32_t col = m->effects[e].firstCol + m->obsEntries[e].row;
  return mapped ? b->colMap[col] : col;
}

void sparseRow(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* a, double w, bool mapped) {
  const int32_t pp = zxpxcols(c);
  const EffectObsEntry* obs = m->obsEntries;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const int32_t ce = columnOf(b, m, e, mapped);
    if (ce < 0) continue;
    for (int32_t f = 0; f <= e; ++f) {
      const int32_t cf = columnOf(b, m, f, mapped);
      if (cf >= 0) a[at(ce, cf)] += w * obs[e].product * obs[f].product;
    }
  }
  for (int32_t j = 0; j < b->respCount; ++j) {
    const int32_t r = pp + j;
    const double y = b->respBuf[j];
    for (int32_t e = 0; e < m->effectCount; ++e) {
      const int32_t ce = columnOf(b, m, e, mapped);
      if (ce >= 0) a[at(r, ce)] += w * y * obs[e].product;
    }
    for (int32_t k = 0; k <= j; ++k) a[at(r, pp + k)] += w * y * b->respBuf[k];
  }
  ++b->rowsUsed;
}

}  // namespace

// row: the model's design-column count plus q doubles. With a column map the
// design row is scattered into the matrix's columns.
void zxpxrowdense(DesignCtx* c, XpxBlock* b, ModelDesc* m, double* row, double* a, double w) {
  const int32_t p = m->colCount;
  const int32_t pp = zxpxcols(c);
  const int32_t q = pp + b->respCount;
  zdesignrow(c, c->curValues, c->curLevels, row);
  double* x = row + p;
  if (b->colMap == nullptr) {
    std::memcpy(x, row, 8 * static_cast<size_t>(p));
  } else {
    std::memset(x, 0, 8 * static_cast<size_t>(pp));
    for (int32_t i = 0; i < p; ++i)
      if (b->colMap[i] >= 0) x[b->colMap[i]] += row[i];
  }
  for (int32_t j = 0; j < b->respCount; ++j) x[pp + j] = b->respBuf[j];
  b->rowsUsed += zpkrank1(x, q, w, a);
}

void zxpxrow(DesignCtx* c, XpxBlock* b, ModelDesc* m, double*, double* a, double w) {
  sparseRow(c, b, m, a, w, false);
}

void zxpxrowsel(DesignCtx* c, XpxBlock* b, ModelDesc* m, double*, double* a, double w) {
  sparseRow(c, b, m, a, w, true);
}
