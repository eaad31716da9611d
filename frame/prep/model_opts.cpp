// The options of the MODEL statement in use, with their range checks.
#include <cstring>

#include "frame/options/options.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "numeric/basic.h"
#include "numeric/constants.h"

namespace {

enum ModelFlag : int32_t {
  kNoInt = 1,
  kCovb = 2,
  kCorrb = 3,
  kItprint = 5,
  kDiagnostics = 6,
  kLeverage = 9,
  kDiagAll = 10,
  kNoGoodFit = 11,
  kNoModelInfo = 12,
  kNoSummary = 13,
  kNoDiag = 14,
  kOffPlaneCoef = 15,
};
enum ModelSlot : int32_t {
  kSlotAlpha = 3,
  kSlotSingular = 4,
  kSlotScale = 5,
  kSlotIntercept = 6,
  kSlotLabel = 7,
  kSlotCutoff = 9,
  kSlotLooser = 10,
  kSlotLowerBound = 15,
  kSlotFailRatio = 17,
};

// A switch of the context set from one MODEL flag (on when given, or on
// unless given).
struct FlagOption {
  int32_t flag;
  uint8_t ProcCtx::*field;
  bool negated;
};
const FlagOption kFlags[] = {
    {kNoInt, &ProcCtx::noInt, false},          {kCovb, &ProcCtx::covbOn, false},
    {kCorrb, &ProcCtx::corrbOn, false},        {kDiagnostics, &ProcCtx::diagOn, false},
    {kDiagAll, &ProcCtx::diagAll, false},      {kNoGoodFit, &ProcCtx::goodFitOn, true},
    {kNoModelInfo, &ProcCtx::modelInfoOn, true}, {kNoSummary, &ProcCtx::summaryOn, true},
    {kNoDiag, &ProcCtx::diagSummaryOn, true},  {kOffPlaneCoef, &ProcCtx::offPlaneCoef, false},
};

// A number of the context from one MODEL slot; the missing default is the
// ordinary missing value.
struct NumberOption {
  int32_t slot;
  double ProcCtx::*field;
  double dflt;
  bool missingDefault;
};
const NumberOption kNumbers[] = {
    {kSlotAlpha, &ProcCtx::alpha, 0.05, false},
    {kSlotSingular, &ProcCtx::singular, 1e-12, false},
    {kSlotScale, &ProcCtx::scale, 0.0, true},
    {kSlotIntercept, &ProcCtx::fixedIntercept, 0.0, true},
    {kSlotCutoff, &ProcCtx::cutoff, -1.0, false},
    {kSlotLooser, &ProcCtx::looser, 2.0, false},
    {kSlotLowerBound, &ProcCtx::fitLowerBound, 1e-4, false},
    {kSlotFailRatio, &ProcCtx::failRatio, 0.99, false},
};

// An out-of-range value: the warning, the default, and a return code of at
// least 4.
void resetWith(ProcCtx* ctx, int32_t msg, double* field, double dflt) {
  zwarn(ctx, msg);
  *field = dflt;
}

void copyLabel(ProcCtx* ctx, const StmtNode* model) {
  std::memset(ctx->modelLabel, ' ', sizeof ctx->modelLabel);
  const StmtSlot* s = stmtSlot(model, kSlotLabel);
  if (!s || !s->items) return;
  int16_t n = 0;
  std::memcpy(&n, s->items, sizeof n);
  if (n <= 0) return;
  if (n > static_cast<int16_t>(sizeof ctx->modelLabel)) n = sizeof ctx->modelLabel;
  std::memcpy(ctx->modelLabel, static_cast<const char*>(s->items) + sizeof n, static_cast<size_t>(n));
}

}  // namespace

void zmodelopts(ProcCtx* ctx, const StmtNode* model) {
  ctx->noValidObs = 0;
  for (const FlagOption& f : kFlags) {
    const bool given = stmtFlag(model, f.flag);
    ctx->*f.field = (given != f.negated) ? 1 : 0;
  }
  if (stmtFlag(model, kItprint)) ctx->itprintOn = 1;
  ctx->leverageOn = (stmtFlag(model, kLeverage) || ctx->plotRD || ctx->plotDD) ? 1 : 0;
  for (const NumberOption& o : kNumbers) ctx->*o.field = zoptnum(model, o.slot, o.missingDefault ? zmissing() : o.dflt);
  ctx->oncePerRun = 1;

  if (ctx->singular > 0.1) resetWith(ctx, msg724::kSingularTooLarge, &ctx->singular, 1e-12);
  if (ctx->singular < kRoundoff) resetWith(ctx, msg724::kSingularTooSmall, &ctx->singular, 1e-12);
  if (ctx->failRatio >= 1.0) resetWith(ctx, msg724::kFailratioTooLarge, &ctx->failRatio, 0.99);
  // The test refits divide their start residuals by LOOSER$.
  if (!(ctx->looser > 0.0)) resetWith(ctx, msg724::kLooserNotPositive, &ctx->looser, 2.0);
  copyLabel(ctx, model);
}

void zmodelalpha(ProcCtx* ctx) {
  if (ctx->alpha <= 0.0 || ctx->alpha >= 1.0) resetWith(ctx, msg724::kAlphaOutOfRange, &ctx->alpha, 0.05);
}
