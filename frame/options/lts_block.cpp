// The LTS block of method LTS, and of the LTS fit that sets the scale of
// SCALE=LTS under method M (the LTS defaults).
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/grammar.h"
#include "host/kernel.h"

namespace {

enum LtsSlot : int32_t {
  kSlotH = 34,
  kSlotCstep = 35,
  kSlotNsubgroups = 36,
  kSlotNbest = 37,
  kSlotNrep = 38,
  kSlotSubgroupSize = 39,
};
enum LtsFlag : int {
  kFlagSubAnalysis = 10,
  kFlagExact = 33,
  kFlagIadjustNone = 41,
  kFlagIadjustAll = 42,
};
constexpr int32_t kMaxNbest = 10;

// The options of METHOD=LTS, or with proc null the LTS defaults.
void fill(ProcCtx* ctx, LtsBlock* b, const StmtNode* proc) {
  auto number = [proc](int32_t slot, int32_t dflt) { return proc ? zoptint(proc, slot, dflt) : dflt; };
  auto flag = [proc](int f) { return proc && stmtFlag(proc, f); };
  ctx->ltsH = number(kSlotH, 0);
  b->nrep = number(kSlotNrep, 0);
  b->cstep = number(kSlotCstep, 2);
  b->nsubgroups = number(kSlotNsubgroups, 5);
  b->nbest = number(kSlotNbest, kMaxNbest);
  if (b->nbest > kMaxNbest) {
    zwarn(ctx, msg724::kNbestTooLarge, {msgInt(b->nbest), msgInt(kMaxNbest)});
    b->nbest = kMaxNbest;
  }
  b->subgroupSize = number(kSlotSubgroupSize, 300);
  b->exact = flag(kFlagExact);
  b->scaleCollapsed = b->exact;
  b->subAnalysis = flag(kFlagSubAnalysis);
  b->iadjustNone = flag(kFlagIadjustNone);
  b->iadjustAll = flag(kFlagIadjustAll) && !b->iadjustNone;
  zsetmethodname(b->methodName, "LTS Estimation");
}

}  // namespace

void zltsblockopts(ProcCtx* ctx, const StmtNode* proc) {
  auto* b = static_cast<LtsBlock*>(zrunblock(ctx, sizeof(LtsBlock)));
  ctx->ltsBlock = b;
  fill(ctx, b, proc);
}
