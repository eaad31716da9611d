// The kept observations, read back.
#include "frame/passes/kept_reader.h"

#include <algorithm>
#include <cstring>

#include "frame/passes/design_matrix.h"
#include "frame/passes/kept.h"
#include "frame/proc_ctx.h"
#include "host/stores.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"

namespace {

// Walks the kept observations one record per call, from whole arrays in memory, from parallel
// stores refilled block by block, or, for a values pass, from a ready design matrix. A begin
// function picks the source and must run first; zkeptnext then moves the row, numeric and class
// cursors in step, so all three stay on the same observation. No call reports the end: the caller
// stops after nObsUsed records.
void readBlock(KeptReader* r) {
  ProcCtx* ctx = r->ctx;
  // The last block may be short: 250 records in blocks of 100 give n = 100, 100, 50.
  const int64_t n = std::min<int64_t>(ctx->rowsPerBlock, ctx->nObsUsed - r->next);
  hostStoreRead(ctx->rowStore, ctx->keptRows, n * kSlotBytes * ctx->slotCount);
  if (r->valuesOnly) {
    r->row = static_cast<const uint8_t*>(ctx->keptRows);
    r->left = static_cast<int32_t>(n);
    return;
  }
  if (r->nNumeric > 0) hostStoreRead(ctx->numStore, ctx->keptNumeric, n * 8 * r->nNumeric);
  if (r->nClass > 0) hostStoreRead(ctx->classStore, ctx->keptClass, n * 4 * r->nClass);
  r->row = static_cast<const uint8_t*>(ctx->keptRows);
  r->numeric = static_cast<const double*>(ctx->keptNumeric);
  r->classIdx = static_cast<const int32_t*>(ctx->keptClass);
  r->left = static_cast<int32_t>(n);
}

}  // namespace

void zkeptbegin(KeptReader* r, ProcCtx* ctx) {
  zkeptrecords(ctx);
  const ModelDesc* m = ctx->designCtx->model;
  *r = KeptReader{};
  r->ctx = ctx;
  r->nNumeric = zkeptnumericcount(m);
  r->nClass = m->classCount;
  r->dense = zdensemodel(m) ? 1 : 0;
  if (ctx->rowsInMemory) {
    r->row = static_cast<const uint8_t*>(ctx->keptRows);
    r->numeric = static_cast<const double*>(ctx->keptNumeric);
    r->classIdx = static_cast<const int32_t*>(ctx->keptClass);
    // In memory the whole set is one block, so no refill happens within nObsUsed calls.
    r->left = ctx->nObsUsed;
    return;
  }
  // left is still 0 from the reset, so the first zkeptnext reads a block.
  for (HostStore* s : {ctx->rowStore, ctx->numStore, ctx->classStore}) hostStoreRewind(s, 0);
}

void zkeptbeginvalues(KeptReader* r, ProcCtx* ctx) {
  *r = KeptReader{};
  r->ctx = ctx;
  r->valuesOnly = 1;
  // This path sets no row cursor, so it must be read with zkeptnextobs, not zkeptnext.
  if (ctx->designMatrix && ctx->designMatrix->ready) {
    r->matrix = ctx->designMatrix;
    return;
  }
  zkeptrecords(ctx);
  if (ctx->rowsInMemory) {
    r->row = static_cast<const uint8_t*>(ctx->keptRows);
    r->left = ctx->nObsUsed;
    return;
  }
  hostStoreRewind(ctx->rowStore, 0);
}

KeptObs zkeptobs(const ProcCtx* ctx, const uint8_t* row) {
  KeptObs o;
  // The response slot follows the effects' slots, 0 to effectCount - 1.
  o.y = zslotvalue(row, ctx->designCtx->model->effectCount);
  o.weight = ctx->nWeightVars > 0 ? zslotvalue(row, ctx->weightSlot) : 1.0;
  o.freq = ctx->nFreqVars > 0 ? zslotvalue(row, ctx->freqSlot) : 1.0;
  o.f = o.weight * o.freq;
  o.offset = ctx->offsetOn ? zslotvalue(row, ctx->offsetSlot) : 0.0;
  return o;
}

KeptObs zkeptnextobs(KeptReader* r) {
  if (!r->matrix) return zkeptobs(r->ctx, zkeptnext(r));
  const DesignMatrix* m = r->matrix;
  const int64_t i = r->next++;
  KeptObs o;
  o.y = m->y[i];
  o.weight = m->weight ? m->weight[i] : 1.0;
  o.freq = m->freq ? m->freq[i] : 1.0;
  o.f = o.weight * o.freq;
  o.offset = m->offset ? m->offset[i] : 0.0;
  return o;
}

const uint8_t* zkeptnext(KeptReader* r) {
  ProcCtx* ctx = r->ctx;
  // A refill overwrites keptRows, so a row returned earlier may not outlive the next call.
  if (r->left == 0) readBlock(r);
  const uint8_t* row = r->row;
  r->row += static_cast<size_t>(kSlotBytes) * ctx->slotCount;
  --r->left;
  ++r->next;
  if (r->valuesOnly) return row;
  DesignCtx* c = ctx->designCtx;
  ModelDesc* m = c->model;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    // Each effect slot holds an 8-byte product, then a 4-byte row at offset 8.
    std::memcpy(&m->obsEntries[e].product, row + static_cast<size_t>(e) * kSlotBytes, 8);
    std::memcpy(&m->obsEntries[e].row, row + static_cast<size_t>(e) * kSlotBytes + 8, 4);
  }
  if (r->dense) {
    zslotdenserow(row, m->effectCount, ctx->designRow);
  } else {
    zdesignrow(c, r->numeric, r->classIdx, ctx->designRow);
  }
  // Advanced only now, because zdesignrow reads this record's values through both cursors.
  r->numeric += r->nNumeric;
  r->classIdx += r->nClass;
  return row;
}
