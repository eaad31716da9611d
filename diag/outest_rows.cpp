// zoutestrows: the OUTEST= rows of one fit, the PARMS row of the estimates
// and, with COVOUT, one COV row per design column. A design column's cell
// is the variable of the same name and label; a column whose name or
// label was cut for the data set therefore has no cell.
#include <cstring>

#include "diag/row_write.h"
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "model/model_desc.h"
#include "numeric/basic.h"

namespace {

bool sameText(const char* a, const char* b) {
  const size_t la = a ? std::strlen(a) : 0, lb = b ? std::strlen(b) : 0;
  return la == lb && (la == 0 || std::memcmp(a, b, la) == 0);
}

struct Columns {
  const ModelDesc* model;
  const ProcCtx* ctx;
  // Whether design column i is OUTEST variable j.
  bool match(int32_t i, int32_t j) const {
    const char* name = model->colNames ? model->colNames[i] : nullptr;
    const char* label = model->colLabels ? model->colLabels[i] : nullptr;
    return sameText(name, ctx->parmNameTexts[j]) && sameText(label, ctx->parmLabelTexts[j]);
  }
};

void setName(ProcCtx* ctx, const char* text, size_t length) {
  std::memset(ctx->outestName, ' ', sizeof ctx->outestName);
  if (text) std::memcpy(ctx->outestName, text, length < sizeof ctx->outestName ? length : sizeof ctx->outestName);
}

// The covariance of the fitted method, null when it has none.
const double* covarianceOf(const ProcCtx* ctx) {
  if (ctx->methodM && ctx->mBlock && ctx->mBlock->covValid) return ctx->mBlock->covB;
  if (ctx->methodS && ctx->sBlock && ctx->sBlock->covValid) return ctx->sBlock->covB;
  if (ctx->methodMM && ctx->mmBlock && ctx->mmBlock->covValid) return ctx->mmBlock->covB;
  return nullptr;
}

}  // namespace

void zoutestrows(ProcCtx* ctx) {
  auto* row = static_cast<HostDsRow*>(ctx->outestWriter);
  if (!row) return;
  const ModelDesc* m = ctx->designCtx->model;
  const int32_t pm = m->colCount, p = ctx->nParms;
  const Columns cols{m, ctx};
  double* cell = ctx->outestRow;
  const double* b = ctx->parmEstimate;
  const double missing = zmissing();

  for (int32_t j = 0; j <= p; ++j) cell[j] = missing;
  std::memcpy(ctx->outestType, "PARMS   ", 8);
  const HostVarInfo* y = ctx->respInfo;
  setName(ctx, y ? y->name : nullptr, y ? static_cast<size_t>(y->nameLength) : 0);
  cell[0] = -1.0;
  for (int32_t i = 0; i < pm; ++i)
    for (int32_t j = 0; j < p; ++j)
      if (cols.match(i, j)) cell[j + 1] = b[i];
  zrowwrite(row, ctx->outestSet);

  const double* c = covarianceOf(ctx);
  if (!ctx->covoutOn || ctx->methodLTS || !c) return;
  std::memcpy(ctx->outestType, "COV     ", 8);
  for (int32_t i = 0; i < pm; ++i) {
    // Every COV row names its design column, cut to the width of _NAME_,
    // whether or not the column has a variable of its own.
    const char* name = m->colNames ? m->colNames[i] : nullptr;
    setName(ctx, name, name ? std::strlen(name) : 0);
    cell[0] = b[i];
    if (i == 0) cell[1] = c[zpackidx(0, 0)];
    for (int32_t r = i == 0 ? 1 : 0; r < pm; ++r)
      for (int32_t j = 0; j < p; ++j)
        if (cols.match(r, j)) cell[j + 1] = c[zpackidx(i, r)];
    zrowwrite(row, ctx->outestSet);
  }
}
