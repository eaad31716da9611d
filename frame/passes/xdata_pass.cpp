// The XDATA$= half of the observation pass: the model's variables are taken
// from the XDATA$= data set for one read of its BY group, and the effect
// entries of its usable record are kept; then the DATA= data set's variables
// are put back.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/source/record_source.h"
#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/passes/passes.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/records.h"
#include "model/model_desc.h"

namespace {

// Points every model variable at data set ds's variable of the same name;
// a variable that is missing or of the other type gives its message, then
// `follow`, and ends the step with 1008.
void bindVariables(ProcCtx* ctx, HostDataSet* ds, int32_t follow) {
  ModelDesc* m = ctx->designCtx->model;
  for (VarRec* list : {m->classVars, m->contVars}) {
    const int32_t n = list == m->classVars ? m->classCount : m->contCount;
    for (int32_t i = 0; i < n; ++i) {
      VarRec& v = list[i];
      if (!v.info) continue;
      int32_t number = 0;
      hostDsFindVar(ds, v.info->name, v.info->nameLength, &number, 0);
      const HostVarInfo* found = nullptr;
      if (number != 0) hostVarInfo(ds, number, &found);
      const int32_t msg =
          !found ? msg724::kVariableMissing : (found->type != v.info->type ? msg724::kVariableWrongType : 0);
      if (msg != 0) {
        hostMsgIssue(724, msg, {msgText(v.info->name, v.info->nameLength)});
        hostMsgIssue(724, follow);
        zprocabort(ctx, 1008, 0);
      }
      v.info = found;
    }
  }
}

void releaseMaps(DesignCtx* c) {
  DesignData* d = c->data;
  if (d->mapWithClass) hostVarMapFree(d->mapWithClass);
  if (d->mapNumeric) hostVarMapFree(d->mapNumeric);
  d->mapWithClass = nullptr;
  d->mapNumeric = nullptr;
}

}  // namespace

void zxdatapass(ProcCtx* ctx) {
  DesignCtx* c = ctx->designCtx;
  ModelDesc* m = c->model;
  HostDataView* data = hostViewOf(ctx->dataSet);
  HostDataView* xdata = hostViewOf(ctx->xdataSet);
  hostDsPosition(data, kDsPosGroupStart);
  if (hostDsAlignGroup(data, xdata) != 0) return;

  auto* entries = static_cast<EffectObsEntry*>(zfitalloc(ctx, sizeof(EffectObsEntry) * m->effectCount));
  ctx->xdataEntries = entries;
  const int32_t savedCount = c->respCount;
  VarRec* savedWeights = c->weights;
  const int32_t savedWeightCount = c->weightCount;
  c->respCount = 0;
  c->weights = nullptr;
  c->weightCount = 0;
  c->data->view = xdata;
  bindVariables(ctx, ctx->xdataSet, msg724::kByGroupDataUnusable);

  releaseMaps(c);
  hostDsPosition(xdata, kDsPosGroupStart);
  int32_t usable = 0;
  while (zdsnext(c)) {
    if (zobsfetch(c, nullptr, nullptr, nullptr) & kObsExplMissing) continue;
    std::memcpy(entries, m->obsEntries, sizeof(EffectObsEntry) * m->effectCount);
    ++usable;
  }
  if (usable > 1) hostMsgIssue(724, ctx->nByVars > 0 ? msg724::kXdataManyInBy : msg724::kXdataMany);
  if (usable == 0) {
    hostMsgIssue(724, msg724::kByGroupDataUnusable);
    zprocabort(ctx, 1008, 0);
  }

  c->data->view = data;
  bindVariables(ctx, ctx->dataSet, msg724::kDataReuseAfterXdata);
  releaseMaps(c);
  c->respCount = savedCount;
  c->weights = savedWeights;
  c->weightCount = savedWeightCount;
}
