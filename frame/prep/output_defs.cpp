// The OUTPUT data sets of the statements that follow the MODEL statement in
// use: the input variables, then one variable per statistic keyword that
// the fit can give, bound to its slot of the OUTPUT row buffer.
#include <cstring>

#include "frame/options/options.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "frame/text/text.h"
#include "frame/warn.h"
#include "host/ds_define.h"
#include "host/grammar.h"
#include "host/kernel.h"

namespace {

constexpr int32_t kSlotOut = 1;

// Which fits give a statistic; a keyword that the fit cannot give makes
// its warning instead of a variable (0: neither).
enum Availability : int32_t {
  kAlways,
  kNotLts,      // not under LTS
  kLeverage,    // only with leverage analysis
  kMOrMm,       // only under M or MM
};

struct OutputKeyword {
  int32_t slot;       // OUTPUT statement slot of the keyword
  int32_t rowSlot;    // slot of the OUTPUT row buffer
  int32_t labelMsg;
  Availability when;
  int32_t warning;    // leverage analysis off, or LTS
  int32_t warningS;   // under S (kMOrMm only)
};

// In the order in which the keywords are checked and their variables added.
const OutputKeyword kKeywords[] = {
    {2, 0, msg724::kLabelPredicted, kAlways, 0, 0},  // PREDICTED=
    {3, 1, msg724::kLabelStdp, kNotLts, msg724::kStdpNotForLts, 0},  // STDP=
    {17, 12, msg724::kLabelStdi, kNotLts, 0, 0},  // STDI=
    {4, 2, msg724::kLabelResidual, kAlways, 0, 0},  // RESIDUAL=
    {9, 3, msg724::kLabelStdResidual, kAlways, 0, 0},  // SRESIDUAL=
    {5, 5, msg724::kLabelOutlier, kAlways, 0, 0},  // OUTLIER=
    {10, 7, msg724::kLabelMahalanobis, kLeverage, msg724::kMahalanobisNeedsLeverage, 0},  // MAHADIST=
    {11, 8, msg724::kLabelRobustDistance, kLeverage, msg724::kDistancesNeedLeverage, 0},  // ROBDIST=
    {21, 9, msg724::kLabelProjMahalanobis, kLeverage, msg724::kMahalanobisNeedsLeverage, 0},  // PRJMD=
    {22, 10, msg724::kLabelProjRobust, kLeverage, msg724::kDistancesNeedLeverage, 0},  // PRJRD=
    {23, 11, msg724::kLabelProjOrthogonal, kLeverage, msg724::kDistancesNeedLeverage, 0},  // PRJOD=
    {6, 4, msg724::kLabelLeverage, kLeverage, msg724::kLeverageNeedsLeverage, 0},  // LEVERAGE=
    {7, 6, msg724::kLabelRobustWeight, kMOrMm, msg724::kWeightNotForLts, msg724::kWeightNotForS},  // WEIGHT=
};

// 0 when the keyword gives a variable in this run, else its warning (-1 for
// none).
int32_t refusal(const ProcCtx* ctx, const OutputKeyword& k) {
  switch (k.when) {
    case kAlways: return 0;
    case kNotLts: return ctx->methodLTS ? (k.warning ? k.warning : -1) : 0;
    case kLeverage: return ctx->leverageOn ? 0 : k.warning;
    case kMOrMm:
      if (ctx->methodM || ctx->methodMM) return 0;
      return ctx->methodLTS ? k.warning : (ctx->methodS ? k.warningS : -1);
  }
  return -1;
}

void addStatistic(ProcCtx* ctx, HostDsDef* def, const OutputKeyword& k, const char* name, int32_t nameLength) {
  auto* label = static_cast<char*>(zrunalloc(ctx, kLabelMsgWidth));
  int32_t labelLength = 0;
  zlabelmsg(k.labelMsg, label, &labelLength);
  HostVarDef v;
  hostVarDefInit(&v);
  v.length = 8;
  v.type = kVarNumeric;
  v.name = name;
  v.nameLength = static_cast<int16_t>(nameLength);
  v.label = label;
  v.labelLength = static_cast<int16_t>(labelLength);
  hostDsDefineAddVar(def, &v, 0, &ctx->outputRow[k.rowSlot], 8, 0, 0);
}

// The row object of the statement's data set, through which its rows are
// written.
HostDsRow* defineOne(ProcCtx* ctx, const StmtNode* output, HostDataSet* out) {
  int32_t capacity = (ctx->leverageOn ? 11 : 5) + ctx->nDataVars;
  if (ctx->methodM || ctx->methodMM || ctx->methodS) capacity += 4;
  HostDsDef* def = nullptr;
  hostDsDefineBegin(out, capacity, 32, &def);
  hostDsDefineCopyVars(def, ctx->dataSet, nullptr, ctx->nDataVars, 0);
  for (const OutputKeyword& k : kKeywords) {
    const StmtSlot* s = stmtSlot(output, k.slot);
    if (!s) continue;
    const int32_t why = refusal(ctx, k);
    if (why != 0) {
      if (why > 0) {
        zwarn(ctx, why);
      }
      continue;
    }
    const char* name = nullptr;
    int32_t length = 0;
    if (znameget(s->items, 0, &name, &length) != 0) continue;
    addStatistic(ctx, def, k, name, length);
  }
  return hostDsDefineEnd(def);
}

}  // namespace

void zoutputdefs(ProcCtx* ctx, const StmtNode* model) {
  int32_t i = 0;
  for (const StmtNode* n = model->next; n; n = n->next) {
    if (n->name[0] != 'O') continue;
    const StmtSlot* out = stmtSlot(n, kSlotOut);
    HostDataSet* ds = out ? static_cast<HostDataSet*>(out->v.handle) : nullptr;
    if (i < ctx->outputCount) ctx->outputSets[i] = ds ? defineOne(ctx, n, ds) : nullptr;
    ++i;
  }
}
