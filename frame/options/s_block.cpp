// The S-estimation block, for method S and for the S start of MM.
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/options/s_block.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"
#include "host/kernel.h"

namespace {

// Fills the S-estimation block for two callers. METHOD=S reads everything from the statement,
// while the S start of MM shares the subset search settings but receives its chi function and K0
// from the MM options. Both put the new block in ctx->sBlock, where the MM code reads K0 back.
enum SSlot : int32_t {
  kSlotSubsetSize = 43,
  kSlotNrep = 44,
  kSlotMaxIter = 46,
  kSlotTolerance = 47,
  kSlotChi = 48,
  kSlotEff = 49,
  kSlotK0 = 50,
};
enum SFlag : int {
  kFlagH4 = 45,
  kFlagH1 = 46,
  kFlagH2 = 47,
  kFlagH3 = 48,
  kFlagNrep1 = 50,
  kFlagNoRefine = 51,
};

// The subset search settings, the same for method S and the S start.
void searchSettings(SBlock* b, const StmtNode* proc) {
  // Here and for nrep, -1 records that the option was not given.
  b->subsetSize = zoptint(proc, kSlotSubsetSize, -1);
  b->nrep = zoptint(proc, kSlotNrep, -1);
  b->maxIter = zoptint(proc, kSlotMaxIter, 1000);
  b->tolerance = zoptnum(proc, kSlotTolerance, 0.001);
  b->refine = !stmtFlag(proc, kFlagNoRefine);
  // A given repeat count wins over the flag: rule 0 uses the count, 2 follows the flag and 1 is
  // the default.
  if (stmtSlot(proc, kSlotNrep)) b->nrepRule = 0;
  else if (stmtFlag(proc, kFlagNrep1)) b->nrepRule = 2;
  else b->nrepRule = 1;
}

void setChi(int32_t* copies, int32_t chi) {
  // Zero means no chi function was chosen; the three copies always start out equal.
  if (chi == 0) chi = kChiTukey;
  copies[0] = copies[1] = copies[2] = chi;
}

}  // namespace

double zchidefaultk0(int32_t chi) { return chi == kChiYohai ? 0.7405 : 2.9366; }

void zsblockopts(ProcCtx* ctx, const StmtNode* proc) {
  auto* b = static_cast<SBlock*>(zrunblock(ctx, sizeof(SBlock)));
  ctx->sBlock = b;
  searchSettings(b, proc);
  setChi(b->chiFunction, zoptint(proc, kSlotChi, 0));
  // The chi function must be set first, since the default K0 depends on it: 0.7405 for Yohai,
  // 2.9366 otherwise.
  b->k0 = zoptnum(proc, kSlotK0, zchidefaultk0(b->chiFunction[0]));
  b->eff = zoptnum(proc, kSlotEff, -1.0);
  // A positive efficiency switches K0 tuning off; the absent value -1 leaves it on.
  b->k0Tuning = b->eff > 0.0 ? 0 : 1;
  b->asympH1 = stmtFlag(proc, kFlagH1);
  b->asympH2 = stmtFlag(proc, kFlagH2);
  b->asympH3 = stmtFlag(proc, kFlagH3);
  b->asympH4 = stmtFlag(proc, kFlagH4) || (!b->asympH1 && !b->asympH2 && !b->asympH3);
  zsetmethodname(b->methodName, "S Estimation  ");
}

// Covariance flags and method name are not set here and stay zero from the allocation; efficiency
// is marked absent, so K0 governs the tuning.
void zsstartopts(ProcCtx* ctx, const StmtNode* proc, int32_t chi, double k0) {
  auto* b = static_cast<SBlock*>(zrunblock(ctx, sizeof(SBlock)));
  ctx->sBlock = b;
  searchSettings(b, proc);
  setChi(b->chiFunction, chi);
  b->k0 = k0;
  b->eff = -1.0;
  b->k0Tuning = 1;
}
