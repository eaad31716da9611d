// zsummaryvars: the SummaryStatistics table of the continuous regressor
// effects and the response. Means and standard deviations come from the
// observation pass; quartiles and the normalised median absolute deviation
// are computed here, in memory when a buffer of n doubles can be had,
// otherwise through the quantile store and the host sort.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/quantiles.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/stores.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/normal.h"

namespace {

constexpr char kTemplate[] = "vorn.Durafit.SummaryStatistics";
constexpr char kName[] = "SummaryStatistics";

struct Stats {
  double* q1;
  double* median;
  double* q3;
  double* mad;
};

// The rows: continuous regressor effects (no CLASS variable, at most one
// column, some continuous variable) in model order, then the response.
bool summarised(const EffectRec& e) { return e.classCount == 0 && e.colCount <= 1 && e.contCount != 0; }

// Rows of the data-scale matrix a task of the team gathers.
constexpr int64_t kGatherRows = 65536;

// The data-scale design matrix of a model of continuous effects alone holds
// the value of effect slot e in its column e, and the response.
const DesignMatrix* dataScaleMatrix(const ProcCtx* ctx) {
  const DesignMatrix* dm = ctx->designMatrix;
  return dm && dm->filled && !dm->ready && zdensemodel(ctx->designCtx->model) ? dm : nullptr;
}
double matrixValue(const DesignMatrix* dm, int32_t responseSlot, int64_t i, int32_t slot) {
  return slot == responseSlot ? dm->y[i] : dm->x[i * dm->p + slot];
}

// Walks the kept row records in order, handing each to fn.
template <class Fn>
void eachRecord(ProcCtx* ctx, Fn fn) {
  zkeptrecords(ctx);
  const int32_t n = ctx->nObsUsed;
  const int64_t stride = static_cast<int64_t>(kSlotBytes) * ctx->slotCount;
  if (ctx->rowsInMemory) {
    const auto* rows = static_cast<const uint8_t*>(ctx->keptRows);
    for (int32_t i = 0; i < n; ++i) fn(rows + i * stride);
    return;
  }
  hostStoreSeek(ctx->rowStore, 0.0);
  for (int32_t seen = 0; seen < n;) {
    const int32_t block = n - seen < ctx->rowsPerBlock ? n - seen : ctx->rowsPerBlock;
    hostStoreRead(ctx->rowStore, ctx->keptRows, block * stride);
    const auto* rows = static_cast<const uint8_t*>(ctx->keptRows);
    for (int32_t i = 0; i < block; ++i) fn(rows + i * stride);
    seen += block;
  }
}

// Hands the value of `slot` of each kept observation to fn, in order: from
// the data-scale matrix when it holds them, else from the row records.
template <class Fn>
void eachValue(ProcCtx* ctx, int32_t slot, Fn fn) {
  if (const DesignMatrix* dm = dataScaleMatrix(ctx)) {
    const int32_t E = ctx->designCtx->model->effectCount;
    for (int64_t i = 0; i < dm->n; ++i) fn(matrixValue(dm, E, i, slot));
    return;
  }
  eachRecord(ctx, [&](const uint8_t* record) { fn(zslotvalue(record, slot)); });
}

struct MatrixGather {
  const DesignMatrix* dm;
  int32_t responseSlot;
  const int32_t* slots;
  int32_t count;
  double* const* buffers;
};

void gatherRows(void* v, int32_t t) {
  const MatrixGather* a = static_cast<const MatrixGather*>(v);
  const int64_t first = t * kGatherRows, end = std::min(a->dm->n, first + kGatherRows);
  for (int64_t i = first; i < end; ++i)
    for (int32_t g = 0; g < a->count; ++g) a->buffers[g][i] = matrixValue(a->dm, a->responseSlot, i, a->slots[g]);
}

// The values of `count` slots into their buffers, in one pass; the
// matrix's rows in slices on the team when it is worth it.
void gather(ProcCtx* ctx, const int32_t* slots, int32_t count, double* const* buffers, bool team) {
  if (const DesignMatrix* dm = dataScaleMatrix(ctx)) {
    MatrixGather a{dm, ctx->designCtx->model->effectCount, slots, count, buffers};
    const auto tasks = static_cast<int32_t>((dm->n + kGatherRows - 1) / kGatherRows);
    if (team) {
      ztaskrun(&ctx->taskTeam, tasks, &gatherRows, &a);
      return;
    }
    for (int32_t t = 0; t < tasks; ++t) gatherRows(&a, t);
    return;
  }
  int64_t i = 0;
  eachRecord(ctx, [&](const uint8_t* record) {
    for (int32_t g = 0; g < count; ++g) buffers[g][i] = zslotvalue(record, slots[g]);
    ++i;
  });
}

void writeOrEnd(ProcCtx* ctx, const double* values, int32_t count) {
  if (count > 0 && hostStoreWrite(ctx->quantStore, values, 8 * static_cast<int64_t>(count)) != 0) {
    hostMsgIssue(724, msg724::kUtilityStoreFailed);
    zprocabort(ctx, 120, 0);
  }
}

// Store path: the values go to the quantile store one block at a time.
void gatherToStore(ProcCtx* ctx, int32_t slot, double* block) {
  const int32_t b = ctx->rowsPerBlock;
  int32_t filled = 0;
  hostStoreSeek(ctx->quantStore, 0.0);
  eachValue(ctx, slot, [&](double v) {
    block[filled++] = v;
    if (filled == b) {
      writeOrEnd(ctx, block, filled);
      filled = 0;
    }
  });
  writeOrEnd(ctx, block, filled);
}

// Store path: every value of the sorted store replaced by its absolute
// deviation from the median, block by block in place.
void deviationsInStore(ProcCtx* ctx, double median, double* block) {
  const int32_t n = ctx->nObsUsed, b = ctx->rowsPerBlock;
  for (int32_t done = 0; done < n;) {
    const int32_t count = n - done < b ? n - done : b;
    hostStoreSeek(ctx->quantStore, 8.0 * done);
    hostStoreRead(ctx->quantStore, block, 8 * static_cast<int64_t>(count));
    for (int32_t i = 0; i < count; ++i) block[i] = std::fabs(block[i] - median);
    hostStoreSeek(ctx->quantStore, 8.0 * done);
    writeOrEnd(ctx, block, count);
    done += count;
  }
}

// Row k's statistics of the values of `slot`: from `values` when it is
// given, already holding them, else through the quantile store.
void summarise(ProcCtx* ctx, int32_t slot, int32_t k, const Stats& st, double* values, double* block, double invZ) {
  const int32_t n = ctx->nObsUsed;
  double out[3] = {0.0, 0.0, 0.0};
  if (values) {
    zmedian(1, 1, n, values, out);
  } else {
    gatherToStore(ctx, slot, block);
    zstorequant(ctx, 1, n, ctx->quantStore, out);
  }
  st.q1[k] = out[0];
  st.median[k] = out[1];
  st.q3[k] = out[2];
  // |v - median| overflows only for a value more than the largest double
  // from the median: such values lie on one side of it, where fewer than
  // half the values are, so the median deviation is never one of them.
  if (values) {
    for (int32_t i = 0; i < n; ++i) values[i] = std::fabs(values[i] - st.median[k]);
    zmedian(1, 0, n, values, out);
  } else {
    deviationsInStore(ctx, st.median[k], block);
    zstorequant(ctx, 0, n, ctx->quantStore, out);
  }
  st.mad[k] = out[0] * invZ;
}

// One group of gathered variables for the team.
struct Gathered {
  ProcCtx* ctx;
  const int32_t* slots;
  const int32_t* rows;
  const Stats* st;
  double* const* buffers;
  double invZ;
};

struct Row {
  double q1, median, q3, mean, sd, mad;
};

void publish(ProcCtx* ctx, const Stats& st) {
  const ModelDesc* m = ctx->designCtx->model;
  const int32_t p = m->colCount, width = ctx->effectNameWidth;
  auto* name = static_cast<char*>(zfitalloc(ctx, width > 0 ? width : 1));
  Row row{};

  DataTable t = ztablecreate(ctx, kName, hostStrMsg(0, 68));
  MsgAttr vars[] = {
      attrInt(akDataType, vtFixedChars),
      attrString(akName, hostStrLiteral("Variables", 9)),
      attrInt(akLength, width),
      attrBinding(name),
  };
  ztablecolumnrecs(t, vars);
  ztablecolumn(t, vtDouble, "Q1", 69, &row.q1);
  ztablecolumn(t, vtDouble, "Median", 70, &row.median);
  ztablecolumn(t, vtDouble, "Q3", 71, &row.q3);
  ztablecolumn(t, vtDouble, "Mean", 73, &row.mean);
  ztablecolumn(t, vtDouble, "StdDev", 74, &row.sd);
  ztablecolumn(t, vtDouble, "Mad", 72, &row.mad);
  ztableopen(ctx, t, kTemplate);

  auto emit = [&](const char* text, int32_t length, int32_t k, double mean, double sd) {
    std::memset(name, ' ', static_cast<size_t>(width));
    if (text) std::memcpy(name, text, static_cast<size_t>(length < width ? length : width));
    row = Row{st.q1[k], st.median[k], st.q3[k], mean, sd, st.mad[k]};
    // Of finite values only a spread can lie beyond the largest double.
    const std::pair<double, const char*> spreads[] = {{sd, "standard deviation"}, {st.mad[k], "MAD"}};
    for (const auto& [value, what] : spreads)
      if (std::isinf(value)) zwarn(ctx, msg724::kSummaryBeyondRange, {msgCStr(what), msgText(text, text ? length : 0)});
    ztablerow(t);
  };
  for (int32_t e = 1; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    if (!summarised(r)) continue;
    const int32_t c = r.firstCol;
    emit(r.name, r.name ? static_cast<int32_t>(std::strlen(r.name)) : 0, c, ctx->colMean[c], ctx->colMean[p + c]);
  }
  const HostVarInfo* y = ctx->respInfo;
  emit(y ? y->name : nullptr, y ? y->nameLength : 0, p, ctx->respMean, ctx->respStdDev);

  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, name);
}

}  // namespace

void zsummaryvars(ProcCtx* ctx) {
  const ModelDesc* m = ctx->designCtx->model;
  const int32_t p = m->colCount;
  const double invZ = 1.0 / znormquant(0.75);
  auto* arrays = static_cast<double*>(zfitalloc(ctx, 32 * (static_cast<int64_t>(p) + 1)));
  const Stats st{arrays, arrays + (p + 1), arrays + 2 * (p + 1), arrays + 3 * (p + 1)};
  auto* values = static_cast<double*>(zfittry(ctx, 8 * static_cast<int64_t>(ctx->nObsUsed)));
  auto* block = static_cast<double*>(zfitalloc(ctx, 8 * (static_cast<int64_t>(ctx->rowsPerBlock) + 1)));

  // The rows: the summarised effects' slots and rows, then the response's;
  // after them the variables' buffers.
  const int64_t most = static_cast<int64_t>(m->effectCount) + 1;
  auto* slots = static_cast<int32_t*>(zfitalloc(ctx, 16 * most));
  int32_t* rows = slots + most;
  auto** buffers = reinterpret_cast<double**>(rows + most);
  int32_t count = 0;
  for (int32_t e = 1; e < m->effectCount; ++e) {
    if (!summarised(m->effects[e])) continue;
    slots[count] = e;
    rows[count++] = m->effects[e].firstCol;
  }
  slots[count] = m->effectCount;
  rows[count++] = p;

  // With the design matrix built, the values of as many variables as the
  // pool gives buffers for are gathered in one pass over the rows (n doubles
  // a variable: about the matrix's own size for them all).
  buffers[0] = values;
  int32_t group = values ? 1 : 0;
  if (values && ctx->designMatrix)
    for (; group < count; ++group)
      if (!(buffers[group] = static_cast<double*>(zfittry(ctx, 8 * static_cast<int64_t>(ctx->nObsUsed))))) break;
  const int32_t step = group > 0 ? group : 1;
  // The gathered variables' statistics are independent: with enough work
  // each is taken whole by one thread of the team, as each thread is free.
  const bool team = group > 1 && zteamuse(&ctx->taskTeam, static_cast<double>(ctx->nObsUsed) * count);
  for (int32_t first = 0; first < count; first += step) {
    const int32_t take = count - first < step ? count - first : step;
    if (group > 0) gather(ctx, slots + first, take, buffers, team);
    if (team && take > 1) {
      Gathered a{ctx, slots + first, rows + first, &st, buffers, invZ};
      ztaskrunclaimed(&ctx->taskTeam, take, [](void* v, int32_t g) {
        const Gathered* a = static_cast<const Gathered*>(v);
        summarise(a->ctx, a->slots[g], a->rows[g], *a->st, a->buffers[g], nullptr, a->invZ);
      }, &a);
      continue;
    }
    for (int32_t g = 0; g < take; ++g)
      summarise(ctx, slots[first + g], rows[first + g], st, group > 0 ? buffers[g] : nullptr, block, invZ);
  }
  for (int32_t g = 0; g < group; ++g) zpoolfree(ctx->fitPool, buffers[g]);
  zpoolfree(ctx->fitPool, slots);
  zpoolfree(ctx->fitPool, block);
  publish(ctx, st);
}
