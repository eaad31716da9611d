// zprocopts: the estimation method, the plot switches, the iteration limit,
// the convergence criteria and the seed, then the method blocks.
#include "frame/lifecycle/lifecycle.h"
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"

namespace {

// Decodes the procedure statement into the context at the start of a run. The method is decided
// first, because it selects the slots of the iteration settings and the block routine called at
// the end. Plot switches, iteration settings and seed are common to all methods and are stored in
// the context itself, while method-specific options go into separate blocks.
constexpr int kFlagUseUtility = 69;
constexpr int kFlagMethodS = 13;
constexpr int kFlagMethodM = 15;
constexpr int kFlagMethodMM = 16;
constexpr int kFlagMethodLTS = 17;

constexpr int32_t kSlotSeed = 40;
constexpr int32_t kDefaultMaxIter = 1000;
constexpr double kDefaultCriterion = 1e-8;

// Slots of the iteration limit and the WEIGHT, RESID and COEF criteria.
struct IterSlots {
  int32_t maxIter, weight, resid, coef;
};
// The values follow the member order: iteration limit, weight, residual, coefficient. METHOD=M
// therefore reads its limit from slot 25, the other methods from slot 33.
constexpr IterSlots kIterM{25, 24, 22, 23};
constexpr IterSlots kIterOther{33, 28, 26, 27};

void decideUseStores(ProcCtx* ctx, const StmtNode* proc) {
  // useStores arrives as the character '1' and leaves as the number 0 or 1. A second call would
  // not recognise the number 1 and would go by the flag alone.
  const bool on = ctx->useStores == '1' || stmtFlag(proc, kFlagUseUtility);
  ctx->useStores = on ? 1 : 0;
}

void decideMethod(ProcCtx* ctx, const StmtNode* proc) {
  const uint8_t m = stmtFlag(proc, kFlagMethodM);
  ctx->methodS = stmtFlag(proc, kFlagMethodS);
  ctx->methodMM = stmtFlag(proc, kFlagMethodMM);
  ctx->methodLTS = stmtFlag(proc, kFlagMethodLTS);
  // The flags are summed, so M with S gives 2 and ends the step with 1012.
  if (m + ctx->methodS + ctx->methodMM + ctx->methodLTS > 1) {
    hostMsgIssue(724, msg724::kOneMethodOnly);
    zprocabort(ctx, 1012, 0);
  }
  // M is derived from the absence of the others, which makes it the method when none is named.
  ctx->methodM = !ctx->methodMM && !ctx->methodLTS && !ctx->methodS;
}

void iterationSettings(ProcCtx* ctx, const StmtNode* proc) {
  const IterSlots& s = ctx->methodM ? kIterM : kIterOther;
  ctx->maxIter = zoptint(proc, s.maxIter, kDefaultMaxIter);
  ctx->convWeight = zoptnum(proc, s.weight, kDefaultCriterion);
  ctx->convResid = zoptnum(proc, s.resid, kDefaultCriterion);
  ctx->convCoef = zoptnum(proc, s.coef, kDefaultCriterion);
}

}  // namespace

void zprocopts(ProcCtx* ctx) {
  const StmtNode* proc = ctx->procNode;
  decideUseStores(ctx, proc);
  decideMethod(ctx, proc);
  zplotopts(ctx, proc);
  iterationSettings(ctx, proc);
  // The default 0 lies outside the usable seeds, so zranseed replaces it with one from the clock
  // and publishes the result.
  ctx->seed = zoptint(proc, kSlotSeed, 0);
  zranseed(&ctx->seed, kSeedPublish);
  if (ctx->methodM) zmblockopts(ctx, proc);
  if (ctx->methodMM) zmmblockopts(ctx, proc);
  if (ctx->methodLTS) zltsblockopts(ctx, proc);
  if (ctx->methodS) zsblockopts(ctx, proc);
}
