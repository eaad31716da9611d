// zfitgroup: the fit of one BY group, from the passes over its observations
// to the estimator and what follows it.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/lifecycle/phases.h"
#include "frame/passes/design_matrix.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "model/model_desc.h"

namespace {

constexpr int32_t kNoFit = 1012;

enum class Outcome { kDone, kCollapsed, kFailed };

Outcome mmFit(ProcCtx* ctx) {
  if (ctx->inestSet) {
    zinestread(ctx);
  } else {
    const int32_t start = ctx->mmBlock && ctx->mmBlock->sStart ? zinits(ctx) : zinitlts(ctx);
    if (start != 0) {
      hostMsgIssue(724, msg724::kMmStartFailed);
      return Outcome::kFailed;
    }
  }
  const int32_t r = zmmfit(ctx);
  if (r >= 1) return Outcome::kDone;
  return r == -1 ? Outcome::kCollapsed : Outcome::kFailed;
}

// The one estimator of the method; LTS and S report input they cannot fit
// with -1 or -2 and a collapsed scale with -3 or below, M and MM failure with
// -2 or below and a collapsed scale with -1.
Outcome estimate(ProcCtx* ctx) {
  if (ctx->methodLTS || ctx->methodS) {
    const int32_t r = ctx->methodLTS ? zltsfit(ctx) : zsest(ctx);
    if (r >= 0) return Outcome::kDone;
    return r <= -3 ? Outcome::kCollapsed : Outcome::kFailed;
  }
  if (ctx->methodMM) return mmFit(ctx);
  const int32_t r = zmfit(ctx);
  if (r >= 0) return Outcome::kDone;
  return r == -1 ? Outcome::kCollapsed : Outcome::kFailed;
}

// Fresh copies of the estimates and the parameter map, for the TEST and
// OUTPUT statements of the group.
void keepEstimates(ProcCtx* ctx) {
  const int32_t p = ctx->designCtx->model->colCount;
  ctx->fitEstimate = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(p)));
  auto* map = static_cast<int32_t*>(zfitalloc(ctx, 4 * static_cast<int64_t>(p)));
  if (p > 0) {
    std::memcpy(ctx->fitEstimate, ctx->parmEstimate, 8 * static_cast<size_t>(p));
    std::memcpy(map, ctx->parmMap, 4 * static_cast<size_t>(p));
  }
  ctx->depMap = map;
}

void collapsed(ProcCtx* ctx) {
  keepEstimates(ctx);
  if (ctx->methodM && ctx->mBlock) ctx->mBlock->scaleCollapsed = 0;
  if (ctx->methodMM && ctx->mmBlock) ctx->mmBlock->scaleCollapsed = 0;
  if (ctx->methodS && ctx->sBlock) ctx->sBlock->scaleCollapsed = 0;
  if (ctx->methodLTS && ctx->ltsBlock) ctx->ltsBlock->scaleCollapsed = 0;
  ctx->scaleCollapsed = 1;
}

void goodFitFailed(ProcCtx* ctx, int32_t r) {
  if (r >= 0) return;
  zwarn(ctx, msg724::kGoodfitFailed);
}

// The goodness of fit of the method; the S table refits the null model and
// overwrites the scale, which is put back afterwards.
void goodnessOfFit(ProcCtx* ctx) {
  ctx->savedScale = ctx->scale;
  if (ctx->printOn) {
    const bool mTables = ctx->goodFitOn || ctx->nTestStmts != 0;
    if (ctx->methodM && mTables) goodFitFailed(ctx, zgoodfitm(ctx));
    else if (ctx->methodMM && mTables) goodFitFailed(ctx, zgoodfitmm(ctx));
    else if (ctx->methodLTS && ctx->goodFitOn) zltsrsquare(ctx);
    else if (ctx->methodS && ctx->goodFitOn) goodFitFailed(ctx, zgoodfits(ctx));
  }
  ctx->scale = ctx->savedScale;
}

// Destroys the previous fit's pool and clears every pointer of the context
// into it: a stage that makes its own array when the fit left none must not
// find one of the freed pool.
void releaseFitPool(ProcCtx* ctx) {
  if (ctx->fitPool) hostPoolDestroy(ctx->fitPool);
  ctx->fitPool = nullptr;
  ctx->testBlock = nullptr;
  ctx->designRow = ctx->sweepTol = ctx->sscp = ctx->depRows = nullptr;
  ctx->parmEstimate = ctx->fitEstimate = nullptr;
  ctx->colLocation = ctx->colScale = ctx->colMean = nullptr;
  ctx->parmStdErr = ctx->parmLowerCL = ctx->parmUpperCL = ctx->sweepPivotWork = nullptr;
  ctx->obsResidual = ctx->obsWorkResidual = ctx->obsWorkWeight = ctx->outlierWeight = nullptr;
  ctx->parmMap = ctx->depMap = nullptr;
  ctx->colNameStrings = nullptr;
  ctx->labelLayout = nullptr;
  ctx->sweepStatus = nullptr;
  ctx->iterCoef = nullptr;
  ctx->keptRows = ctx->keptNumeric = ctx->keptClass = nullptr;
  ctx->designMatrix = nullptr;
  ctx->outlierFailed = 0;
}

}  // namespace

int32_t zfitgroup(ProcCtx* ctx, StmtNode*) {
  releaseFitPool(ctx);
  ctx->fitPool = hostPoolCreate(0x2000, 0x2000, 4);
  if (!ctx->fitPool) zprocabort(ctx, 1016, 0);
  // _METHOD_ of the OUTEST= rows, also when NOMODELINFO skips zmodelinfo.
  if (const char* name = zmethodname(ctx)) std::memcpy(ctx->fittedMethodName, name, sizeof ctx->fittedMethodName);
  if (ctx->nTestStmts != 0) ctx->testBlock = static_cast<TestBlock*>(zfitalloc(ctx, sizeof(TestBlock)));
  std::memset(ctx->fitStatus, ' ', sizeof ctx->fitStatus);

  zdatapass(ctx);
  if (ctx->noValidObs) return kNoFit;
  if (zsscppass(ctx) != 0) return kNoFit;
  if (ctx->printOn) {
    if (ctx->modelInfoOn) zmodelinfo(ctx);
    if (ctx->summaryOn) zsummaryvars(ctx);
  }
  zmcdmatrixrows(ctx);
  zdmstandardise(ctx);

  const Outcome o = estimate(ctx);
  if (o == Outcome::kFailed) return kNoFit;
  if (o == Outcome::kCollapsed) {
    collapsed(ctx);
    return 0;
  }

  if ((ctx->covbOn || ctx->corrbOn) && !ctx->methodLTS) zcovbtab(ctx);
  if (ctx->leverageOn || ctx->plotDD || ctx->plotRD) zmcd(ctx);
  if (ctx->printOn && ctx->diagSummaryOn) zdiagnostics(ctx);
  if (ctx->graphicsOn != 0 && (ctx->plotDD || ctx->plotRD || ctx->plotHist || ctx->plotQQ || ctx->plotFit) &&
      !ctx->plotsNone)
    zplotdata(ctx);
  goodnessOfFit(ctx);
  if (ctx->outestSet) zoutestrows(ctx);
  keepEstimates(ctx);
  if (ctx->fwlsOn && !ctx->outlierFailed) zfwls(ctx);
  return 0;
}
