// The observation pass: every stage walks the kept rows in stored order and
// rebuilds each design row from the row's effect entries, numeric inputs and
// CLASS level indices.
#include "mest/m_rows.h"

#include <algorithm>
#include <cstring>

#include "frame/passes/design_matrix.h"
#include "frame/passes/kept.h"
#include "frame/proc_ctx.h"
#include "host/stores.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"

namespace {

// Reads the next block of the three stores into their buffers.
void readBlock(MRows* r) {
  ProcCtx* ctx = r->ctx;
  const int64_t rows = std::min<int64_t>(ctx->rowsPerBlock, r->fit->n - r->next);
  hostStoreRead(ctx->rowStore, ctx->keptRows, rows * kSlotBytes * ctx->slotCount);
  if (r->mode != kRowsValuesOnly) {
    if (r->nNumeric > 0) hostStoreRead(ctx->numStore, ctx->keptNumeric, rows * 8 * r->nNumeric);
    if (r->nClass > 0) hostStoreRead(ctx->classStore, ctx->keptClass, rows * 4 * r->nClass);
  }
  r->slots = static_cast<const uint8_t*>(ctx->keptRows);
  r->numeric = static_cast<const double*>(ctx->keptNumeric);
  r->classIdx = static_cast<const int32_t*>(ctx->keptClass);
  r->left = static_cast<int32_t>(rows);
}

}  // namespace

void zmdesignrow(ProcCtx* ctx, const double* numeric, const int32_t* classIdx, double* row) {
  zdesignrow(ctx->designCtx, numeric, classIdx, row);
}

MFit zmfitrows(const ProcCtx* ctx) {
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = zmdesignrow;
  return f;
}

void zmrowsbegin(MRows* r, ProcCtx* ctx, const MFit* fit, MRowMode mode) {
  const ModelDesc* md = ctx->designCtx->model;
  *r = MRows{};
  r->ctx = ctx;
  r->fit = fit;
  r->mode = mode;
  r->effects = md->effectCount;
  r->nClass = md->classCount;
  r->dense = fit->designRow == &zmdesignrow && zdensemodel(md);
  // The dense rows come from the slots alone, and no numeric inputs are
  // kept for them (zkeptnumericcount).
  r->nNumeric = r->dense ? 0 : md->contCount;
  // The matrix holds the rows of the M fit's row function, standardised.
  const DesignMatrix* dm = ctx->designMatrix;
  if (dm && dm->ready && mode != kRowsDataScale && (mode == kRowsValuesOnly || fit->designRow == &zmdesignrow)) {
    r->matrix = dm;
    return;
  }
  zkeptrecords(ctx);
  if (ctx->rowsInMemory) {
    r->slots = static_cast<const uint8_t*>(ctx->keptRows);
    r->numeric = static_cast<const double*>(ctx->keptNumeric);
    r->classIdx = static_cast<const int32_t*>(ctx->keptClass);
    r->left = fit->n;
    return;
  }
  hostStoreRewind(ctx->rowStore, 0);
  if (mode != kRowsValuesOnly) {
    hostStoreRewind(ctx->numStore, 0);
    hostStoreRewind(ctx->classStore, 0);
  }
}

namespace {

void matrixNext(MRows* r, MObs* obs) {
  const DesignMatrix* m = r->matrix;
  const int64_t i = r->next++;
  zmmatrixobs(m, i, obs);
  if (r->mode != kRowsValuesOnly)
    std::memcpy(r->ctx->designRow, m->x + i * m->p, 8 * static_cast<size_t>(m->p));
}

}  // namespace

void zmrowsnext(MRows* r, MObs* obs) {
  if (r->matrix) {
    matrixNext(r, obs);
    return;
  }
  ProcCtx* ctx = r->ctx;
  if (r->left == 0) readBlock(r);
  const uint8_t* slots = r->slots;

  obs->y = zslotvalue(slots, r->effects);
  obs->weight = ctx->nWeightVars > 0 ? zslotvalue(slots, ctx->weightSlot) : 1.0;
  obs->freq = ctx->nFreqVars > 0 ? zslotvalue(slots, ctx->freqSlot) : 1.0;
  obs->f = obs->weight * obs->freq;
  obs->offset = ctx->offsetOn ? zslotvalue(slots, ctx->offsetSlot) : 0.0;

  if (r->mode != kRowsValuesOnly) {
    double* x = ctx->designRow;
    if (r->dense) {
      // Each column is its effect's product: read it from the slots (the
      // model's entries are only needed by the general row builder).
      zslotdenserow(slots, r->effects, x);
    } else {
      std::memcpy(ctx->designCtx->model->obsEntries, slots, static_cast<size_t>(r->effects) * kSlotBytes);
      r->fit->designRow(ctx, r->numeric, r->classIdx, x);
    }
    if (r->mode == kRowsStandardised) {
      const double* mean = ctx->colLocation;
      const double* scale = ctx->colScale;
      const int32_t p = r->fit->p;
      if (ctx->noInt) {
        for (int32_t j = 1; j < p; ++j) x[j] = x[j] / scale[j];
      } else {
        for (int32_t j = 1; j < p; ++j) x[j] = (x[j] - mean[j]) / scale[j];
      }
    }
  }

  r->slots += static_cast<size_t>(ctx->slotCount) * kSlotBytes;
  r->numeric += r->nNumeric;
  r->classIdx += r->nClass;
  --r->left;
  ++r->next;
}
