// The LTS block of method LTS.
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

}  // namespace

void zltsblockopts(ProcCtx* ctx, const StmtNode* proc) {
  auto* b = static_cast<LtsBlock*>(zrunblock(ctx, sizeof(LtsBlock)));
  ctx->ltsBlock = b;
  ctx->ltsH = zoptint(proc, kSlotH, 0);
  b->nrep = zoptint(proc, kSlotNrep, 0);
  b->cstep = zoptint(proc, kSlotCstep, 2);
  b->nsubgroups = zoptint(proc, kSlotNsubgroups, 5);
  b->nbest = zoptint(proc, kSlotNbest, kMaxNbest);
  if (b->nbest > kMaxNbest) {
    zwarn(ctx, msg724::kNbestTooLarge, {msgInt(b->nbest), msgInt(kMaxNbest)});
    b->nbest = kMaxNbest;
  }
  b->subgroupSize = zoptint(proc, kSlotSubgroupSize, 300);
  b->exact = stmtFlag(proc, kFlagExact);
  b->scaleCollapsed = b->exact;
  b->subAnalysis = stmtFlag(proc, kFlagSubAnalysis);
  b->iadjustNone = stmtFlag(proc, kFlagIadjustNone);
  b->iadjustAll = stmtFlag(proc, kFlagIadjustAll) && !b->iadjustNone;
  zsetmethodname(b->methodName, "LTS Estimation");
}
