// zdatapass: the observation pass of a BY group. Every record is read once,
// classified, and the usable ones are kept with their design entries; the
// pass leaves the standardisation of the design columns, the moments and
// the counts in the context.
#include <cmath>
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/setup/model_setup.h"
#include "data/source/record_source.h"
#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept.h"
#include "frame/passes/moments.h"
#include "frame/passes/passes.h"
#include "frame/proc_ctx.h"
#include "frame/tables/label_layout.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/records.h"
#include "host/stores.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/constants.h"

namespace {

constexpr double kZeroResponse = kRoundoff1000;

int32_t noObservations(ProcCtx* ctx) {
  hostMsgIssue(724, msg724::kByGroupDataUnusable);
  ctx->noValidObs = 1;
  return 1;
}

struct Record {
  double resp[2];  // the offset first when OFFSET= is given
  uint32_t flags;
};

// Weight times frequency of a kept record, or a value not above 0 for a
// record that is skipped.
double caseWeight(ProcCtx* ctx, uint8_t* row) {
  double w = ctx->nWeightVars > 0 ? zslotvalue(row, ctx->weightSlot) : 1.0;
  if (ctx->nWeightVars > 0 && !(w > 0.0)) return 0.0;
  if (ctx->nFreqVars > 0) {
    const double raw = zslotvalue(row, ctx->freqSlot);
    const double f = std::isnan(raw) ? 0.0 : std::trunc(raw);
    if (!(f > 0.0)) return 0.0;
    zslotput(row, ctx->freqSlot, f, 0);
    w *= f;
  }
  return w;
}

// What a pass over the group builds for each kept record: the effect and
// response slots of its row record (read back from the block buffers and
// the stores) and its design row (for the moments and the matrix).
struct Builds {
  bool slots;
  bool designRow;
};

void keepEntries(ProcCtx* ctx, uint8_t* row, KeptBlocks* b, Builds builds, bool dense) {
  DesignCtx* c = ctx->designCtx;
  const ModelDesc* m = c->model;
  if (builds.slots) {
    for (int32_t e = 0; e < m->effectCount; ++e) zslotput(row, e, m->obsEntries[e].product, m->obsEntries[e].row);
    if (b->nNumeric > 0) std::memcpy(zkeptnumeric(b), c->curValues, 8 * static_cast<size_t>(b->nNumeric));
    if (b->nClass > 0) std::memcpy(zkeptclass(b), c->curLevels, 4 * static_cast<size_t>(b->nClass));
  }
  if (!builds.designRow) return;
  if (dense) {
    zdensedesignrow(m, ctx->designRow);
  } else {
    zdesignrow(c, c->curValues, c->curLevels, ctx->designRow);
  }
}

// Reads every record of the group in order, counting them; each one kept
// is built into the current block record and handed to kept(row, y, cw).
template <class Kept>
void eachKept(ProcCtx* ctx, KeptBlocks* blocks, Builds builds, Kept kept) {
  DesignCtx* c = ctx->designCtx;
  const int32_t E = c->model->effectCount;
  const bool dense = zdensemodel(c->model);
  ctx->nObsRead = ctx->nObsRejected = ctx->nObsUsed = 0;
  ctx->sumWeights = 0.0;
  hostDsPosition(c->data->view, kDsPosGroupStart);
  while (zdsnext(c)) {
    uint8_t* row = zkeptrow(ctx, blocks);
    Record r{};
    double* w = ctx->nWeightVars > 0 ? reinterpret_cast<double*>(row + kSlotBytes * ctx->weightSlot) : nullptr;
    double* f = ctx->nFreqVars > 0 ? reinterpret_cast<double*>(row + kSlotBytes * ctx->freqSlot) : nullptr;
    r.flags = zobsfetch(c, r.resp, w, f);
    ++ctx->nObsRead;
    const double y = ctx->offsetOn ? r.resp[1] : r.resp[0];
    if (ctx->offsetOn) zslotput(row, ctx->offsetSlot, r.resp[0], 0);
    if (r.flags & kObsUnusable) {
      ++ctx->nObsRejected;
      continue;
    }
    keepEntries(ctx, row, blocks, builds, dense);
    const double cw = caseWeight(ctx, row);
    if (!(cw > 0.0)) continue;
    if (ctx->idOn) zslotput(row, ctx->idSlot, 0.0, ctx->nObsRead - 1);
    ctx->sumWeights += cw;
    if (builds.slots) zslotput(row, E, y, 0);
    ++ctx->nObsUsed;
    kept(row, y, cw);
  }
}

}  // namespace

int32_t zdatapass(ProcCtx* ctx) {
  DesignCtx* c = ctx->designCtx;
  ModelDesc* m = c->model;
  c->data->view = hostViewOf(ctx->dataSet);
  hostDsPosition(c->data->view, kDsPosGroupStart);
  m->defaultOrder = ctx->orderCode;
  if (zlev(c) != 0) return noObservations(ctx);
  zsscpcheck(ctx, m->colCount);
  for (HostStore* s : {ctx->rowStore, ctx->numStore, ctx->classStore}) {
    hostStoreSeek(s, kStoreTruncate);
    hostStoreSeek(s, 0.0);
  }
  ctx->labelLayout = zlabellayout(ctx, m);

  PassMoments mo;
  zmomentsinit(ctx, &mo);
  const int32_t p = m->colCount;
  ctx->designRow = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(p)));
  KeptBlocks blocks;
  zkeptlayout(ctx, &blocks);

  // Kept in the matrix alone, a record needs no effect or response slots:
  // its design row goes to the matrix as built, with the weight, frequency
  // and offset slots beside it.
  const bool direct = zkeptdirect(ctx);
  eachKept(ctx, &blocks, Builds{!direct, true}, [&](uint8_t* row, double y, double cw) {
    zmomentsadd(ctx, &mo, ctx->designRow, y, cw);
    if (direct) {
      zdmput(ctx, ctx->nObsUsed - 1, ctx->designRow, y, row);
    } else {
      zkeptadvance(ctx, &blocks);
    }
  });

  if (ctx->nObsUsed == 0 || !(ctx->sumWeights > 0.0)) return noObservations(ctx);
  zmomentsfinish(ctx, &mo);
  const double largest = std::fmax(std::fabs(mo.yMin), std::fabs(mo.yMax));
  if (largest < kZeroResponse) {
    zwarn(ctx, msg724::kResponseTiny, {msgDouble(kZeroResponse)});
  }
  zkeptfinish(ctx, &blocks);
  if (ctx->xdataOn && ctx->xdataSet) zxdatapass(ctx);
  return 0;
}

void zkeptrecords(ProcCtx* ctx) {
  DesignMatrix* m = ctx->designMatrix;
  if (!m || !m->recordsUnwritten) return;
  m->recordsUnwritten = 0;
  const ModelDesc* md = ctx->designCtx->model;
  KeptBlocks blocks{static_cast<uint8_t*>(ctx->keptRows), static_cast<double*>(ctx->keptNumeric),
                    static_cast<int32_t*>(ctx->keptClass), 0, zkeptnumericcount(md), md->classCount};
  for (HostStore* s : {ctx->rowStore, ctx->numStore, ctx->classStore}) {
    hostStoreSeek(s, kStoreTruncate);
    hostStoreSeek(s, 0.0);
  }
  // The second pass counts what the first counted, in the same order.
  eachKept(ctx, &blocks, Builds{true, false}, [&](uint8_t*, double, double) { zkeptadvance(ctx, &blocks); });
  zkeptstored(ctx, &blocks);
}
