// zinestread: the PARMS row of the INEST= data set for the current BY group,
// as starting estimates on the standardised design columns of the fit.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/records.h"
#include "model/model_desc.h"
#include "numeric/basic.h"

namespace {

// Turns the estimates of an INEST= row, given for the raw columns, into starting values for the
// standardised columns. zinestread lines the INEST= view up with the current BY group, readParms
// steps through the group with nextRecord and decode until rec->values holds the wanted row, and
// the slopes are then matched to design columns by name and label. The intercept comes last
// because it depends on the finished slopes.
constexpr char kParms[] = "PARMS";

// The next record of the view through the data-set pass protocol; false at
// the end of the group or after a failed read.
bool nextRecord(HostDataView* v) {
  RecRequest req{};
  req.view = v;
  // A view on the host path keeps its own record pointer, so only the other path counts the
  // observation and sets curRecord here.
  if (v->flags & kViewHostPath) {
    const int32_t status = hostRecNext(&req);
    if (status != 0) {
      hostRecComplete(&req, status, 1);
      return false;
    }
    return v->hostPathRecord != nullptr;
  }
  req.code = kRecNext;
  req.flags = kRecCountObs;
  const int32_t status = v->methods->read(v, &req);
  v->lastStatus = status;
  if (status != 0 || (v->flags & kViewEnd)) {
    hostRecComplete(&req, status, 1);
    return false;
  }
  ++v->obsCount;
  v->curRecord = req.record;
  return v->curRecord != nullptr;
}

void decode(HostVarMap* map) {
  if ((map->flags & kVarMapFast) && map->decode) map->decode(map);
  else hostRecDecode(map, nullptr);
}

// Reads the group's first PARMS row (or its first row without _TYPE_).
void readParms(ProcCtx* ctx, InestRec* rec) {
  HostDataView* v = hostViewOf(rec->dataSet);
  hostDsPosition(v, kDsPosGroupStart);
  while (nextRecord(v)) {
    decode(rec->map);
    // Comparing five bytes without the terminator lets a blank-padded _TYPE_ value match.
    if (!rec->typePresent || std::memcmp(rec->type, kParms, 5) == 0) return;
  }
  hostMsgIssue(724, msg724::kInestNoParms);
  zprocabort(ctx, 1008, 0);
}

bool sameText(const char* a, const char* b) {
  const char* x = a ? a : "";
  const char* y = b ? b : "";
  return std::strcmp(x, y) == 0;
}

}  // namespace

int32_t zinestread(ProcCtx* ctx) {
  InestRec* rec = ctx->inestRec;
  if (!ctx->inestSet || !rec || !rec->map) return 0;
  const int32_t status = hostDsAlignGroup(hostViewOf(ctx->dataSet), hostViewOf(rec->dataSet));
  if (status == 1 || status == 2) {
    hostMsgIssue(724, msg724::kInestByUnmatched);
    zprocabort(ctx, 112, 0);
  }
  if (status == 3) {
    hostMsgIssue(724, msg724::kInestNoParms);
    zprocabort(ctx, 1008, 0);
  }
  // Statuses 1, 2 and 3 have already ended the step, so a row is read only for an aligned group.
  if (status == 0) readParms(ctx, rec);

  const ModelDesc* m = ctx->designCtx->model;
  const int32_t p = m->colCount, count = ctx->nParms;
  ctx->fixedIntercept = count > 0 ? rec->values[0] : zmissing();
  // Points into rec->values, so the slopes are valid only as long as that record is and change
  // with it.
  ctx->inestSlopes = count > 1 ? rec->values + 1 : nullptr;
  ctx->inestCount = count;
  double* b = ctx->parmEstimate;
  for (int32_t i = 1; i < p && i < count; ++i) {
    if (ctx->sweepStatus[i] == '*') continue;
    const char* name = m->colNames ? m->colNames[i] : nullptr;
    const char* label = m->colLabels ? m->colLabels[i] : nullptr;
    for (int32_t j = 1; j < count; ++j) {
      // Both texts must agree, a null one counting as empty. The search starts at 1 because entry
      // 0 is the intercept.
      if (!sameText(ctx->parmNameTexts[j], name) || !sameText(ctx->parmLabelTexts[j], label)) continue;
      // A missing or infinite value leaves b[i] as it was, and the search still stops at this
      // first match.
      if (!zismiss(rec->values[j]) && std::isfinite(rec->values[j])) b[i] = rec->values[j] * ctx->colScale[i];
      break;
    }
  }
  const bool interceptGiven = std::isfinite(ctx->fixedIntercept);
  if (interceptGiven) b[0] = ctx->fixedIntercept;
  else if (ctx->noInt) b[0] = 0.0;
  if (!ctx->noInt && interceptGiven) {
    double shift = 0.0;
    for (int32_t i = 1; i < p; ++i)
      if (ctx->sweepStatus[i] != '*') shift += b[i] * ctx->colLocation[i] / ctx->colScale[i];
    b[0] = ctx->fixedIntercept + shift;
  }
  return 0;
}
