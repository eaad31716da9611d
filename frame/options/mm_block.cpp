// The MM-estimation block, with the S or LTS block of its start.
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/options/s_block.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/grammar.h"
#include "host/kernel.h"

namespace {

// Builds the MM-estimation block and the block of its starting estimate. The chi function is
// settled first, because the default K0, the tuning constant and their warnings all depend on it.
// An S start creates an S block and takes c0 back from it, while an LTS start creates an LTS block
// but keeps its search settings in the MM block. Constants that are too small are replaced with
// defaults after a warning.
enum MmSlot : int32_t {
  kSlotChi = 29,
  kSlotK0 = 30,
  kSlotInitH = 32,
  kSlotLtsNrep = 38,
  kSlotEff = 45,
  kSlotBiasLevel = 51,
};
enum MmFlag : int {
  kFlagH4 = 14,
  kFlagH1 = 26,
  kFlagH2 = 27,
  kFlagH3 = 28,
  kFlagResid = 29,
  kFlagCoef = 30,
  kFlagWeight = 31,
  kFlagBiasTest = 34,
  kFlagInitS = 39,
  kFlagInitLts = 40,
};
constexpr double kMinConstant = 0.001;
constexpr double kEffDefault = 0.85;
constexpr double kBiasLevelDefault = 0.99;
constexpr double kBiasLevelMin = 1.1102230246251565e-16;  // 2^-53

// Per chi function: the default c1 and the messages of a K0 or c1 that is not
// above 0.001.
struct ChiDefaults {
  int32_t chi;
  double c1;
  int32_t k0Msg, c1Msg;
};
constexpr ChiDefaults kChiDefaults[] = {
    {kChiTukey, 3.44, msg724::kTukeyK0Small, msg724::kTukeyCSmall},
    {kChiYohai, 0.8679, msg724::kYohaiK0Small, msg724::kYohaiCSmall},
};
// Every value other than kChiYohai gets the Tukey row.
const ChiDefaults& chiDefaults(int32_t chi) { return chi == kChiYohai ? kChiDefaults[1] : kChiDefaults[0]; }

// INITEST= with INEST= drops the INEST= data set.
void dropInest(ProcCtx* ctx, int32_t msg) {
  zwarn(ctx, msg);
  ctx->inestSet = nullptr;
  ctx->inestGiven = 0;
}

// K0 of the MM statement (slot 30) with the default of the chi function.
double startK0(ProcCtx* ctx, const StmtNode* proc, int32_t chi) {
  const double dflt = zchidefaultk0(chi);
  const double k0 = zoptnum(proc, kSlotK0, dflt);
  // NaN fails this test too and gets the default. With the Tukey chi, a K0 of 0.0005 is reported
  // and 2.9366 is used.
  if (k0 > kMinConstant) return k0;
  zwarn(ctx, chiDefaults(chi).k0Msg, {msgDouble(k0)});
  return dflt;
}

void ltsStart(ProcCtx* ctx, MmBlock* b, const StmtNode* proc) {
  ctx->ltsBlock = static_cast<LtsBlock*>(zrunblock(ctx, sizeof(LtsBlock)));
  ctx->ltsH = zoptint(proc, kSlotInitH, 0);
  b->ltsNrep = zoptint(proc, kSlotLtsNrep, 0);
  // These four values are fixed for the start; they match the defaults that zltsblockopts uses for
  // METHOD=LTS.
  b->ltsCstep = 2;
  b->ltsNsubgroups = 5;
  b->ltsSubgroupSize = 300;
  b->ltsNbest = 10;
  b->c0 = startK0(ctx, proc, b->chiFunction[0]);
}

void sStart(ProcCtx* ctx, MmBlock* b, const StmtNode* proc) {
  const double k0 = startK0(ctx, proc, b->chiFunction[0]);
  // The S block has to exist before c0 is read from it on the next line.
  zsstartopts(ctx, proc, b->chiFunction[0], k0);
  b->c0 = ctx->sBlock->k0;
}

void tuning(ProcCtx* ctx, MmBlock* b, const StmtNode* proc) {
  const ChiDefaults& d = chiDefaults(b->chiFunction[0]);
  const double eff = zoptnum(proc, kSlotEff, -1.0);
  // The default of -1 stands for an absent efficiency, so a negative value given by the user also
  // selects 0.85 and the tabulated c1.
  if (eff >= 0.0) {
    b->eff = eff;
    // zmmtuning picks its polynomial from ctx->mmBlock->chiFunction[2], so the block must be on
    // the context with its chi copies filled before this call.
    b->c1 = zmmtuning(ctx, eff);
  } else {
    b->eff = kEffDefault;
    b->c1 = d.c1;
  }
  // A computed c1 can be too small or NaN; efficiency and c1 are then reset together so that they
  // stay a matching pair.
  if (!(b->c1 > kMinConstant)) {
    zwarn(ctx, d.c1Msg, {msgDouble(b->c1)});
    b->eff = kEffDefault;
    b->c1 = d.c1;
  }
}

void biasTest(ProcCtx* ctx, MmBlock* b, const StmtNode* proc) {
  b->biasLevel = zoptnum(proc, kSlotBiasLevel, kBiasLevelDefault);
  // Zero and negative levels fall below 2^-53 as well and become 0.99 after the warning.
  if (b->biasLevel < kBiasLevelMin) {
    zwarn(ctx, msg724::kBiasLevelSmall, {msgDouble(b->biasLevel)});
    b->biasLevel = kBiasLevelDefault;
  }
}

}  // namespace

void zmmblockopts(ProcCtx* ctx, const StmtNode* proc) {
  auto* b = static_cast<MmBlock*>(zrunblock(ctx, sizeof(MmBlock)));
  ctx->mmBlock = b;
  b->sStart = stmtFlag(proc, kFlagInitS);
  b->ltsStart = stmtFlag(proc, kFlagInitLts);
  b->biasTest = stmtFlag(proc, kFlagBiasTest);
  if (b->sStart && ctx->inestSet) dropInest(ctx, msg724::kInestIgnoredS);
  // If both start flags are set, the S line above has already cleared inestSet, so only one
  // warning appears.
  if (b->ltsStart && ctx->inestSet) dropInest(ctx, msg724::kInestIgnoredLts);
  int32_t chi = zoptint(proc, kSlotChi, 0);
  if (chi == 0) chi = kChiTukey;
  b->chiFunction[0] = b->chiFunction[1] = b->chiFunction[2] = chi;
  // Without the S flag the LTS start is prepared, whether or not its own flag is set.
  if (b->sStart) sStart(ctx, b, proc);
  else ltsStart(ctx, b, proc);
  b->critResid = stmtFlag(proc, kFlagResid);
  b->critCoef = stmtFlag(proc, kFlagCoef);
  b->critWeight = stmtFlag(proc, kFlagWeight);
  b->asympH1 = stmtFlag(proc, kFlagH1);
  b->asympH2 = stmtFlag(proc, kFlagH2);
  b->asympH3 = stmtFlag(proc, kFlagH3);
  // H4 is forced on when no other form is asked for; otherwise it follows its own flag.
  b->asympH4 = (!b->asympH1 && !b->asympH2 && !b->asympH3) ? 1 : stmtFlag(proc, kFlagH4);
  tuning(ctx, b, proc);
  biasTest(ctx, b, proc);
  zsetmethodname(b->methodName, "MM Estimation ");
}
