// zoutdata: the rows one OUTPUT statement writes for the current BY group,
// one per input record of the group: the input variables, then the
// statistics the statement asks for, from the saved estimates, the fit's
// scale and covariance, the outlier weights and the robust distances.
#include <cmath>
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/source/record_source.h"
#include "diag/output_record.h"
#include "diag/row_write.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/lifecycle/phases.h"
#include "frame/proc_ctx.h"
#include "frame/text/text.h"
#include "host/ds_define.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/msgarg.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/session.h"
#include "mest/weight_functions.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/vector_kernels.h"
#include "smm/mm.h"

namespace {

// Slot numbers in the OUTPUT statement. The OUT slot carries the data set handle; for the other
// three, a null slot means that the statistic was not requested.
constexpr int32_t kSlotOut = 1;
constexpr int32_t kSlotStdp = 3;
constexpr int32_t kSlotStdi = 17;
constexpr int32_t kSlotOutlier = 5;
// Below this scale perObservation leaves the standardised residual and the weight missing instead
// of dividing by almost nothing.
constexpr double kSmallestScale = kRoundoff;

// Cells of the OUTPUT row buffer.
enum Cell : int32_t {
  // New cells go before kCellCount, because the row loop resets exactly that many cells to
  // missing.
  kP, kStdp, kR, kSr, kLeverage, kOutlier, kW, kMd, kRd, kPmd, kPrd, kPod, kStdi, kCellCount
};

// What the row loop needs from the fitted method, collected once per call. The pointers are
// borrowed from the context and its method blocks, so nothing here is freed.
struct Fit {
  double scale;
  const double* cov;  // packed lower triangle; null when the fit has none
  const double* b;
  const int32_t* map;
  int32_t p;
  bool stdp, stdi;
};

// The result starts zeroed, so cov stays null for LTS and for a covariance not marked valid; STDP
// and STDI are then left missing. The last branch takes the M block.
Fit fitOf(const ProcCtx* ctx, const StmtNode* output) {
  Fit f{};
  f.b = ctx->fitEstimate;
  f.map = ctx->depMap;
  f.p = ctx->designCtx->model->colCount;
  f.stdp = stmtSlot(output, kSlotStdp) != nullptr;
  f.stdi = stmtSlot(output, kSlotStdi) != nullptr;
  if (ctx->methodLTS) {
    f.scale = ctx->scale;
  } else if (ctx->methodS) {
    f.scale = ctx->sBlock->scale;
    if (ctx->sBlock->covValid) f.cov = ctx->sBlock->covB;
  } else if (ctx->methodMM) {
    f.scale = ctx->mmBlock->scale;
    if (ctx->mmBlock->covValid) f.cov = ctx->mmBlock->covB;
  } else {
    f.scale = ctx->mBlock->scale;
    if (ctx->mBlock->covValid) f.cov = ctx->mBlock->covB;
  }
  return f;
}

// v'Cv for v = x with the non-estimable columns set to 0, C packed by rows.
double quadraticForm(const Fit& f, const double* x, double* v) {
  for (int32_t j = 0; j < f.p; ++j) v[j] = f.map[j] >= 0 ? x[j] : 0.0;
  double q = 0.0;
  for (int32_t i = 0; i < f.p; ++i) {
    // Row i of the packed triangle holds i off-diagonal elements followed by the diagonal one,
    // which is why row[i] is the diagonal.
    const double* row = f.cov + zpackidx(i, 0);
    // Each off-diagonal element is stored once but occurs twice in the product, hence the factor
    // 2. For v = (1, 2) and C with 4 and 3 on the diagonal and 1 beside it, row 0 adds 4 and row 1
    // adds (2 + 6) * 2 = 16, giving 20.
    q += (2.0 * zddot(v, row, i) + row[i] * v[i]) * v[i];
  }
  return q;
}

// The statistics of the k-th used observation.
void perObservation(ProcCtx* ctx, const Fit& f, int32_t k, double weight, double* cell) {
  // S and LTS fits get the standardised residual but no W value. For M and MM, W is the weight
  // function at that residual times the WEIGHT value, without the frequency.
  if (ctx->scale >= kSmallestScale) {
    cell[kSr] = cell[kR] / f.scale;
    if (ctx->methodM) cell[kW] = zmwgt(ctx, cell[kSr]) * weight;
    else if (ctx->methodMM) cell[kW] = zmmwgt(ctx, cell[kSr]) * weight;
  }
  // The stored weight is 1 for an ordinary observation, so it is turned round to make the output
  // variable 1 for an outlier.
  if (ctx->outlierWeight) cell[kOutlier] = 1.0 - ctx->outlierWeight[k];
  const McdBlock* mcd = ctx->mcdBlock;
  if (!ctx->leverageOn || !mcd || !mcd->mcdDistances) return;
  const int64_t n = ctx->nObsUsed;
  // mcdDistances holds three runs of n values: squared Mahalanobis distances, squared robust
  // distances, and a flag that is 1 for a non-leverage point. With n = 10 and k = 3 they are read
  // at 3, 13 and 23.
  cell[kLeverage] = 1.0 - mcd->mcdDistances[2 * n + k];
  cell[kMd] = std::sqrt(mcd->mcdDistances[k]);
  const double robust = std::sqrt(mcd->mcdDistances[n + k]);
  // When columns were dropped, the robust distance goes to the projected cell and the plain robust
  // cell stays missing.
  if (mcd->droppedCount > 0) {
    cell[kPmd] = std::sqrt(mcd->subspaceD2[k]);
    cell[kPrd] = robust;
    cell[kPod] = std::sqrt(mcd->orthD2[k]);
  } else {
    cell[kRd] = robust;
  }
}

// A requested OUTLIER= variable left missing by a failed classification is
// named with its data set, and the host is told, so that the written data
// set does not pass for complete.
void outlierMissing(ProcCtx* ctx, const StmtNode* output, HostDataSet* out) {
  const StmtSlot* s = stmtSlot(output, kSlotOutlier);
  // A collapsed scale leaves the outlier cell missing by design of the row loop, so it is not
  // reported here.
  if (!s || !ctx->outlierFailed || ctx->scaleCollapsed) return;
  const char* name = nullptr;
  int32_t length = 0;
  if (znameget(s->items, 0, &name, &length) != 0) return;
  HostCountedName variable{};
  variable.length = static_cast<int16_t>(length < 0 ? 0 : length < 256 ? length : 256);
  std::memcpy(variable.text, name, static_cast<size_t>(variable.length));
  HostCountedName dataSet{};
  HostDataView* view = hostViewOf(out);
  // A failed name lookup does not stop the report; the message then carries an empty data set
  // name.
  if (hostDsInfo(view, kDsInfoName, &dataSet) != 0) dataSet.length = 0;
  hostMsgIssue(724, msg724::kOutlierValuesMissing,
               {msgText(dataSet.text, dataSet.length), msgText(variable.text, variable.length)});
  hostDsInfo(view, kDsInfoUnfilled, &variable);
}

}  // namespace

int32_t zoutdata(ProcCtx* ctx, StmtNode* output) {
  // The index moves before any early return, so a statement that writes nothing still uses up its
  // place. Calls must follow the order of the OUTPUT statements.
  ++ctx->outputIndex;
  if (ctx->outputCount == 0 || ctx->outputIndex >= ctx->outputCount) return 0;
  HostDsRow* row = ctx->outputSets[ctx->outputIndex];
  const StmtSlot* outSlot = stmtSlot(output, kSlotOut);
  auto* out = outSlot ? static_cast<HostDataSet*>(outSlot->v.handle) : nullptr;
  if (!row || !out) return 0;

  const Fit f = fitOf(ctx, output);
  // With a collapsed scale the rows still get P and R, but the standard errors and everything from
  // perObservation stay missing.
  const bool soft = ctx->scaleCollapsed != 0;
  double* cell = ctx->outputRow;
  double* x = ctx->designRow;
  auto* v = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(f.p > 0 ? f.p : 1)));
  const double missing = zmissing();
  DesignCtx* c = ctx->designCtx;

  hostDsClose(out, 0);
  // The records are read a second time, so the input must go back to the start of the BY group
  // first.
  hostDsPosition(hostViewOf(ctx->dataSet), kDsPosGroupStart);
  int32_t k = 0;
  while (zdsnext(c)) {
    double resp[2] = {0.0, 0.0};
    double weight = 1.0, freq = 1.0;
    // Without a WEIGHT or FREQ variable a null address is passed and the local value stays 1,
    // which leaves the product neutral.
    const uint32_t flags =
        zobsfetch(c, resp, ctx->nWeightVars > 0 ? &weight : nullptr, ctx->nFreqVars > 0 ? &freq : nullptr);
    for (int32_t i = 0; i < kCellCount; ++i) cell[i] = missing;
    const OutputRecordClass rc = zoutputclass(flags, weight * freq, ctx->nWeightVars > 0 || ctx->nFreqVars > 0);
    // Counted before any branch, so k stays in step with the per-observation arrays: kept,
    // dropped, kept gives entries 0, -1 and 1.
    const int32_t entry = rc.kept ? k++ : -1;
    if (rc.kind == OutputRowKind::kAllMissing) {
      zrowwrite(row, out);
      continue;
    }
    zdesignrow(c, c->curValues, c->curLevels, x);
    // With an offset the fetch delivers the offset first and the response second. The offset is
    // added to the prediction below, so y stays on its original scale.
    const double y = ctx->offsetOn ? resp[1] : resp[0];
    double pred = 0.0;
    for (int32_t j = 0; j < f.p; ++j)
      if (f.map[j] >= 0) pred += f.b[j] * x[j];
    if (ctx->offsetOn) pred += resp[0];
    cell[kP] = pred;
    if (rc.kind == OutputRowKind::kPrediction) {
      // The classification tests the weight before the response, so a prediction row can still
      // have a missing response.
      if (!zismiss(y)) cell[kR] = y - pred;
      zrowwrite(row, out);
      continue;
    }
    if ((f.stdp || f.stdi) && f.cov && !soft) {
      const double q = quadraticForm(f, x, v);
      if (f.stdp && q > 0.0) cell[kStdp] = std::sqrt(q);
      // The variance for a new observation adds the squared scale to that of the fitted mean:
      // scale 2 and q = 5 give STDI 3, while STDP is the root of 5.
      const double s2q = f.scale * f.scale + q;
      if (f.stdi && s2q > 0.0) cell[kStdi] = std::sqrt(s2q);
    }
    if (rc.kind == OutputRowKind::kFull) {
      cell[kR] = y - pred;
      // The bound keeps entry inside the arrays of nObsUsed elements that perObservation indexes.
      if (!soft && entry >= 0 && entry < ctx->nObsUsed) perObservation(ctx, f, entry, weight, cell);
    }
    zrowwrite(row, out);
  }
  zpoolfree(ctx->fitPool, v);
  outlierMissing(ctx, output, out);
  return 0;
}
