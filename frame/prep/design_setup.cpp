// The design context and the model description of the run, the response,
// offset and WEIGHT records, and what the model description decides of the
// options.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/options/method_opts.h"
#include "frame/pool_need.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/datasets.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "model/desc/model_desc_build.h"
#include "model/model_desc.h"
#include "model/varrec/var_recs.h"

namespace {

constexpr int32_t kSlotResponse = 1;
constexpr int32_t kSlotOffset = 12;
constexpr int32_t kProcFlagFitPlot = 64;
constexpr char kOrderLetters[] = {'D', 'M', 'F', 'I'};

// A zero-filled design block of the run pool (flags 0x2006); exhausted
// memory ends the step.
void* designBlock(ProcCtx* ctx, int32_t size) { return zpoolneed(ctx, gHostCtx->pools[1], size, kPoolWorkZeroed); }

const HostVarInfo* firstVarInfo(ProcCtx* ctx, const StmtSlot* s) {
  if (!s || s->v.list.count <= 0 || !s->items) return nullptr;
  const HostVarInfo* info = nullptr;
  hostVarInfo(ctx->dataSet, static_cast<const int32_t*>(s->items)[0], &info);
  return info;
}

// The model is the intercept and one effect of exactly one continuous
// variable and no CLASS variable.
bool fitPlotModel(const ModelDesc* m) {
  if (m->effectCount != 2) return false;
  const EffectRec& e = m->effects[1];
  return e.contCount == 1 && e.classCount == 0 && e.ceCount == 0;
}

void roleRecords(ProcCtx* ctx, StmtNode* model) {
  DesignCtx* c = ctx->designCtx;
  ctx->respInfo = firstVarInfo(ctx, stmtSlot(model, kSlotResponse));
  ctx->offsetInfo = ctx->offsetOn ? firstVarInfo(ctx, stmtSlot(model, kSlotOffset)) : nullptr;
  c->respCount = ctx->offsetOn ? 2 : 1;
  c->responses = static_cast<VarRec*>(zrunalloc(ctx, static_cast<int64_t>(sizeof(VarRec)) * c->respCount));
  if (ctx->offsetOn) {
    c->responses[0].info = ctx->offsetInfo;
    c->responses[1].info = ctx->respInfo;
  } else {
    c->responses[0].info = ctx->respInfo;
  }
  if (ctx->nWeightVars > 0 && ctx->weightVars) {
    c->weights = static_cast<VarRec*>(zrunalloc(ctx, sizeof(VarRec)));
    hostVarInfo(ctx->dataSet, ctx->weightVars[0], &c->weights[0].info);
    ctx->weightInfo = c->weights[0].info;
  }
}

// The longest value of a CLASS variable in DATA= and, when the step reads
// one, XDATA$= (whose values are looked up among the levels with the same
// width).
int32_t longestValue(void* arg, const HostVarInfo* info) {
  const ProcCtx* ctx = static_cast<const ProcCtx*>(arg);
  int32_t longest = info->storedLength;
  if (ctx->xdataSet == nullptr) return longest;
  int32_t number = 0;
  const HostVarInfo* x = nullptr;
  hostDsFindVar(ctx->xdataSet, info->name, info->nameLength, &number, 0);
  if (number != 0) hostVarInfo(ctx->xdataSet, number, &x);
  if (x == nullptr) return longest;
  // The host formats a text to its format's width, else to its stored length.
  const bool formatted = (x->formatWord != 0 || x->formatWord2 != 0) && x->formatWidth > 0;
  const int32_t xLongest = formatted ? x->formatWidth : x->storedLength;
  return xLongest > longest ? xLongest : longest;
}

}  // namespace

void* zrunalloc(ProcCtx* ctx, int64_t bytes) { return zpoolneed(ctx, gHostCtx->pools[1], bytes, kPoolZeroed); }

void zdesignsetup(ProcCtx* ctx, StmtNode* model) {
  auto* c = static_cast<DesignCtx*>(designBlock(ctx, sizeof(DesignCtx)));
  auto* m = static_cast<ModelDesc*>(designBlock(ctx, sizeof(ModelDesc)));
  auto* data = static_cast<DesignData*>(designBlock(ctx, sizeof(DesignData)));
  ctx->designCtx = c;
  c->data = data;
  c->model = m;
  data->view = hostViewOf(ctx->dataSet);
  m->flags4 = static_cast<uint8_t>((m->flags4 & ~kMdFullRank) | kMdRawContinuous);
  m->classWidthOpt = ctx->truncateLength;

  if (zmodeldesc(m, ctx->dataSet, 1, 2, model, 2, 0, 0) != 0) zprocabort(ctx, m->severity, 0);
  zclassfit(m, &longestValue, ctx);

  if (ctx->plotFit && !fitPlotModel(m)) {
    if (stmtFlag(ctx->procNode, kProcFlagFitPlot)) {
      zwarn(ctx, msg724::kFitplotNeedsOneRegressor);
    }
    ctx->plotFit = 0;
  }
  if (ctx->leverageOn && ctx->nWeightVars > 0) hostMsgIssue(724, msg724::kLeverageIgnoresWeight);
  if (ctx->orderCode >= 1 && ctx->orderCode <= 4) ctx->orderCode = kOrderLetters[ctx->orderCode - 1];
  m->defaultOrder = ctx->orderCode;
  zmodelalpha(ctx);
  roleRecords(ctx, model);

  int32_t longest = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const char* name = m->effects[e].name;
    const int32_t n = name ? static_cast<int32_t>(std::strlen(name)) : 0;
    if (n > longest) longest = n;
  }
  ctx->effectNameMax = longest;
}
