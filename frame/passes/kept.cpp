// Blocks of kept observations, the utility stores and the memory form.
#include "frame/host_services.h"
#include "frame/passes/kept.h"

#include <cstring>

#include "frame/fit/fit.h"
#include "frame/passes/design_matrix.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/stores.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"

namespace {

// Gathers kept observations in block buffers, writes full blocks to three stores, and finally
// settles where later passes find them. zkeptlayout comes first and fixes slots and block size;
// the caller then fills the current record of each stream and calls zkeptadvance. The streams
// share one fill index, so equal positions belong to the same observation. zkeptfinish leaves
// either a matrix filled by the pass, a newly allocated matrix with the records in the stores, all
// records in memory, or the first block in the buffers.
constexpr int32_t kBlockBytes = 4096;

int64_t rowBytes(const ProcCtx* ctx) { return static_cast<int64_t>(kSlotBytes) * ctx->slotCount; }

void writeOrEnd(ProcCtx* ctx, HostStore* store, const void* buffer, int64_t bytes) {
  // A stream can be empty, as the class stream is for a model without CLASS variables; it then
  // writes nothing.
  if (bytes <= 0) return;
  if (hostStoreWrite(store, buffer, bytes) != 0) {
    hostMsgIssue(724, msg724::kUtilityStoreFailed);
    zprocabort(ctx, 120, 0);
  }
}

// Writes the filled count, not the block capacity, so the same routine serves full blocks and the
// partial last one.
void writeBlock(ProcCtx* ctx, KeptBlocks* b) {
  const int64_t n = b->filled;
  writeOrEnd(ctx, ctx->rowStore, b->rows, n * rowBytes(ctx));
  writeOrEnd(ctx, ctx->numStore, b->numeric, n * 8 * b->nNumeric);
  writeOrEnd(ctx, ctx->classStore, b->classIdx, n * 4 * b->nClass);
  b->filled = 0;
}

// The three destinations must have room for n records. Reading starts at the front of each store,
// so blocks still in the buffers have to be written first.
void readAll(ProcCtx* ctx, void* rows, void* numeric, void* classIdx, int64_t n, const KeptBlocks* b) {
  for (HostStore* s : {ctx->rowStore, ctx->numStore, ctx->classStore}) hostStoreSeek(s, 0.0);
  if (n * rowBytes(ctx) > 0) hostStoreRead(ctx->rowStore, rows, n * rowBytes(ctx));
  if (n * b->nNumeric > 0) hostStoreRead(ctx->numStore, numeric, n * 8 * b->nNumeric);
  if (n * b->nClass > 0) hostStoreRead(ctx->classStore, classIdx, n * 4 * b->nClass);
}

// Accepts the number 1 as well as the character '1'.
bool storesForced(const ProcCtx* ctx) { return ctx->useStores == 1 || ctx->useStores == '1'; }

// An M, S or MM fit of continuous effects alone, in one group, with nothing
// after its passes that reads the row records: the design matrix holds all
// that they read (the MCD of LEVERAGE takes its rows from it before it is
// standardised). An LTS fit reads the records, so neither M with the LTS
// scale nor MM from an LTS start is one.
bool matrixAlone(const ProcCtx* ctx) {
  const bool plots = ctx->graphicsOn != 0 && !ctx->plotsNone &&
                     (ctx->plotDD || ctx->plotRD || ctx->plotHist || ctx->plotQQ || ctx->plotFit);
  const bool ltsScale = ctx->mBlock && ctx->mBlock->scaleMethod == kScaleLts;
  const bool sStart = ctx->mmBlock && ctx->mmBlock->sStart;
  // methodM takes precedence: when it is set, the S and MM conditions are not consulted. A missing
  // mBlock counts as a scale other than LTS, a missing mmBlock as no S start.
  const bool method = ctx->methodM ? !ltsScale : ctx->methodS || (ctx->methodMM && sStart);
  return method && !ctx->methodLTS && !storesForced(ctx) && ctx->nByVars == 0 &&
         zdensemodel(ctx->designCtx->model) && !ctx->plotDD && !ctx->plotRD && !plots &&
         !ctx->idOn && ctx->nTestStmts == 0 && !ctx->fwlsOn;
}

// The records are in the stores: the first block is read into the buffers.
void storeTail(ProcCtx* ctx, KeptBlocks* b) {
  const int64_t n = ctx->nObsUsed;
  // With 100 records and 42 a block, 42 are read; with 30 records, all 30.
  const int64_t first = n < ctx->rowsPerBlock ? n : ctx->rowsPerBlock;
  readAll(ctx, b->rows, b->numeric, b->classIdx, first, b);
  ctx->keptRows = b->rows;
  ctx->keptNumeric = b->numeric;
  ctx->keptClass = b->classIdx;
}

}  // namespace

void zslotput(uint8_t* record, int32_t slot, double value, int32_t integer) {
  uint8_t* s = record + static_cast<size_t>(slot) * kSlotBytes;
  // The record is a plain byte buffer, so values are copied bytewise; zeroing the last 4 bytes
  // leaves no stale data in what goes to the stores.
  std::memcpy(s, &value, 8);
  std::memcpy(s + 8, &integer, 4);
  std::memset(s + 12, 0, 4);
}

int32_t zkeptnumericcount(const ModelDesc* m) { return zdensemodel(m) ? 0 : m->contCount; }

void zkeptlayout(ProcCtx* ctx, KeptBlocks* b) {
  const ModelDesc* m = ctx->designCtx->model;
  // With 3 effects, an offset and a weight, slots 0 to 2 are effects, 3 the response, 4 the offset
  // and 5 the weight. That makes 6 slots, 96 bytes a record and 4096 / 96 = 42 records a block.
  int32_t next = m->effectCount + 1;  // the response slot is E
  // Slot number 0 for an absent value is also an effect's slot, so readers must test the option
  // before using the number.
  ctx->offsetSlot = ctx->offsetOn ? next++ : 0;
  ctx->weightSlot = ctx->nWeightVars > 0 ? next++ : 0;
  ctx->freqSlot = ctx->nFreqVars > 0 ? next++ : 0;
  ctx->idSlot = ctx->idOn ? next++ : 0;
  ctx->slotCount = next;
  ctx->rowsPerBlock = kBlockBytes / (kSlotBytes * ctx->slotCount);
  // A record of more than 256 slots exceeds the block size and the division gives 0; one record a
  // block keeps the pass working.
  if (ctx->rowsPerBlock == 0) ctx->rowsPerBlock = 1;
  *b = KeptBlocks{};
  b->nNumeric = zkeptnumericcount(m);
  b->nClass = m->classCount;
  const int64_t records = ctx->rowsPerBlock + 1;
  b->rows = static_cast<uint8_t*>(zfitalloc(ctx, records * rowBytes(ctx)));
  b->numeric = static_cast<double*>(zfitalloc(ctx, records * 8 * b->nNumeric));
  b->classIdx = static_cast<int32_t*>(zfitalloc(ctx, records * 4 * b->nClass));
}

// The position moves only with zkeptadvance, so a record that the pass skips is overwritten by the
// next one.
uint8_t* zkeptrow(ProcCtx* ctx, KeptBlocks* b) { return b->rows + b->filled * rowBytes(ctx); }
double* zkeptnumeric(KeptBlocks* b) { return b->numeric + static_cast<int64_t>(b->filled) * b->nNumeric; }
int32_t* zkeptclass(KeptBlocks* b) { return b->classIdx + static_cast<int64_t>(b->filled) * b->nClass; }

void zkeptadvance(ProcCtx* ctx, KeptBlocks* b) {
  if (++b->filled == ctx->rowsPerBlock) writeBlock(ctx, b);
}

bool zkeptdirect(ProcCtx* ctx) {
  // Cleared first, so that a false result leaves no earlier matrix for zkeptfinish to mistake for
  // this pass's own.
  ctx->designMatrix = nullptr;
  if (!matrixAlone(ctx)) return false;
  // How many records will be kept is not known before the pass, so room is made for the whole data
  // set. A count that is not positive or exceeds 2147483647 falls back to writing records.
  const int64_t capacity = hostDsInfo(ctx->designCtx->data->view, kDsInfoObsCount, nullptr);
  if (capacity <= 0 || capacity > 2147483647) return false;
  if (!zdmallocate(ctx, capacity, ctx->designCtx->model->colCount)) return false;
  ctx->designMatrix->recordsUnwritten = 1;
  return true;
}

void zkeptstored(ProcCtx* ctx, KeptBlocks* b) {
  if (b->filled > 0) writeBlock(ctx, b);
  storeTail(ctx, b);
}

void zkeptfinish(ProcCtx* ctx, KeptBlocks* b) {
  if (ctx->designMatrix && ctx->designMatrix->recordsUnwritten) {
    // Cuts n from the allocated capacity to the rows really kept: 1000 allocated and 900 used
    // leaves 900.
    ctx->designMatrix->n = ctx->nObsUsed;
    ctx->designMatrix->filled = 1;
    ctx->rowsInMemory = 0;
    // These buffers hold no complete set of records here; zkeptrecords picks the pointers up again
    // as its block buffers for the second pass.
    ctx->keptRows = b->rows;
    ctx->keptNumeric = b->numeric;
    ctx->keptClass = b->classIdx;
    return;
  }
  if (b->filled > 0) writeBlock(ctx, b);
  const int64_t n = ctx->nObsUsed;
  // With 2 class indices, 3 numeric inputs and 6 slots a record takes 8 + 24 + 96 = 128 bytes, so
  // up to 16777215 records pass the size limit below.
  const double recordSize = 4.0 * b->nClass + 8.0 * b->nNumeric + 16.0 * ctx->slotCount;
  ctx->rowsInMemory = 0;
  ctx->designMatrix = nullptr;
  // The matrix takes the place of the records in memory; the passes that
  // read slots read them from the stores.
  const bool matrix = !storesForced(ctx) && zdmwanted(ctx) &&
                      zdmallocate(ctx, n, ctx->designCtx->model->colCount);
  if (!matrix && static_cast<double>(n) * recordSize < 2147483647.0 && !storesForced(ctx)) {
    void* rows = zfittry(ctx, n * rowBytes(ctx));
    void* numeric = zfittry(ctx, n * 8 * b->nNumeric);
    void* classIdx = zfittry(ctx, n * 4 * b->nClass);
    // All three streams must fit; if one allocation fails, the records stay in the stores and the
    // first block is read back instead.
    if (rows && numeric && classIdx) {
      readAll(ctx, rows, numeric, classIdx, n, b);
      zpoolfree(ctx->fitPool, b->rows);
      ctx->keptRows = rows;
      ctx->keptNumeric = numeric;
      ctx->keptClass = classIdx;
      ctx->rowsInMemory = 1;
      return;
    }
  }
  // Reached with a new matrix too: it is allocated but not yet filled, and slot readers use the
  // stores.
  storeTail(ctx, b);
}
